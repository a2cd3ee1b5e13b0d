// Shared pieces of the engine's tests: a mounted store on an in-memory
// drive, a scratch folder on the ordinary disk, local file helpers and a
// recording activity log.
#ifndef TOVEK_TESTS_STORE_SUPPORT_ENGINE_FIXTURE_H_
#define TOVEK_TESTS_STORE_SUPPORT_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"

namespace tovek::testing {

// A folder under /var/tmp removed with everything in it at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Bytes of a recognisable pattern: byte i is (i * 7 + seed) mod 251.
std::vector<unsigned char> Pattern(int64_t size, int seed = 0);
// Writes bytes to a local file (replacing it); fails the test on error.
void WriteLocalFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadLocalFile(const std::string& path);
void MakeFolder(const std::string& path);
// The names in a local folder in the order the system lists them.
std::vector<std::string> ListInSystemOrder(const std::string& path);
// Every path below root (files, folders, links), relative to it, sorted.
std::vector<std::string> TreeBelow(const std::string& root);

// The stored names of a folder's entries in list order (via GetChild).
std::vector<std::string> ChildNames(const StoreEngine& engine, int folder);
std::vector<int> ChildIndices(const StoreEngine& engine, int folder);
// A record's name as UTF-8 ("<invalid>" when it is not usable).
std::string NameOf(const StoreEngine& engine, int index);
// Sets a record's name from raw UTF-16 units (no checks, for hostile data).
void SetRawName(EntryRecord* record, const std::u16string& units);

struct LogEntry {
  std::u16string name;
  int zero;
  std::u16string volume;
};
class RecordingLog final : public ActivityLog {
 public:
  int AddInsideFileLog(const std::u16string& name, int zero,
                       const std::u16string& volume) override {
    if (add_result != 0) return add_result;
    entries.push_back({name, zero, volume});
    return 0;
  }
  int SyncLog() override {
    ++syncs;
    return sync_result;
  }
  std::vector<LogEntry> entries;
  int syncs = 0;
  int sync_result = 0;
  int add_result = 0;  // non-zero: the log takes no line (closed, or failing)
};

// A formatted and mounted store of area_bytes on an in-memory drive.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr int64_t kArea = 24 << 20;  // 20 MiB of data: 640 blocks
  void SetUp() override;
  // Adds a folder under parent; fails the test when refused.
  int Folder(int parent, const std::string& name);
  // Imports a local file of the given bytes under parent; fails the test
  // when refused.  Returns the new index.
  int File(int parent, const std::string& name, const std::vector<unsigned char>& bytes);
  // The stored contents of a file, read straight from the drive.
  std::vector<unsigned char> StoredBytes(int index, int64_t extra = 0);

  TestEnv env_;
  StoreEngine engine_{&env_};
  ScratchDir scratch_;
  int64_t area_offset_ = 0;
  int64_t sector_ = 0;
};

}  // namespace tovek::testing

#endif  // TOVEK_TESTS_STORE_SUPPORT_ENGINE_FIXTURE_H_
