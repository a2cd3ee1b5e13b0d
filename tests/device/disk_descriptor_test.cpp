// The disk descriptor: its 512-byte form, its checks, and its sector I/O.
#include "device/DiskDescriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "device/Password.h"
#include "platform/TestEnv.h"
#include "store/StoreFormatter.h"

namespace tovek {
namespace {

// The shape MakePasswordVerifier writes (salt and hash are made up).
constexpr const char* kGoodVerifier =
    "$argon2id$v=19$m=65536,t=2,p=1$lOH6EoJ/W6fytGsOxeyv4A$"
    "xdzPeDIyQNoTqMkpbiU91XHfBCK1V9E14pOGM30Q2fU";

// A result as a test compares it: "ok", or the kind and the message.
std::string Outcome(const Status& s) {
  // Joining kind and message lets one table column pin both, so the right text under the wrong
  // kind still fails.
  return s.ok() ? "ok" : std::string(FailureKindName(s.kind())) + ": " + s.message();
}

constexpr const char* kMissing = "not found: not a Tovek disk (no disk descriptor)";
constexpr const char* kBadChecksum = "store damaged: disk descriptor damaged (bad checksum)";
constexpr const char* kBadField = "store damaged: disk descriptor holds impossible values";

// A valid descriptor that the tests start from and then spoil in one place, so a refusal can be
// put down to that one change. The non-ASCII letter in the label takes more than one byte in
// UTF-8, so the round trip covers labels whose byte length differs from their character count.
DiskDescriptor Sample() {
  DiskDescriptor d;
  d.area_offset = 1024 * 1024;
  d.area_bytes = kMinAreaBytes * 2;
  // Sixteen different bytes, 0x10 to 0x1f, so a swapped or dropped byte shows up in the volume
  // name.
  for (int i = 0; i < 16; ++i) d.volume_id[i] = static_cast<unsigned char>(0x10 + i);
  d.label = "Demo disk ä";
  d.verifier = kGoodVerifier;
  return d;
}

TEST(DiskDescriptorTest, RoundTripKeepsEveryField) {
  unsigned char bytes[kDescriptorSize];
  ASSERT_TRUE(EncodeDescriptor(Sample(), bytes));
  DiskDescriptor back;
  ASSERT_TRUE(DecodeDescriptor(bytes, &back).ok());
  EXPECT_EQ(back.area_offset, Sample().area_offset);
  EXPECT_EQ(back.area_bytes, Sample().area_bytes);
  EXPECT_EQ(0, std::memcmp(back.volume_id, Sample().volume_id, 16));
  EXPECT_EQ(back.label, Sample().label);
  EXPECT_EQ(back.verifier, Sample().verifier);
  // The id bytes print in stored order in groups of 4, 2, 2, 2 and 6: 0x10 to 0x13 give
  // "10111213", with no byte swapping in the first groups.
  EXPECT_EQ(back.VolumeName(), "tovek-10111213-1415-1617-1819-1a1b1c1d1e1f");
  EXPECT_EQ(0, std::memcmp(bytes, "TOVEKDSK", 8));
}

TEST(DiskDescriptorTest, AnyChangedByteIsRefused) {
  unsigned char good[kDescriptorSize];
  ASSERT_TRUE(EncodeDescriptor(Sample(), good));
  struct Case {
    int at;
    const char* expected;
  };
  // The magic is judged before the checksum. A changed magic means the sector was never a
  // descriptor, while a change further in means a descriptor that was damaged, so the two get
  // different messages.
  const Case cases[] = {
      {0, kMissing},        // magic
      {8, kBadChecksum},    // version
      {16, kBadChecksum},   // area offset
      {24, kBadChecksum},   // area length
      {40, kBadChecksum},   // volume id
      {50, kBadChecksum},   // label
      {120, kBadChecksum},  // verifier
      {300, kBadChecksum},  // reserved bytes
      {509, kBadChecksum},  // the checksum itself
  };
  for (const Case& c : cases) {
    unsigned char bytes[kDescriptorSize];
    std::memcpy(bytes, good, sizeof bytes);
    // XOR changes the byte whatever it held, which matters for the reserved bytes, where writing a
    // fixed value might change nothing.
    bytes[c.at] ^= 0x01;
    // The output starts with a label the sector does not hold, so a decode that fills fields
    // before its checks are done would be caught.
    DiskDescriptor out = Sample();
    out.label = "untouched";
    EXPECT_EQ(Outcome(DecodeDescriptor(bytes, &out)), c.expected) << "byte " << c.at;
    EXPECT_EQ(out.label, "untouched") << "byte " << c.at;
  }
}

TEST(DiskDescriptorTest, ImpossibleValuesAreRefusedEvenWithAGoodChecksum) {
  struct Case {
    const char* what;
    void (*change)(DiskDescriptor*);
  };
  // Each change reaches a different check. 1 MiB + 100 is not a multiple of 512; -512 is one, so
  // alignment alone would let it through and the range has to be checked too.
  const Case cases[] = {
      {"offset not on a sector", [](DiskDescriptor* d) { d->area_offset += 100; }},
      {"area over the descriptor", [](DiskDescriptor* d) { d->area_offset = kDescriptorOffset; }},
      {"negative offset", [](DiskDescriptor* d) { d->area_offset = -512; }},
      {"area too small", [](DiskDescriptor* d) { d->area_bytes = kMinAreaBytes - 1; }},
      {"not an Argon2id verifier", [](DiskDescriptor* d) { d->verifier = "plain-text"; }},
  };
  for (const Case& c : cases) {
    DiskDescriptor d = Sample();
    c.change(&d);
    unsigned char bytes[kDescriptorSize];
    // Encoding has to succeed here: it checks whether fields fit, not whether they make sense, and
    // seals these values with a matching checksum. Without that, decoding would stop at the
    // checksum and never reach the value checks.
    ASSERT_TRUE(EncodeDescriptor(d, bytes)) << c.what;
    DiskDescriptor out;
    EXPECT_EQ(Outcome(DecodeDescriptor(bytes, &out)), kBadField) << c.what;
  }
}

// A verifier is outside input: a cost beyond what mkdisk writes would make
// the unlock hang or take gigabytes, so it is refused before any hashing.
// Each of these would hang this test (or exhaust its memory) if hashed.
TEST(DiskDescriptorTest, HostileVerifiersAreRefusedAsDamagedBeforeHashing) {
  const std::string salt = "lOH6EoJ/W6fytGsOxeyv4A";
  const std::string hash = "xdzPeDIyQNoTqMkpbiU91XHfBCK1V9E14pOGM30Q2fU";
  // Varies the parameters alone. The salt (22 characters, 16 bytes) and hash (43 characters, 32
  // bytes) stay well formed, so a refusal can come from nothing else.
  auto make = [&](const std::string& params) {
    return "$argon2id$" + params + "$" + salt + "$" + hash;
  };
  struct Case {
    const char* what;
    std::string verifier;
  };
  // Memory is counted in KiB: 4194304 is 4 GiB and 132096 is 129 MiB, just over the accepted
  // 131072. The twenty-digit pass count does not fit in 64 bits either, so parsing must notice the
  // overflow instead of wrapping to a small number. Leading zeros, signs and another parameter
  // order are refused because one exact spelling is accepted.
  const Case cases[] = {
      {"passes 4294967295", make("v=19$m=65536,t=4294967295,p=1")},
      {"passes beyond 32 bits", make("v=19$m=65536,t=99999999999999999999,p=1")},
      {"passes 5", make("v=19$m=65536,t=5,p=1")},
      {"passes 0", make("v=19$m=65536,t=0,p=1")},
      {"memory 4 GiB", make("v=19$m=4194304,t=2,p=1")},
      {"memory 129 MiB", make("v=19$m=132096,t=2,p=1")},
      {"memory 4 MiB", make("v=19$m=4096,t=2,p=1")},
      {"four lanes", make("v=19$m=65536,t=2,p=4")},
      {"version 16", make("v=16$m=65536,t=2,p=1")},
      {"leading zero", make("v=19$m=065536,t=2,p=1")},
      {"signed number", make("v=19$m=65536,t=+2,p=1")},
      {"parameters reordered", make("v=19$t=2,m=65536,p=1")},
      {"Argon2i", "$argon2i$v=19$m=65536,t=2,p=1$" + salt + "$" + hash},
      {"short salt", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$" + hash},
      {"short hash", "$argon2id$v=19$m=65536,t=2,p=1$" + salt + "$aGFzaA"},
      {"longer hash", make("v=19$m=65536,t=2,p=1") + "AAAA"},
      {"salt not Base64", "$argon2id$v=19$m=65536,t=2,p=1$lOH6EoJ/W6fytGsOxeyv4-$" + hash},
      {"no hash", "$argon2id$v=19$m=65536,t=2,p=1$" + salt},
      {"truncated", "$argon2id$v=19$m=65536,t="},
  };
  for (const Case& c : cases) {
    DiskDescriptor d = Sample();
    d.verifier = c.verifier;
    unsigned char bytes[kDescriptorSize];
    ASSERT_TRUE(EncodeDescriptor(d, bytes)) << c.what;
    DiskDescriptor out;
    EXPECT_EQ(Outcome(DecodeDescriptor(bytes, &out)), kBadField) << c.what;
    // The limits are also tested directly and through PasswordMatches, which takes a verifier as
    // plain text and so cannot count on DecodeDescriptor having seen it first.
    EXPECT_FALSE(VerifierWithinLimits(c.verifier)) << c.what;
    EXPECT_FALSE(PasswordMatches(c.verifier, u"x")) << c.what;
  }
  // The edges of the accepted range still decode.
  for (const std::string params : {"v=19$m=8192,t=1,p=1", "v=19$m=131072,t=4,p=1"}) {
    // Together with the refused 5 passes and 132096 KiB above, these two show that the upper
    // limits are inclusive. They are decoded but not hashed, so the costly one adds no time to the
    // test.
    DiskDescriptor d = Sample();
    d.verifier = make(params);
    unsigned char bytes[kDescriptorSize];
    ASSERT_TRUE(EncodeDescriptor(d, bytes));
    DiskDescriptor out;
    EXPECT_EQ(Outcome(DecodeDescriptor(bytes, &out)), "ok") << params;
  }
}

TEST(DiskDescriptorTest, FieldsThatDoNotFitAreNotEncoded) {
  unsigned char bytes[kDescriptorSize];
  DiskDescriptor d = Sample();
  // The longest label that fits is kLabelBytes - 1 bytes; one that fills the field completely is
  // refused.
  d.label = std::string(kLabelBytes - 1, 'x');
  EXPECT_TRUE(EncodeDescriptor(d, bytes));
  d.label = std::string(kLabelBytes, 'x');
  EXPECT_FALSE(EncodeDescriptor(d, bytes));
  // Starting over from the sample removes the long label, so the verifier is the one field that
  // can cause the next refusal.
  d = Sample();
  d.verifier = std::string(kVerifierBytes, 'v');
  EXPECT_FALSE(EncodeDescriptor(d, bytes));
}

// The parameter is the drive's sector size in bytes. The plain TESTs further down share the suite
// name but not this fixture, so GetParam is not available to them.
class DescriptorIoTest : public ::testing::TestWithParam<int64_t> {};

TEST_P(DescriptorIoTest, WritesOnlyItsSectorWithAlignedTransfers) {
  const int64_t sector = GetParam();
  TestEnv env;
  const int64_t size = 16 * 1024 * 1024;
  // A non-zero fill makes stray zeros visible, which a blank drive would hide.
  env.AddDrive("/dev/x", size, 0x5A);
  env.SetSectorSize("/dev/x", sector);
  // With 4096-byte sectors the descriptor takes up 512 bytes of the transfer, so the write has to
  // carry the other 3584 bytes back as they were.
  ASSERT_TRUE(WriteDescriptor(&env, "/dev/x", Sample()).ok());
  // Every transfer sector-sized at a sector boundary (TestEnv enforces it),
  // and only the descriptor's sector changed.
  for (const Transfer& t : env.Log()) {
    EXPECT_EQ(t.offset, kDescriptorOffset);
    EXPECT_EQ(t.length, sector);
  }
  const std::vector<unsigned char>& bytes = env.Bytes("/dev/x");
  for (int64_t i = 0; i < size; ++i) {
    // Skips the descriptor's 512 bytes and not the whole sector, so the neighbours inside a
    // 4096-byte sector are compared as well.
    if (i >= kDescriptorOffset && i < kDescriptorOffset + kDescriptorSize) continue;
    // ASSERT stops at the first difference; EXPECT could print millions of failures.
    ASSERT_EQ(bytes[static_cast<std::size_t>(i)], 0x5A) << "byte " << i;
  }
  DiskDescriptor back;
  ASSERT_TRUE(ReadDescriptor(&env, "/dev/x", &back).ok());
  EXPECT_EQ(back.verifier, Sample().verifier);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, DescriptorIoTest, ::testing::Values(512, 4096));

TEST(DescriptorIoTest, RefusesWhatItCannotUse) {
  TestEnv env;
  env.AddDrive("/img", 8 * 1024 * 1024);
  DiskDescriptor d;
  // A drive that reads well but holds no descriptor is "not found"; one that cannot be read is a
  // disk failure. Callers can tell the two apart by kind.
  EXPECT_EQ(Outcome(ReadDescriptor(&env, "/img", &d)), kMissing);
  EXPECT_EQ(Outcome(ReadDescriptor(&env, "/missing", &d)),
            "disk failed: cannot read the disk descriptor");
  // An area reaching past the end of the drive.
  DiskDescriptor big = Sample();
  // 1 MiB offset + 8 MiB length ends at 9 MiB on an 8 MiB drive. Writing accepts this, so the
  // comparison with the drive's size happens when the descriptor is read.
  big.area_bytes = 8 * 1024 * 1024;
  ASSERT_TRUE(WriteDescriptor(&env, "/img", big).ok());
  EXPECT_EQ(Outcome(ReadDescriptor(&env, "/img", &d)), kBadField);
  // Sectors larger than the gap the descriptor lives in, a drive too small
  // to hold the descriptor at all, fields that do not fit.
  env.AddDrive("/big-sectors", 8 * 1024 * 1024);
  env.SetSectorSize("/big-sectors", 8192);
  // The drive ends exactly where the descriptor would begin, which leaves no byte for it.
  env.AddDrive("/tiny", kDescriptorOffset);
  DiskDescriptor long_label = Sample();
  long_label.label = std::string(kLabelBytes, 'x');
  struct Case {
    const char* path;
    DiskDescriptor descriptor;
    FailureKind kind;
  };
  for (const Case& c : {Case{"/big-sectors", Sample(), FailureKind::kRefused},
                        Case{"/tiny", Sample(), FailureKind::kNoRoom},
                        Case{"/img", long_label, FailureKind::kRefused}}) {
    const Status s = WriteDescriptor(&env, c.path, c.descriptor);
    EXPECT_TRUE(s.Is(c.kind)) << c.path << ": " << Outcome(s);
  }
  // The refused write left the descriptor that was there.
  env.AddDrive("/kept", 16 * 1024 * 1024);
  ASSERT_TRUE(WriteDescriptor(&env, "/kept", Sample()).ok());
  // If the sector were touched before the fields were found not to fit, the read below would fail
  // or return another label.
  EXPECT_TRUE(WriteDescriptor(&env, "/kept", long_label).Is(FailureKind::kRefused));
  ASSERT_TRUE(ReadDescriptor(&env, "/kept", &d).ok());
  EXPECT_EQ(d.label, Sample().label);
}

TEST(DescriptorIoTest, SlotIsFreeOnlyWhenZeroOrOurs) {
  TestEnv env;
  env.AddDrive("/zero", 1024 * 1024);
  env.AddDrive("/ours", 16 * 1024 * 1024);
  env.AddDrive("/foreign", 1024 * 1024);
  // The byte lies well past the magic, so a slot whose first bytes are blank still counts as
  // taken: the whole slot has to be zero, or hold a descriptor.
  env.Bytes("/foreign")[kDescriptorOffset + 300] = 0xEB;  // say, a boot loader
  ASSERT_TRUE(WriteDescriptor(&env, "/ours", Sample()).ok());
  struct Case {
    const char* path;
    bool free;
  };
  for (const Case& c : {Case{"/zero", true}, Case{"/ours", true}, Case{"/foreign", false}}) {
    // Starts as the opposite of the expected answer, so a call that succeeds without setting it
    // fails the test.
    bool free = !c.free;
    ASSERT_TRUE(DescriptorSlotIsFree(&env, c.path, &free).ok()) << c.path;
    EXPECT_EQ(free, c.free) << c.path;
  }
  bool free = true;
  // A drive that cannot be read gives an error instead of an answer, so callers must look at the
  // status before they use the flag.
  EXPECT_FALSE(DescriptorSlotIsFree(&env, "/missing", &free).ok());
}

}  // namespace
}  // namespace tovek
