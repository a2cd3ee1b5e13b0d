// An in-memory drive for tests: records every transfer (offset, length) and
// can be told to fail the Nth read or write, so tests can prove the chunk
// arithmetic and the failure paths without a real disk.
//
// It is also a crash model: once RecordWrites starts, every write to the
// drive is kept with its bytes, and every flush is noted, so a test can
// rebuild the drive as a pulled stick would leave it at any point: after
// any prefix of the writes, with the last one torn at a sector boundary,
// or with the writes since the last flush reaching it out of order.
#ifndef TOVEK_PLATFORM_TEST_ENV_H_
#define TOVEK_PLATFORM_TEST_ENV_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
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
  void FailRead(int n) {
    std::lock_guard l(mu_);
    fail_read_ = n;
  }
  void FailWrite(int n) {
    std::lock_guard l(mu_);
    fail_write_ = n;
  }
  void FailFlush(bool f) {
    std::lock_guard l(mu_);
    fail_flush_ = f;
  }

  std::vector<Transfer> Log() const;
  // The ranges handed to Device::StartWriteback, in order (offset, length).
  std::vector<std::pair<int64_t, int64_t>> Writebacks() const;
  // Forgets the transfers, writebacks, opens and flushes seen so far.
  void ClearLog();
  int Opens() const {
    std::lock_guard l(mu_);
    return opens_;
  }
  int Flushes() const {
    std::lock_guard l(mu_);
    return flushes_;
  }

  int Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) override;

  // ---- Local files written by exports ----
  // This computer's files, as Linux has them; but the nth Append to a local
  // file from now on (1 = the next one) fails with ENOSPC; 0 = never.
  void FailLocalWrite(int n) {
    std::lock_guard l(mu_);
    fail_local_write_ = n;
  }
  int NewWritableFile(const std::string& path, unsigned mode,
                      std::unique_ptr<WritableFile>* file) override;
  // ---- End of local files written by exports ----

  // ---- Crash model ----
  // Starts (again) recording the writes to path, from its present bytes.
  void RecordWrites(const std::string& path);
  // Writes recorded so far.
  std::size_t RecordedWrites(const std::string& path) const;
  // Length of recorded write n (0-based).
  int64_t RecordedLength(const std::string& path, std::size_t n) const;
  // The drive as a cut leaves it: the recorded writes [0, writes) whole,
  // then the first torn bytes of write number `writes` (torn 0 = none of
  // it; a multiple of 512 below its length: a sector is written whole or
  // not at all).  With only_last_unsynced, of the writes since the last
  // flush before the cut only the last whole one (and the torn one) reached
  // the drive, as a drive cache may reorder them.
  std::vector<unsigned char> CutAt(const std::string& path, std::size_t writes, int64_t torn,
                                   bool only_last_unsynced = false) const;

 private:
  friend class TestDevice;
  friend class TestWritableFile;
  struct Drive {
    std::vector<unsigned char> bytes;
    bool read_only = false;
    int64_t sector = 0;
    // Crash model: the bytes when recording began and what came since.
    bool recording = false;
    std::vector<unsigned char> base;
    struct Written {
      int64_t offset;
      std::vector<unsigned char> bytes;
      int flushes_before;
    };
    std::vector<Written> writes;
    int flushes = 0;
  };
  mutable std::mutex mu_;
  std::map<std::string, Drive> drives_;
  std::vector<Transfer> log_;
  std::vector<std::pair<int64_t, int64_t>> writebacks_;
  int fail_read_ = 0;
  int fail_write_ = 0;
  bool fail_flush_ = false;
  int fail_local_write_ = 0;
  int opens_ = 0;
  int flushes_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_PLATFORM_TEST_ENV_H_
