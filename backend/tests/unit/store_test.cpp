/*
 * Checks that query_text appends to a string exactly the JSON array text that dumping query's row
 * documents gives. The rows hold awkward strings, mixed types, a blob and nulls. They are read
 * with full column types, with no types, with fewer types than columns, with a duplicated column
 * name and with a query that finds no rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "store.h"

using namespace qb;

namespace {

// The list text must be exactly what dumping the row documents gives.
TEST(StoreText, ListTextMatchesTheRowDocuments) {
  auto dir = std::filesystem::temp_directory_path() / ("qb-store-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto store = open_sqlite_store(
        (dir / "db.sqlite").string(),
        {{"t", "CREATE TABLE t (i INTEGER PRIMARY KEY, s TEXT, b INTEGER, r REAL, j TEXT, x BLOB, n TEXT)"}});
    // Covers quoting, control characters, multi-byte text, invalid UTF-8, an empty string and
    // digit-only text. The NUL case passes its length, 13, so the string is not cut at the NUL.
    const std::vector<json> texts = {
        "plain",
        "quote \" and \\ back",
        std::string("ctl \b\t\n\f\r \x01\x1f\x7f end"),
        "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xac",
        "bad \xff\xfe utf-8",
        std::string("nul \0 inside", 13),
        "",
        "12",
    };
    store->write([&](Tx& tx) {
      int i = 0;
      for (const auto& s : texts)
        tx.exec("INSERT INTO t (i, s, b, r, j, x, n) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {i++ * 1000000007LL - 3, s, i % 2, i * 0.5 + (i % 3 ? 0.25 : 0), i % 2 ? "{\"k\":[1,\"v\"]}" : "oops",
                 json::binary({1, 2, static_cast<uint8_t>(i)}), i % 3 ? json(nullptr) : json(i)});
    });
    using C = ColType;
    const std::vector<C> typed = {C::Int, C::Text, C::Bool, C::Real, C::Json, C::Text, C::Text};
    const std::vector<C> short_types = {C::Int, C::Text};
    struct Case {
      std::string sql;
      const std::vector<C>* types;
    };
    // All keys are -3 or larger, so the last case matches no rows and checks the empty-array text.
    const Case cases[] = {
        {"SELECT i, s, b, r, j, x, n FROM t ORDER BY i", &typed},
        {"SELECT i, s, b, r, j, x, n FROM t ORDER BY i", nullptr},
        {"SELECT i, s, b, r AS \"we\"\"ird\\name\" FROM t ORDER BY i", &short_types},
        {"SELECT s AS a, i AS a FROM t ORDER BY i", nullptr},
        {"SELECT i FROM t WHERE i < -100", nullptr},
    };
    for (const auto& c : cases) {
      store->read([&](Tx& tx) {
        json docs(json::value_t::array);
        for (auto& r : tx.query(c.sql, {}, c.types)) docs.push_back(std::move(r));
        std::string text = "prefix";
        // Starting from "prefix" checks that query_text appends rather than replaces. Its return
        // value must equal the row count.
        std::size_t n = tx.query_text(c.sql, {}, c.types, text);
        EXPECT_EQ(n, docs.size()) << c.sql;
        // The replace handler turns invalid UTF-8 into replacement characters, so the comparison
        // also holds for the bad-bytes row.
        EXPECT_EQ(text, "prefix" + docs.dump(-1, ' ', false, json::error_handler_t::replace)) << c.sql;
        return 0;
      });
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
