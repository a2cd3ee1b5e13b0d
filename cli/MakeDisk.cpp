#include "cli/MakeDisk.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/ExitCodes.h"
#include "cli/Terminal.h"
#include "device/DiskDescriptor.h"
#include "platform/DiskHold.h"
#include "platform/DiskMounts.h"
#include "device/LinuxDiskLibrary.h"
#include "device/Password.h"
#include "store/StoreFormat.h"
#include "store/StoreFormatter.h"
#include "store/Utf.h"

namespace tovek {

namespace {

// The largest area the format can address: metadata and a full block map.
constexpr int64_t kMaxAreaBytes = kDataAreaOffset + int64_t{kUsableBlocks} * kBlockSize;
// Kept free at the end of a block device: the backup GPT lives there.
constexpr int64_t kTailReserve = 1024 * 1024;

struct ProbeFree {
  void operator()(blkid_probe p) const { blkid_free_probe(p); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeFree>;

bool LabelIsUsable(const std::string& label) {
  std::u16string units;
  if (label.size() >= static_cast<std::size_t>(kLabelBytes) || !Utf8ToUtf16(label, &units)) {
    return false;
  }
  return std::none_of(label.begin(), label.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

int Fail(std::ostream& err, const std::string& path, const std::string& reason,
         int code = kExitSomeFailed) {
  err << "tovek-cli: mkdisk: " << path << ": " << reason << "\n";
  return code;
}

// Adds the primary GPT's entry array to ranges when the drive has a GPT.
bool GptEntries(const std::string& path, unsigned sector, std::vector<UsedRange>* ranges,
                std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot read the partition table: ") + std::strerror(errno);
    return false;
  }
  unsigned char header[92] = {};
  const ssize_t got = ::pread(fd, header, sizeof header, static_cast<off_t>(sector));
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "EFI PART", 8) != 0) {
    return true;
  }
  uint64_t lba = 0;
  uint32_t count = 0, size = 0;
  std::memcpy(&lba, header + 72, 8);
  std::memcpy(&count, header + 80, 4);
  std::memcpy(&size, header + 84, 4);
  const uint64_t bytes = uint64_t{count} * size;
  if (lba > (uint64_t{1} << 40) || bytes > (uint64_t{1} << 30)) {
    *error = "the GPT header holds impossible values";
    return false;
  }
  ranges->push_back({static_cast<int64_t>(lba * sector), static_cast<int64_t>(bytes),
                     "the GPT partition entries"});
  return true;
}

}  // namespace

bool ParseSize(const std::string& text, int64_t* bytes) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || !(number >= 0)) return false;
  std::string unit(end);
  if (unit.size() == 3 && unit.substr(1) == "iB") unit = unit.substr(0, 1);
  double factor = 1;
  if (unit.empty() || unit == "B") factor = 1;
  else if (unit == "K" || unit == "k") factor = 1024.0;
  else if (unit == "M") factor = 1024.0 * 1024;
  else if (unit == "G") factor = 1024.0 * 1024 * 1024;
  else if (unit == "T") factor = 1024.0 * 1024 * 1024 * 1024;
  else return false;
  const double value = number * factor;
  if (value > 9.0e18 || value != std::floor(value)) return false;
  *bytes = static_cast<int64_t>(value);
  return true;
}

bool ProbeUsedRanges(const std::string& path, std::vector<UsedRange>* ranges, std::string* error) {
  ranges->clear();
  Probe parts(blkid_new_probe_from_filename(path.c_str()));
  if (!parts) {
    *error = std::string("cannot probe the partition table: ") + std::strerror(errno);
    return false;
  }
  const int64_t size = blkid_probe_get_size(parts.get());
  if (blkid_partlist list = blkid_probe_get_partitions(parts.get())) {
    const int n = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < n; ++i) {
      blkid_partition p = blkid_partlist_get_partition(list, i);
      if (p == nullptr) continue;
      // libblkid counts partition positions in 512-byte sectors.
      ranges->push_back({blkid_partition_get_start(p) * 512, blkid_partition_get_size(p) * 512,
                         "partition " + std::to_string(blkid_partition_get_partno(p))});
    }
  }
  // The GPT's entry array may be longer than the usual 128 entries and
  // reach the descriptor's place; its unused entries are zeros, so only the
  // header tells.
  if (!GptEntries(path, blkid_probe_get_sectorsize(parts.get()), ranges, error)) return false;
  // A stick formatted without a partition table: the whole device is used.
  Probe whole(blkid_new_probe_from_filename(path.c_str()));
  if (!whole) {
    *error = std::string("cannot probe for file systems: ") + std::strerror(errno);
    return false;
  }
  blkid_probe_enable_partitions(whole.get(), 0);
  blkid_probe_enable_superblocks(whole.get(), 1);
  blkid_probe_set_superblocks_flags(whole.get(), BLKID_SUBLKS_TYPE);
  if (blkid_do_safeprobe(whole.get()) == 0) {
    const char* type = nullptr;
    if (blkid_probe_lookup_value(whole.get(), "TYPE", &type, nullptr) == 0 && type != nullptr) {
      ranges->push_back({0, size, std::string(type) + " file system on the whole device"});
    }
  }
  return true;
}

