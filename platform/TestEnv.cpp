/*
 * Keeps each drive as a byte vector and hands out devices that copy straight into and out of it,
 * so tests see a write as soon as it returns. One mutex in the environment covers the drives, the
 * logs and the failure countdowns, while each device has its own position. Recording takes a
 * snapshot of a drive and then collects its writes, which CutAt replays onto a copy of that
 * snapshot. Local files are real ones behind a wrapper that can make an append fail.
 */
#include "platform/TestEnv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tovek {

// Holds plain pointers, so the TestEnv must outlive its devices. The drive pointer stays valid
// when other drives are added, because std::map does not move its entries. Seek changes pos_
// without the mutex, so one device is not for use by several threads at once.
class TestDevice final : public Device {
 public:
  TestDevice(TestEnv* env, TestEnv::Drive* drive, bool writable)
      : env_(env), drive_(drive), writable_(writable) {}

  int Seek(int64_t offset, SeekFrom from, int64_t* position) override {
    int64_t target = from == SeekFrom::kBegin ? offset : pos_ + offset;
    if (target < 0) return EINVAL;
    pos_ = target;
    if (position) *position = pos_;
    return 0;
  }

  int Read(void* buffer, int64_t length, int64_t* done) override {
    std::lock_guard l(env_->mu_);
    if (done) *done = 0;
    if (int e = CheckAligned(length)) return e;
    // Logged before the planned failure, so a read that fails with EIO is in the log; a misaligned
    // one is not, and does not count towards fail_read_ either.
    env_->log_.push_back({Transfer::kRead, pos_, length});
    // With FailRead(2) the first read lowers the count to 1 and goes through, the second reaches 0
    // and fails, and later reads work again.
    if (env_->fail_read_ > 0 && --env_->fail_read_ == 0) return EIO;
    auto size = static_cast<int64_t>(drive_->bytes.size());
    // With 1000 bytes, position 768 and length 512, n is 232. At or past the end it is 0, and the
    // read still succeeds.
    int64_t n = pos_ >= size ? 0 : std::min(length, size - pos_);
    if (n > 0) std::memcpy(buffer, drive_->bytes.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    if (done) *done = n;
    return 0;
  }

  int Write(const void* buffer, int64_t length, int64_t* done) override {
    std::lock_guard l(env_->mu_);
    if (done) *done = 0;
    if (!writable_) return EBADF;
    if (int e = CheckAligned(length)) return e;
    env_->log_.push_back({Transfer::kWrite, pos_, length});
    if (env_->fail_write_ > 0 && --env_->fail_write_ == 0) return EIO;
    auto size = static_cast<int64_t>(drive_->bytes.size());
    // A drive does not grow: writes past its end are short, like a disk's.
    int64_t n = pos_ >= size ? 0 : std::min(length, size - pos_);
    if (n > 0) std::memcpy(drive_->bytes.data() + pos_, buffer, static_cast<size_t>(n));
    // Only the part that fitted is recorded, with the number of flushes the drive had seen by
    // then; CutAt uses that number to tell which writes were durable.
    if (n > 0 && drive_->recording) {
      const auto* p = static_cast<const unsigned char*>(buffer);
      drive_->writes.push_back({pos_, {p, p + n}, drive_->flushes});
    }
    pos_ += n;
    if (done) *done = n;
    // Even with ENOSPC, the n bytes that fitted are stored, *done tells how many, and the position
    // has moved.
    return n < length ? ENOSPC : 0;
  }

  int Flush() override {
    std::lock_guard l(env_->mu_);
    // The environment counts attempts, the drive only successes, so a failed flush makes nothing
    // durable in CutAt.
    ++env_->flushes_;
    if (env_->fail_flush_) return EIO;
    ++drive_->flushes;
    return 0;
  }
  void StartWriteback(int64_t offset, int64_t length) override {
    std::lock_guard l(env_->mu_);
    env_->writebacks_.emplace_back(offset, length);
  }
  // A drive with sector 0 takes any transfer but still reports 512, and passes for an image file
  // in IsBlockDevice.
  int64_t SectorSize() const override { return drive_->sector > 0 ? drive_->sector : 512; }
  int64_t Size() const override {
    std::lock_guard l(env_->mu_);
    return static_cast<int64_t>(drive_->bytes.size());
  }
  bool IsBlockDevice() const override { return drive_->sector > 0; }

 private:
  int CheckAligned(int64_t length) const {
    const int64_t s = drive_->sector;
    // With sector 512, position 1024 and length 1000 fail, as 1000 % 512 is 488. The buffer's
    // address is not checked.
    if (s > 0 && (pos_ % s != 0 || length % s != 0)) return EINVAL;
    return 0;
  }

  TestEnv* env_;
  TestEnv::Drive* drive_;
  bool writable_;
  int64_t pos_ = 0;
};

void TestEnv::AddDrive(const std::string& path, int64_t size, unsigned char fill) {
  std::lock_guard l(mu_);
  // Replaces the bytes alone: an existing drive keeps its read-only flag, sector size and
  // recording, and devices already open on it see the new bytes.
  drives_[path].bytes.assign(static_cast<size_t>(size), fill);
}

std::vector<unsigned char>& TestEnv::Bytes(const std::string& path) {
  std::lock_guard l(mu_);
  // The reference is used after the lock is gone, so the caller must not touch it while another
  // thread uses the drive.
  return drives_[path].bytes;
}

void TestEnv::SetReadOnly(const std::string& path, bool read_only) {
  std::lock_guard l(mu_);
  drives_[path].read_only = read_only;
}

void TestEnv::SetSectorSize(const std::string& path, int64_t sector) {
  std::lock_guard l(mu_);
  drives_[path].sector = sector;
}

std::vector<Transfer> TestEnv::Log() const {
  std::lock_guard l(mu_);
  return log_;
}

std::vector<std::pair<int64_t, int64_t>> TestEnv::Writebacks() const {
  std::lock_guard l(mu_);
  return writebacks_;
}

void TestEnv::ClearLog() {
  std::lock_guard l(mu_);
  log_.clear();
  writebacks_.clear();
  opens_ = 0;
  flushes_ = 0;
}

int TestEnv::Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) {
  std::lock_guard l(mu_);
  auto it = drives_.find(path);
  if (it == drives_.end()) return ENOENT;
  // Checked at opening only; a device already open for writing stays writable after SetReadOnly.
  // Refused opens are not counted.
  if (mode == OpenMode::kReadWrite && it->second.read_only) return EROFS;
  ++opens_;
  *device = std::make_unique<TestDevice>(this, &it->second, mode == OpenMode::kReadWrite);
  return 0;
}

