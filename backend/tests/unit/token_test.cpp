// Access tokens: what verification answers for good, altered, expired and
// ended-session tokens, with the clock moved instead of waited on.
#include <gtest/gtest.h>

#include "clock.h"
#include "token.h"
#include "util.h"

namespace qb {
namespace {

// Resets the clock offset to zero when the test ends, even when an assertion stops it early, so a
// moved clock does not carry into later tests.
struct ClockReset {
  ~ClockReset() { set_clock_offset(0); }
};

// Claims for user u-1 in session s-1 that expire at exp_s, given in whole seconds, for example
// now_ms() / 1000 + 60 for one minute ahead.
nlohmann::ordered_json claims(int64_t exp_s, const std::string& role = "authenticated") {
  return {{"sub", "u-1"}, {"exp", exp_s}, {"role", role}, {"session_id", "s-1"}};
}

TEST(AccessTokens, VerifiesWhatItSignedAndNothingElse) {
  AccessTokens tokens(std::string(64, 'k'), 3600);
  AccessTokens other(std::string(64, 'x'), 3600);
  std::string good = tokens.sign(claims(now_ms() / 1000 + 60));
  Identity id = tokens.verify(good);
  EXPECT_EQ(id.state, TokenState::Valid);
  EXPECT_EQ(id.caller.user_id, "u-1");
  EXPECT_EQ(id.caller.session_id, "s-1");

  // Swaps the last two characters between AA and BB, so the result differs from the signed token
  // whatever its tail was.
  std::string tail_changed = good.substr(0, good.size() - 2) + (good.substr(good.size() - 2) == "AA" ? "BB" : "AA");
  // Every one of these must come back Invalid, including a token signed with this key whose role
  // is service_role rather than the default.
  for (const std::string& bad :
       {std::string(), std::string("a.b"), std::string("a.b.c"), tail_changed, other.sign(claims(now_ms() / 1000 + 60)),
        tokens.sign(claims(now_ms() / 1000 + 60, "service_role"))})
    EXPECT_EQ(tokens.verify(bad).state, TokenState::Invalid) << bad;
}

TEST(AccessTokens, ExpireWhenTheClockPassesTheirLastSecondEvenOnceCached) {
  ClockReset reset;
  AccessTokens tokens(std::string(64, 'k'), 3600);
  std::string t = tokens.sign(claims(now_ms() / 1000 + 60));
  ASSERT_EQ(tokens.verify(t).state, TokenState::Valid);  // now cached
  // Moves the clock 61 seconds ahead, one second past the 60 the token was signed for, so the
  // verdict cached above has to give way to expiry.
  set_clock_offset(61'000);
  Identity late = tokens.verify(t);
  EXPECT_EQ(late.state, TokenState::Expired);
  EXPECT_TRUE(late.caller.user_id.empty());
}

TEST(AccessTokens, AnEndedSessionAnswersRevokedWithItsCaller) {
  AccessTokens tokens(std::string(64, 'k'), 3600);
  std::string t = tokens.sign(claims(now_ms() / 1000 + 60));
  ASSERT_EQ(tokens.verify(t).state, TokenState::Valid);
  tokens.revoke({"s-1"});
  Identity id = tokens.verify(t);
  EXPECT_EQ(id.state, TokenState::Revoked);
  EXPECT_EQ(id.caller.session_id, "s-1");
}

}  // namespace
}  // namespace qb
