// The platform seam for raw drive access: everything the store engine needs
// from a drive or a disk image, and nothing more.  Results are 0 or an errno
// value, so the engine can hand the system's reason up unchanged.
#ifndef TOVEK_PLATFORM_DEVICE_H_
#define TOVEK_PLATFORM_DEVICE_H_

#include <cstdint>
#include <memory>
#include <string>

namespace tovek {

enum class OpenMode { kRead, kReadWrite };
enum class SeekFrom { kBegin, kCurrent };

// One open handle on a drive or an image.  Not thread-safe; each engine
// operation opens its own.
class Device {
 public:
  virtual ~Device() = default;

  // Moves the position; *position receives the new absolute position.
  virtual int Seek(int64_t offset, SeekFrom from, int64_t* position) = 0;
  // Reads up to length bytes at the current position; *done receives the
  // count (short only at the end of the device or on error).
  virtual int Read(void* buffer, int64_t length, int64_t* done) = 0;
  virtual int Write(const void* buffer, int64_t length, int64_t* done) = 0;
  virtual int Flush() = 0;
  // Logical sector size: transfers on a block device must be multiples of
  // it, at positions that are multiples of it, from buffers aligned to it.
  // Image files report 512 (they accept anything, but imports keep to it).
  virtual int64_t SectorSize() const = 0;
  // Total size in bytes.
  virtual int64_t Size() const = 0;
  // True for block devices (opened with O_DIRECT).
  virtual bool IsBlockDevice() const = 0;
};

// Opens devices.  The default environment talks to Linux; tests substitute
// their own (see TestEnv).
class Env {
 public:
  virtual ~Env() = default;
  virtual int Open(const std::string& path, OpenMode mode,
                   std::unique_ptr<Device>* device) = 0;

  // The process-wide Linux environment.
  static Env* Default();
};

// Buffer alignment good for O_DIRECT on any sector size we cater for.
inline constexpr std::size_t kDirectAlignment = 4096;

// Aligned heap buffer for O_DIRECT transfers.
struct AlignedFree {
  void operator()(void* p) const noexcept;
};
using AlignedBuffer = std::unique_ptr<unsigned char[], AlignedFree>;
AlignedBuffer AllocateAligned(std::size_t size);

}  // namespace tovek

#endif  // TOVEK_PLATFORM_DEVICE_H_