// ---- Local files written by exports ----
class TestWritableFile final : public WritableFile {
 public:
  TestWritableFile(TestEnv* env, std::unique_ptr<WritableFile> file)
      : env_(env), file_(std::move(file)) {}
  int Append(const void* data, int64_t length) override {
    {
      // The lock covers just the countdown, which all local files share, and is released before
      // the real write.
      std::lock_guard l(env_->mu_);
      if (env_->fail_local_write_ > 0 && --env_->fail_local_write_ == 0) return ENOSPC;
    }
    return file_->Append(data, length);
  }
  int SetPermissions(unsigned mode) override { return file_->SetPermissions(mode); }
  int Sync() override { return file_->Sync(); }
  int Close() override { return file_->Close(); }

 private:
  TestEnv* env_;
  std::unique_ptr<WritableFile> file_;
};

int TestEnv::NewWritableFile(const std::string& path, unsigned mode,
                             std::unique_ptr<WritableFile>* file) {
  std::unique_ptr<WritableFile> local;
  if (int err = Env::NewWritableFile(path, mode, &local); err != 0) return err;
  *file = std::make_unique<TestWritableFile>(this, std::move(local));
  return 0;
}
// ---- End of local files written by exports ----

void TestEnv::RecordWrites(const std::string& path) {
  std::lock_guard l(mu_);
  Drive& d = drives_[path];
  d.recording = true;
  d.base = d.bytes;
  d.writes.clear();
  d.flushes = 0;
}

std::size_t TestEnv::RecordedWrites(const std::string& path) const {
  std::lock_guard l(mu_);
  auto it = drives_.find(path);
  return it == drives_.end() ? 0 : it->second.writes.size();
}

int64_t TestEnv::RecordedLength(const std::string& path, std::size_t n) const {
  std::lock_guard l(mu_);
  // An unknown path throws std::out_of_range here and in CutAt, whereas RecordedWrites answers 0.
  const Drive& d = drives_.at(path);
  return n < d.writes.size() ? static_cast<int64_t>(d.writes[n].bytes.size()) : 0;
}

std::vector<unsigned char> TestEnv::CutAt(const std::string& path, std::size_t writes, int64_t torn,
                                          bool only_last_unsynced) const {
  std::lock_guard l(mu_);
  const Drive& d = drives_.at(path);
  std::vector<unsigned char> bytes = d.base;
  // There is no bounds check: Write clipped each record to the drive, so it fits base as long as
  // the drive was not resized while recording.
  auto apply = [&bytes](const Drive::Written& w, int64_t length) {
    std::memcpy(bytes.data() + w.offset, w.bytes.data(), static_cast<size_t>(length));
  };
  writes = std::min(writes, d.writes.size());
  // Writes that a flush made durable before the cut: every write followed
  // by a flush that came before the cut write was issued.
  const int synced = writes < d.writes.size() ? d.writes[writes].flushes_before : d.flushes;
  for (std::size_t i = 0; i < writes; ++i) {
    // Take writes A, B and C with one flush after A, cut after all three: synced is 1, A has 0
    // flushes before it and is durable, B and C have 1. With only_last_unsynced, A and C are
    // applied and B is lost.
    const bool durable = d.writes[i].flushes_before < synced;
    if (!only_last_unsynced || durable || i + 1 == writes) {
      apply(d.writes[i], static_cast<int64_t>(d.writes[i].bytes.size()));
    }
  }
  if (writes < d.writes.size() && torn > 0) {
    apply(d.writes[writes],
          std::min<int64_t>(torn, static_cast<int64_t>(d.writes[writes].bytes.size())));
  }
  return bytes;
}

}  // namespace tovek