bool PlanArea(int64_t device_size, int64_t offset, const std::vector<UsedRange>& ranges,
              bool block_device, int64_t* area_bytes, std::string* error) {
  if (offset % 512 != 0) {
    *error = "the area offset must be a multiple of 512";
    return false;
  }
  if (offset < kFirstAreaOffset) {
    *error = "the area offset must be at least " + std::to_string(kFirstAreaOffset) +
             " (the disk descriptor lies below it)";
    return false;
  }
  int64_t limit = device_size - (block_device ? kTailReserve : 0);
  for (const UsedRange& r : ranges) {
    const int64_t end = r.start + r.length;
    if (kDescriptorOffset < end && r.start < kFirstAreaOffset) {
      *error = "the disk descriptor's place (bytes " + std::to_string(kDescriptorOffset) + "-" +
               std::to_string(kFirstAreaOffset - 1) + ") lies inside " + r.what;
      return false;
    }
    if (offset >= r.start && offset < end) {
      *error = "the area would overlap " + r.what;
      return false;
    }
    if (r.start > offset) limit = std::min(limit, r.start);
  }
  const int64_t room = std::min(limit - offset, kMaxAreaBytes);
  if (room < kMinAreaBytes) {
    *error = "too little room for the area: " + std::to_string(std::max<int64_t>(0, room)) +
             " bytes from the offset, at least " + std::to_string(kMinAreaBytes) + " needed";
    return false;
  }
  *area_bytes = kDataAreaOffset + CapacityForArea(room);
  return true;
}

int MakeDisk(Env* env, const MakeDiskRequest& request, std::ostream& out, std::ostream& err) {
  const std::string& path = request.path;
  if (!LabelIsUsable(request.label)) {
    return Fail(err, path,
                "the label must be valid UTF-8 of at most 63 bytes, no control characters",
                kExitUsage);
  }
  if (sodium_init() < 0) return Fail(err, path, "libsodium cannot start");
  DiskDescriptor descriptor;
  if (Status s = MakePasswordVerifier(request.password, &descriptor.verifier); !s.ok()) {
    return Fail(err, path, s.message());
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISBLK(st.st_mode)) {
    return Fail(err, path, "exists already (mkdisk never overwrites a file)");
  }
  const bool block = exists;
  int64_t area_bytes = 0;
  std::string error;
  // A device is prepared only while no other program works on it (nor has
  // it mounted); the hold lasts until the descriptor is written.
  std::unique_ptr<DiskHold> hold;
  if (block) {
    if (int e = DiskHold::Take(path, HoldMode::kExclusive, &hold); e != 0) {
      const std::string why = LastOpenFailure();
      return Fail(err, path,
                  e == EBUSY     ? DiskInUseMessage(path)
                  : !why.empty() ? why
                                 : std::strerror(e),
                  kExitCannotOpen);
    }
    env = hold->env();
    std::unique_ptr<Device> device;
    if (int e = env->Open(path, OpenMode::kRead, &device); e != 0) {
      return Fail(err, path, std::strerror(e));
    }
    if (request.area_offset % std::max<int64_t>(512, device->SectorSize()) != 0) {
      return Fail(err, path,
                  "the area offset must be a multiple of the device's " +
                      std::to_string(device->SectorSize()) + "-byte sectors");
    }
    std::vector<UsedRange> ranges;
    bool slot_free = false;
    if (!ProbeUsedRanges(path, &ranges, &error) ||
        !PlanArea(device->Size(), request.area_offset, ranges, true, &area_bytes, &error)) {
      return Fail(err, path, error);
    }
    if (Status s = DescriptorSlotIsFree(env, path, &slot_free); !s.ok()) {
      return Fail(err, path, s.message());
    }
    if (!slot_free) {
      return Fail(err, path,
                  "bytes " + std::to_string(kDescriptorOffset) + "-" +
                      std::to_string(kFirstAreaOffset - 1) +
                      " hold data of another program (a boot loader?); not overwritten");
    }
    if (!request.confirmed &&
        !AskYes("tovek-cli: this writes a Tovek disk on " + path + ": bytes " +
                    std::to_string(kDescriptorOffset) + "-" + std::to_string(kFirstAreaOffset - 1) +
                    " and " + std::to_string(request.area_offset) + "-" +
                    std::to_string(request.area_offset + area_bytes - 1) +
                    " are overwritten; partitions are not touched.\nType yes to go on: ",
                &error)) {
      return Fail(err, path, error);
    }
  } else {
    if (request.image_size <= 0)
      return Fail(err, path, "--size is needed for a new image", kExitUsage);
    if (!PlanArea(request.image_size, request.area_offset, {}, false, &area_bytes, &error)) {
      return Fail(err, path, error);
    }
    // Private contents: readable by the owner only.  Sparse: only what is
    // written takes room.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(err, path, std::strerror(errno));
    const int sized = ::ftruncate(fd, request.image_size) == 0 ? 0 : errno;
    ::close(fd);
    if (sized != 0) {
      ::unlink(path.c_str());
      return Fail(err, path, std::strerror(sized));
    }
  }

  FormatOptions format;
  format.area_offset = request.area_offset;
  format.area_bytes = area_bytes;
  descriptor.area_offset = request.area_offset;
  descriptor.area_bytes = area_bytes;
  descriptor.label = request.label;
  randombytes_buf(descriptor.volume_id, sizeof descriptor.volume_id);
  Status written = FormatArea(env, path, format);
  if (written.ok()) written = WriteDescriptor(env, path, descriptor);
  if (!written.ok()) {
    if (!block) ::unlink(path.c_str());
    return Fail(err, path, "writing the disk failed: " + written.message());
  }
  out << "made " << path << ": area at byte " << request.area_offset << ", " << area_bytes
      << " bytes, capacity " << CapacityForArea(area_bytes) << " bytes ("
      << HumanSize(CapacityForArea(area_bytes)) << "), volume " << descriptor.VolumeName() << "\n";
  return kExitDone;
}

}  // namespace tovek
