/*
 * Gives the store tests a formatted test drive with a mounted engine, and a scratch folder on the
 * local disk for the files they import. SetUp must run first, since Folder and File work on the
 * mounted engine and File writes below the src folder made there. Files take the path of a real
 * import: bytes go to the scratch folder, then through ImportFile into the store. The remaining
 * helpers read results back, either through the engine or straight from the drive's bytes.
 */
#include "tests/store/support/EngineFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "store/LocalName.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek::testing {

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/var/tmp/tovek-test-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  // A constructor cannot use the ASSERT macros, which return from the function. The failure is
  // noted and path_ gets a value that is not empty.
  if (!made) ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  path_ = made ? made : "/nonexistent";
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports a failed removal without throwing a filesystem error out
  // of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<unsigned char> Pattern(int64_t size, int seed) {
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i) {
    // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
    // sizes: byte 0 of the next 512-byte sector differs from byte 0 of this one.
    bytes[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 7 + seed) % 251);
  }
  return bytes;
}

void WriteLocalFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<unsigned char> ReadLocalFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeFolder(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
}

std::vector<std::string> ListInSystemOrder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  return names;
}

std::vector<std::string> TreeBelow(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    out.push_back(std::filesystem::relative(it->path(), root).string());
  }
  // The iterator gives entries in no fixed order, so they are sorted to make lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int> ChildIndices(const StoreEngine& engine, int folder) {
  std::vector<int> out;
  int index = 0;
  // Children are numbered from 1, and the first failing GetChild ends the list.
  for (int n = 1; engine.GetChild(folder, n, &index).ok(); ++n) out.push_back(index);
  return out;
}

std::vector<std::string> ChildNames(const StoreEngine& engine, int folder) {
  std::vector<std::string> out;
  for (int i : ChildIndices(engine, folder)) out.push_back(NameOf(engine, i));
  return out;
}

std::string NameOf(const StoreEngine& engine, int index) {
  std::string name;
  return StoredName(engine.Record(index), &name) ? name : "<invalid>";
}

void SetRawName(EntryRecord* record, const std::u16string& units) {
  // Cleared first so that no units of a longer old name remain. Units beyond the field are
  // dropped, and no name check is made, so names the engine would refuse can be stored.
  std::memset(record->Name, 0, sizeof record->Name);
  std::memcpy(record->Name, units.data(),
              std::min(units.size(), sizeof record->Name / 2) * sizeof(char16_t));
}

void StoreTest::SetUp() {
  ASSERT_TRUE(MakeFormattedDrive(&env_, area_offset_, kArea, sector_).ok());
  ASSERT_TRUE(engine_.MountStore(kDrive, area_offset_, 0).ok());
  env_.ClearLog();
  MakeFolder(scratch_ / "src");
}

int StoreTest::Folder(int parent, const std::string& name) {
  int index = 0;
  const Status s = engine_.AddFolder(parent, name, &index);
  EXPECT_TRUE(s.ok()) << s.ToString();
  // New entries are expected above index 1, so the 0 left by a failed call is caught here too.
  EXPECT_GT(index, 1);
  return index;
}

int StoreTest::File(int parent, const std::string& name, const std::vector<unsigned char>& bytes) {
  const std::string path = scratch_ / "src/" + name;
  WriteLocalFile(path, bytes);
  int index = 0;
  const Status s = engine_.ImportFile(parent, path, &index);
  EXPECT_TRUE(s.ok()) << s.ToString();
  const auto kids = ChildIndices(engine_, parent);
  // An imported file must be the last child of its folder. After a failed import the check passes,
  // since that failure is already reported.
  EXPECT_TRUE(!s.ok() || (!kids.empty() && kids.back() == index));
  return s.ok() ? index : 0;
}

std::vector<unsigned char> StoreTest::StoredBytes(int index, int64_t extra) {
  const EntryRecord& r = engine_.Record(index);
  // A positive extra also returns the bytes that follow the file's end on the drive.
  return AreaBytes(&env_, area_offset_, kDataAreaOffset + r.DataOffset, r.Size + extra);
}

}  // namespace tovek::testing
