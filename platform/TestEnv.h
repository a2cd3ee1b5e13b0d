// An in-memory drive for tests: records every transfer (offset, length) and
// can be told to fail the Nth read or write, so tests can prove the chunk
// arithmetic and the failure paths without a real disk.
#ifndef TOVEK_PLATFORM_TEST_ENV_H_
#define TOVEK_PLATFORM_TEST_ENV_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace tovek {

struct Transfer {
  enum Kind { kRead, kWrite } kind;
  int64_t offset;
  int64_t length;
  bool operator==(const Transfer&) const = default;
};

class TestEnv final : public Env {
 public:
  // Creates (or replaces) a drive of the given size, filled with fill.
  void AddDrive(const std::string& path, int64_t size, unsigned char fill = 0);
  // Direct access to a drive's bytes.
  std::vector<unsigned char>& Bytes(const std::string& path);
  void SetReadOnly(const std::string& path, bool read_only);
  // The drive's logical sector; transfers that are not multiples of it, or
  // not at multiples of it, fail with EINVAL as O_DIRECT does.  0 = any.
  void SetSectorSize(const std::string& path, int64_t sector);

  // Fail the nth read / write from now on (1 = the next one); 0 = never.
  void FailRead(int n) { std::lock_guard l(mu_); fail_read_ = n; }
  void FailWrite(int n) { std::lock_guard l(mu_); fail_write_ = n; }
  void FailFlush(bool f) { std::lock_guard l(mu_); fail_flush_ = f; }

  std::vector<Transfer> Log() const;
  // Forgets the transfers, opens and flushes seen so far.
  void ClearLog();
  int Opens() const { std::lock_guard l(mu_); return opens_; }
  int Flushes() const { std::lock_guard l(mu_); return flushes_; }

  int Open(const std::string& path, OpenMode mode,
           std::unique_ptr<Device>* device) override;

 private:
  friend class TestDevice;
  struct Drive {
    std::vector<unsigned char> bytes;
    bool read_only = false;
    int64_t sector = 0;
  };
  mutable std::mutex mu_;
  std::map<std::string, Drive> drives_;
  std::vector<Transfer> log_;
  int fail_read_ = 0;
  int fail_write_ = 0;
  bool fail_flush_ = false;
  int opens_ = 0;
  int flushes_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_PLATFORM_TEST_ENV_H_
