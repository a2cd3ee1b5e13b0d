// Password rules: at most 20 UTF-16 units when set, compared unit for unit
// with no folding, and never stored in the clear.
#include "device/Password.h"

#include <gtest/gtest.h>

namespace tovek {
namespace {

TEST(DiskPasswordTest, MatchesOnlyTheExactUnits) {
  std::string verifier;
  ASSERT_TRUE(MakePasswordVerifier(u"Secret12", &verifier).ok());
  EXPECT_EQ(verifier.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(VerifierWithinLimits(verifier)) << verifier;
  EXPECT_EQ(verifier.find("Secret12"), std::string::npos);
  struct Case {
    std::u16string entry;
    bool match;
  };
  const Case cases[] = {
      {u"Secret12", true},
      {u"Secret1", false},        // a prefix of the stored one
      {u"Secret123", false},      // the stored one and more
      {u"secret12", false},       // case is not folded
      {u"\uFF33ecret12", false},  // nor width (fullwidth S)
      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordMatches(verifier, c.entry), c.match)
        << "entry of " << c.entry.size() << " units";
  }
}

TEST(DiskPasswordTest, TwentyUnitsAreTheLimitWhenSet) {
  const std::u16string twenty = u"abcdefghijABCDEFGHIJ";
  ASSERT_EQ(twenty.size(), 20u);
  std::string verifier;
  ASSERT_TRUE(MakePasswordVerifier(twenty, &verifier).ok());
  EXPECT_TRUE(PasswordMatches(verifier, twenty));
  EXPECT_FALSE(PasswordMatches(verifier, twenty + u"K"));

  std::string untouched = "before";
  const Status too_long = MakePasswordVerifier(twenty + u"K", &untouched);
  EXPECT_TRUE(too_long.Is(FailureKind::kRefused));
  EXPECT_EQ(too_long.message(), "the password is longer than 20 characters (UTF-16 units)");
  const Status empty = MakePasswordVerifier(u"", &untouched);
  EXPECT_TRUE(empty.Is(FailureKind::kRefused));
  EXPECT_EQ(empty.message(), "the password is empty");
  EXPECT_EQ(untouched, "before");
}

TEST(DiskPasswordTest, UnitsOutsideTheBasicPlaneCountAsTwo) {
  // U+1F511 is a surrogate pair: ten of them are exactly 20 units.
  std::u16string keys;
  for (int i = 0; i < 10; ++i) keys += u"\U0001F511";
  std::string verifier;
  ASSERT_TRUE(MakePasswordVerifier(keys, &verifier).ok());
  EXPECT_TRUE(PasswordMatches(verifier, keys));
  EXPECT_FALSE(PasswordMatches(verifier, keys.substr(0, 19)));  // half a pair short
  std::string more;
  EXPECT_TRUE(MakePasswordVerifier(keys + u"x", &more).Is(FailureKind::kRefused));
  EXPECT_TRUE(more.empty());
}

TEST(DiskPasswordTest, GarbageVerifierNeverMatches) {
  EXPECT_FALSE(PasswordMatches("", u"x"));
  EXPECT_FALSE(PasswordMatches("$argon2id$broken", u"x"));
}

}  // namespace
}  // namespace tovek
