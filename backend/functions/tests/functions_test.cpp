// Unit checks of the pieces below the HTTP layer: reference image decoding,
// billing-period arithmetic, and the ledger against a real SQLite store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common.h"
#include "ledger.h"
#include "reference_image.h"
#include "schema.h"
#include "store.h"
#include "util.h"

namespace qb {
// Declared here so that the fixture can gather the functions' migrations.
void register_extensions(Extensions& ext);
}

namespace {

// A standard base64 encoder with '=' padding, written separately from the decoder under test so
// that its output can be trusted as input.
std::string b64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += a[(v >> k) & 63];
  }
  if (bytes.size() - i == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Each sample is a bare signature plus filler, which is enough for the sniffer. kWebp puts "WEBP"
// at offset 8 after a RIFF size.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);

// The failing cases cover a GIF, a RIFF that is WAVE rather than WEBP, no ";base64", characters
// outside the alphabet, a length that is not a multiple of 4, a URL that is not a data URL, and an
// empty payload that decodes to nothing.
TEST(ReferenceImage, TypeComesFromTheBytesNotTheDeclaredType) {
  struct Case {
    std::string url;
    std::string want;  // content type, or the error code
  } cases[] = {
      {"data:image/png;base64," + b64(kPng), "image/png"},
      {"data:image/png;base64," + b64(kJpeg), "image/jpeg"},  // declared wrong, bytes decide
      {"data:image/webp;base64," + b64(kWebp), "image/webp"},
      {"data:image/gif;base64," + b64("GIF89a......"), "INVALID_REFERENCE_IMAGE"},
      {"data:image/png;base64," + b64(std::string("RIFF\0\0\0\0WAVE", 12)), "INVALID_REFERENCE_IMAGE"},
      {"data:image/png," + b64(kPng), "INVALID_REFERENCE_IMAGE"},  // not base64
      {"data:image/png;base64,@@@@", "INVALID_REFERENCE_IMAGE"},
      {"data:image/png;base64,abc", "INVALID_REFERENCE_IMAGE"},
      {"https://example.test/a.png", "INVALID_REFERENCE_IMAGE"},
      {"data:image/png;base64,", "INVALID_REFERENCE_IMAGE"},
  };
  for (const auto& c : cases) {
    auto r = qf::decode_reference_image(c.url);
    if (auto* img = std::get_if<qf::ReferenceImage>(&r)) {
      EXPECT_EQ(img->content_type, c.want) << c.url;
    } else {
      EXPECT_EQ(std::get<std::string>(r), c.want) << c.url;
    }
  }
  auto ok = qf::decode_reference_image("data:image/png;base64," + b64(kPng));
  EXPECT_EQ(std::get<qf::ReferenceImage>(ok).bytes, kPng);
}

// 10485760 bytes encode with pad 2: 3495254 groups give 10485762 − 2 bytes, which is exactly the
// limit. One more byte gives pad 1 and 10485761, which is refused.
TEST(ReferenceImage, LimitIsExactlyTenMebibytes) {
  std::string at = kPng + std::string(qf::kMaxReferenceBytes - kPng.size(), 'x');
  std::string over = at + "x";
  EXPECT_EQ(std::get<qf::ReferenceImage>(qf::decode_reference_image("data:image/png;base64," + b64(at))).bytes.size(),
            qf::kMaxReferenceBytes);
  EXPECT_EQ(std::get<std::string>(qf::decode_reference_image("data:image/png;base64," + b64(over))),
            "REFERENCE_IMAGE_TOO_LARGE");
}

// Months are added on the calendar and clamped to the month's last day: Jan 31 + 1 gives Feb 28,
// or Feb 29 in 2024, and Jan 31 + 3 gives Apr 30. The time of day and the milliseconds stay as
// they were.
TEST(BillingPeriod, MonthsAddOnTheCalendar) {
  auto ms = [](const char* iso) { return *qb::parse_iso_ms(iso); };
  struct Case {
    const char* from;
    int months;
    const char* want;
  } cases[] = {
      {"2025-01-15T10:00:00.250Z", 1, "2025-02-15T10:00:00.250Z"},
      {"2025-01-31T00:00:00.000Z", 1, "2025-02-28T00:00:00.000Z"},
      {"2024-01-31T00:00:00.000Z", 1, "2024-02-29T00:00:00.000Z"},
      {"2025-12-20T00:00:00.000Z", 1, "2026-01-20T00:00:00.000Z"},
      {"2025-01-31T00:00:00.000Z", 3, "2025-04-30T00:00:00.000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(qb::iso_from_ms(qf::add_months_ms(ms(c.from), c.months)), c.want) << c.from;
}

// Each test gets a new SQLite database in its own temporary directory, migrated with the core and
// function steps. It holds one user and no subscription row.
class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qf-ledger-" + qb::new_uuid());
    std::filesystem::create_directories(dir_);
    qb::Extensions ext;
    qb::register_extensions(ext);
    auto steps = qb::core_migration_names();
    steps.insert(steps.end(), ext.migrations.begin(), ext.migrations.end());
    store_ = qb::open_sqlite_store((dir_ / "db").string(), qb::rendered_migrations(steps, qb::Dialect::Sqlite));
    store_->write([&](qb::Tx& tx) {
      tx.exec("INSERT INTO auth_users (id, email, password_hash, created_at, updated_at) VALUES (?, ?, 'x', ?, ?)",
              {user_, "u@example.test", qb::now_iso(), qb::now_iso()});
    });
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // at(0) throws when the user has no subscription row yet.
  qb::json sub() {
    return store_
        ->read([&](qb::Tx& tx) {
          return tx.query(
              "SELECT plan, ai_credits_monthly, ai_credits_used, current_period_end FROM subscriptions "
              "WHERE user_id = ?",
              {user_});
        })
        .at(0);
  }
  int64_t count(const char* table) {
    return store_->read([&](qb::Tx& tx) {
      return tx.query(std::string("SELECT COUNT(*) AS n FROM ") + table, {}).at(0)["n"].get<int64_t>();
    });
  }

  std::filesystem::path dir_;
  std::unique_ptr<qb::Store> store_;
  std::string user_ = qb::new_uuid();
};

TEST_F(LedgerTest, ReserveSettleRefundKeepTheBooks) {
  qf::Ledger ledger(*store_);
  // 11 credits is more than the 10 the other tests show a new user can hold.
  EXPECT_FALSE(ledger.reserve(user_, "", "idea_to_script", 11));
  EXPECT_EQ(count("subscriptions"), 0);  // a refused reservation writes nothing

  auto a = ledger.reserve(user_, "p1", "script_to_scenes", 3);
  auto b = ledger.reserve(user_, "p1", "shot_prompts", 5);
  ASSERT_TRUE(a && b);
  // Both holds count as used at once: 3 + 5.
  EXPECT_EQ(sub()["ai_credits_used"], 8);
  store_->write([&](qb::Tx& tx) { ledger.settle(tx, *a); });
  ledger.refund(*b, "failed");
  ledger.refund(*b, "failed again");  // closed already: no second refund
  EXPECT_EQ(sub()["ai_credits_used"], 3);
  EXPECT_EQ(count("ai_usage"), 1);
  EXPECT_EQ(count("credit_refunds"), 1);
  EXPECT_EQ(count("credit_reservations"), 0);
  // The returned 12 is 10 + 5 granted, less the 3 settled.
  EXPECT_EQ(ledger.grant(user_, 5), 12);
  EXPECT_EQ(sub()["plan"], "free");
}

// Twelve threads each reserve 1 credit; only 10 may win, and the store must show exactly those 10.
TEST_F(LedgerTest, ConcurrentReservationsNeverOverdraw) {
  qf::Ledger ledger(*store_);
  std::atomic<int> won{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i)
    threads.emplace_back([&] {
      if (ledger.reserve(user_, "", "translate_prompt", 1)) ++won;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(won.load(), 10);
  EXPECT_EQ(sub()["ai_credits_used"], 10);
  EXPECT_EQ(count("credit_reservations"), 10);
}

// The period ended 40 days ago with all 300 credits used. Reserving first rolls the period, so the
// 5 are charged against a fresh allowance that now ends within 32 days.
TEST_F(LedgerTest, EndedPeriodRollsOverWithThePlansAllowance) {
  std::string old_end = qb::iso_from_ms(qb::now_ms() - 40LL * 24 * 3600 * 1000);
  store_->write([&](qb::Tx& tx) {
    tx.exec(
        "INSERT INTO subscriptions (id, user_id, plan, status, ai_credits_monthly, ai_credits_used, "
        "current_period_end, created_at, updated_at) VALUES (?, ?, 'creator', 'active', 300, 300, ?, ?, ?)",
        {qb::new_uuid(), user_, old_end, old_end, old_end});
  });
  qf::Ledger ledger(*store_);
  ASSERT_TRUE(ledger.reserve(user_, "", "shot_prompts", 5));
  auto s = sub();
  EXPECT_EQ(s["ai_credits_monthly"], 300);
  EXPECT_EQ(s["ai_credits_used"], 5);
  auto end = qb::parse_iso_ms(s["current_period_end"].get<std::string>());
  EXPECT_GT(*end, qb::now_ms());
  EXPECT_LE(*end, qb::now_ms() + 32LL * 24 * 3600 * 1000);
}

TEST_F(LedgerTest, LapsedPeriodIsRolledBeforeItIsRead) {
  const int64_t end = *qb::parse_iso_ms("2026-01-31T12:00:00.000Z");
  std::string other = qb::new_uuid();
  store_->write([&](qb::Tx& tx) {
    tx.exec("INSERT INTO auth_users (id, email, password_hash, created_at, updated_at) VALUES (?, ?, 'x', ?, ?)",
            {other, "o@example.test", qb::now_iso(), qb::now_iso()});
    const char* ins =
        "INSERT INTO subscriptions (id, user_id, plan, status, ai_credits_monthly, ai_credits_used, "
        "current_period_end, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    std::string ts = qb::iso_from_ms(end);
    tx.exec(ins, {qb::new_uuid(), user_, "creator", "active", 305, 290, ts, ts, ts});
    tx.exec(ins, {qb::new_uuid(), other, "pro", "canceled", 800, 12, ts, ts, ts});
  });
  auto row = [&](const std::string& u) {
    return store_->read([&](qb::Tx& tx) {
      return tx
          .query(
              "SELECT plan, ai_credits_monthly, ai_credits_used, current_period_end FROM subscriptions "
              "WHERE user_id = ?",
              {u})
          .at(0);
    });
  };
  // roll_lapsed returns how many rows it rolled; one millisecond before the end there is nothing
  // to roll.
  EXPECT_EQ(qf::Ledger::roll_lapsed(*store_, user_, end - 1), 0);  // still in its period
  EXPECT_EQ(row(user_)["ai_credits_used"], 290);

  // One user's read rolls that user only, into the period holding `now`.
  const int64_t now = end + 40LL * 24 * 3600 * 1000;
  // now is 40 days after Jan 31, so one month later (Feb 28) has already passed and the new period
  // ends at add_months_ms(end, 2). The allowance of 305 is reset to the creator plan's 300.
  EXPECT_EQ(qf::Ledger::roll_lapsed(*store_, user_, now), 1);
  EXPECT_EQ(row(user_), (qb::json{{"plan", "creator"},
                                  {"ai_credits_monthly", 300},
                                  {"ai_credits_used", 0},
                                  {"current_period_end", qb::iso_from_ms(qf::add_months_ms(end, 2))}}));
  EXPECT_EQ(row(other)["ai_credits_used"], 12);
  EXPECT_EQ(qf::Ledger::roll_lapsed(*store_, user_, now), 0);  // rolled once only

  // All users: a paid plan no longer active falls back to free.
  EXPECT_EQ(qf::Ledger::roll_lapsed(*store_, "", now), 1);
  EXPECT_EQ(row(other), (qb::json{{"plan", "free"},
                                  {"ai_credits_monthly", 10},
                                  {"ai_credits_used", 0},
                                  {"current_period_end", qb::iso_from_ms(qf::add_months_ms(end, 2))}}));
  EXPECT_EQ(qf::Ledger::roll_lapsed(*store_, qb::new_uuid(), now), 0);  // no row: none is made
  EXPECT_EQ(count("subscriptions"), 2);
}

// sweep's argument is the age a hold must reach before it is returned.
TEST_F(LedgerTest, SweepReturnsReservationsOfAStoppedProcess) {
  qf::Ledger ledger(*store_);
  ASSERT_TRUE(ledger.reserve(user_, "", "extract_characters", 4));
  EXPECT_EQ(ledger.sweep(3600 * 1000), 0);  // still fresh: its request may be running
  // A negative age makes even the hold that was just made count as old.
  EXPECT_EQ(ledger.sweep(-1000), 1);
  EXPECT_EQ(sub()["ai_credits_used"], 0);
  EXPECT_EQ(count("credit_refunds"), 1);
}

TEST_F(LedgerTest, StaleReservationComesBackAtTheUsersNextRequestWithoutARestart) {
  qf::Ledger ledger(*store_);
  ASSERT_TRUE(ledger.reserve(user_, "p1", "extract_characters", 4));  // its process then stops
  // Backdates every hold past kStaleReservationMs, as if its process had stopped long ago.
  auto age = [&] {
    store_->write([&](qb::Tx& tx) {
      tx.exec("UPDATE credit_reservations SET created_at = ?",
              {qb::iso_from_ms(qb::now_ms() - qf::kStaleReservationMs - 1000)});
    });
  };
  age();
  // Refused for want of credits, yet the stale hold is returned all the same.
  EXPECT_FALSE(ledger.reserve(user_, "p1", "idea_to_script", 11));
  EXPECT_EQ(sub()["ai_credits_used"], 0);
  EXPECT_EQ(count("credit_refunds"), 1);
  EXPECT_EQ(count("credit_reservations"), 0);

  ASSERT_TRUE(ledger.reserve(user_, "p1", "extract_characters", 4));
  age();
  // The stale hold of 4 is returned before the 8 are checked, so the full 10 are available.
  EXPECT_TRUE(ledger.reserve(user_, "p1", "idea_to_script", 8));  // 10 - 4 would not cover it
  EXPECT_EQ(sub()["ai_credits_used"], 8);
  EXPECT_EQ(count("credit_refunds"), 2);
  EXPECT_EQ(count("credit_reservations"), 1);
}

}  // namespace
