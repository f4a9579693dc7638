/*
 * Tests that turn a request's query string into a checked, parameterised SQL statement on the
 * projects table. Raw text goes through parse_query_string, then parse_query (giving a Query or an
 * ApiError), then build_select, build_update or build_delete with a fixed owner id. The tests
 * check the parsed pieces as well as the exact SQL and the bound parameters. Case tables pair each
 * query with whether it is accepted and the error code expected when it is not. A last group
 * checks the ISO timestamp helpers that the filter values rely on.
 */
#include <gtest/gtest.h>

#include "query.h"
#include "util.h"

using namespace qb;

namespace {

std::vector<std::pair<std::string, std::string>> qs(const std::string& raw) { return parse_query_string(raw); }

// Dereferenced without a check, so the projects table must be defined for any of these tests to
// run.
const TableDef& projects() { return *find_table("projects"); }

// A parse error is returned as it is. Only a parsed Query reaches build_select, always with owner
// "owner-1".
Outcome<Stmt> select_of(const std::string& raw) {
  auto q = parse_query(qs(raw));
  if (auto* e = std::get_if<ApiError>(&q)) return *e;
  return build_select(projects(), std::get<Query>(q), "owner-1");
}

}  // namespace

TEST(QueryString, DecodesFormEncodingAndKeepsOrder) {
  // %2C decodes to a comma and '+' to a space, while %2B stays a literal '+'. The repeated key "a"
  // is kept as two separate entries, in order.
  auto p = qs("select=id%2Cname%2C%22weird+col%22&owner=eq.u1&a=eq.1%2B2&a=neq.x");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].second, "id,name,\"weird col\"");
  EXPECT_EQ(p[2].second, "eq.1+2");
  EXPECT_EQ(p[3].first, "a");
}

TEST(QueryParser, InListQuotingAsTheClientSendsIt) {
  // .in('status',['a','b,c','d"e','(x)','sp ace'])
  auto q = parse_query(qs("status=in.%28a%2C%22b%2Cc%22%2Cd%22e%2C%22%28x%29%22%2Csp+ace%29"));
  ASSERT_TRUE(std::holds_alternative<Query>(q));
  auto& f = std::get<Query>(q).filters.at(0);
  EXPECT_EQ(f.op, Op::In);
  EXPECT_EQ(f.list, (std::vector<std::string>{"a", "b,c", "d\"e", "(x)", "sp ace"}));
}

TEST(QueryParser, ValueIsEverythingAfterTheFirstDot) {
  // The operator ends at the first dot, so the later dots of the email stay in the value. "not."
  // sets negate, and the is-value NULL is expected back lower-cased.
  auto q = std::get<Query>(parse_query(qs("email=eq.a.b@c.d&x=not.is.NULL")));
  EXPECT_EQ(q.filters[0].value, "a.b@c.d");
  EXPECT_TRUE(q.filters[1].negate);
  EXPECT_EQ(q.filters[1].op, Op::Is);
  EXPECT_EQ(q.filters[1].value, "null");
}

TEST(QueryParser, OrderTerms) {
  // Three terms: an explicit nulls choice (nulls 1 for nullsfirst), an explicit asc, and a bare
  // column that gets the default direction.
  auto q = std::get<Query>(parse_query(qs("order=created_at.desc.nullsfirst%2Cname.asc%2Ctitle")));
  ASSERT_EQ(q.order.size(), 3u);
  EXPECT_TRUE(q.order[0].desc);
  EXPECT_EQ(q.order[0].nulls, 1);
  EXPECT_FALSE(q.order[1].desc);
  EXPECT_EQ(q.order[2].column, "title");
}

struct Case {
  const char* query;
  bool accepted;
  const char* code;  // expected error code when refused
};

// Each row is a query, whether it should build, and the error code expected when it is refused.
// The injection rows check that unknown or malformed names are refused as columns or syntax, never
// passed on.
TEST(QueryBuilder, AcceptedAndRefusedForms) {
  const Case cases[] = {
      {"select=id,user_id,title,logline,source_type,source_text,target_runtime_seconds,status,created_at,updated_at&"
       "order=updated_at.desc",
       true, ""},
      {"select=*&id=eq.abc&limit=1", true, ""},
      {"select=id,title&id=in.(a,b,c)", true, ""},
      {"select=id&logline=is.null", true, ""},
      {"select=id&target_runtime_seconds=gte.10&offset=5&limit=5", true, ""},
      {"select=id&id=in.()", true, ""},
      {"select=id%20,%20title", true, ""},
      {"select=nope", false, "42703"},
      {"select=id&nope=eq.1", false, "42703"},
      {"order=nope.asc", false, "42703"},
      {"select=id:title", false, "PGRST100"},
      {"select=id::text", false, "PGRST100"},
      {"select=scripts(id)", false, "PGRST100"},
      {"select=id&id=eqx.1", false, "PGRST100"},
      {"select=id&id=1", false, "PGRST100"},
      {"select=id&id=in.(a,b", false, "PGRST100"},
      {"select=id&id=is.maybe", false, "PGRST100"},
      {"order=title.sideways", false, "PGRST100"},
      {"limit=-1", false, "PGRST100"},
      {"limit=ten", false, "PGRST100"},
      {"or=(id.eq.1,id.eq.2)", false, "PGRST100"},
      {"select=id&target_runtime_seconds=eq.abc", false, "22P02"},
      {"select=id&created_at=gt.yesterday", false, "22007"},
      {"select=id&title=is.true", false, "42804"},
      // Injection attempts: identifiers never reach SQL unchecked, values are bound.
      {"select=id;DROP TABLE projects", false, "42703"},
      {"select=%22id%22%22;--%22", false, "PGRST100"},
      {"select=id&title%3D1%20OR%201=eq.1", false, "42703"},
      {"order=title;DELETE%20FROM%20projects.asc", false, "42703"},
  };
  for (const auto& c : cases) {
    auto r = select_of(c.query);
    if (c.accepted) {
      // The message is streamed only when the expectation fails, and then r holds an ApiError.
      EXPECT_TRUE(std::holds_alternative<Stmt>(r)) << c.query << ": " << std::get<ApiError>(r).message;
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(r)) << c.query;
      EXPECT_EQ(std::get<ApiError>(r).code, c.code) << c.query;
    }
  }
}

TEST(QueryBuilder, ValuesAreBoundNeverSpliced) {
  // Decoded, the title value is x' OR '1'='1 and the in-list is (a'),b). The expected SQL contains
  // no quote mark at all, and all four values travel as parameters, the owner first.
  auto r = select_of("select=id&title=eq.x'%20OR%20'1'='1&id=in.(a'),b)");
  ASSERT_TRUE(std::holds_alternative<Stmt>(r));
  const Stmt& s = std::get<Stmt>(r);
  EXPECT_EQ(s.sql.find('\''), std::string::npos) << s.sql;
  EXPECT_EQ(s.sql, "SELECT \"id\" FROM \"projects\" WHERE \"user_id\" = ? AND \"title\" = ? AND \"id\" IN (?, ?)");
  ASSERT_EQ(s.params.size(), 4u);
  EXPECT_EQ(s.params[0], "owner-1");
  EXPECT_EQ(s.params[1], "x' OR '1'='1");
  EXPECT_EQ(s.params[2], "a')");
}

TEST(QueryBuilder, OrderFollowsPostgresNullPlacement) {
  // The first and second terms name no nulls placement, and the expected SQL gives DESC NULLS
  // FIRST and ASC NULLS LAST. The third term's explicit nullsfirst is kept.
  auto r = select_of("select=id&order=updated_at.desc,title.asc,logline.asc.nullsfirst&limit=20");
  const Stmt& s = std::get<Stmt>(r);
  EXPECT_NE(
      s.sql.find(
          "ORDER BY \"updated_at\" DESC NULLS FIRST, \"title\" ASC NULLS LAST, \"logline\" ASC NULLS FIRST LIMIT ?"),
      std::string::npos)
      << s.sql;
}

TEST(QueryBuilder, TypedFilterValues) {
  // The integer column binds the number 300 rather than text. The +02:00 time is bound as UTC two
  // hours earlier, with milliseconds added.
  auto r = select_of("select=id&target_runtime_seconds=eq.300&created_at=lt.2025-01-02T03:04:05%2B02:00");
  const Stmt& s = std::get<Stmt>(r);
  EXPECT_EQ(s.params[1], 300);
  EXPECT_EQ(s.params[2], "2025-01-02T01:04:05.000Z");
}

TEST(QueryBuilder, UpdateAndDeleteStayWithinTheOwnersRows) {
  Query q = std::get<Query>(parse_query(qs("id=eq.p1&select=id")));
  // The owner filter comes before the query's own filters, and RETURNING lists the columns from
  // select.
  auto u = build_update(projects(), q, json{{"title", "New"}}, "owner-1");
  EXPECT_EQ(std::get<Stmt>(u).sql,
            "UPDATE \"projects\" SET \"title\" = ? WHERE \"user_id\" = ? AND \"id\" = ? RETURNING \"id\"");
  auto d = build_delete(projects(), q, "owner-1");
  EXPECT_EQ(std::get<Stmt>(d).sql, "DELETE FROM \"projects\" WHERE \"user_id\" = ? AND \"id\" = ? RETURNING \"id\"");
  auto bad = build_update(projects(), q, json{{"nope", 1}}, "owner-1");
  EXPECT_EQ(std::get<ApiError>(bad).code, "42703");
}

TEST(BodyValues, ConvertToColumnTypes) {
  const TableDef& t = projects();
  const ColumnDef& runtime = *t.column("target_runtime_seconds");
  // A whole-valued double such as 300.0 is stored as the integer 300, while 1.5 and an object are
  // refused.
  EXPECT_EQ(std::get<json>(convert_body_value(t, runtime, 300)), 300);
  EXPECT_EQ(std::get<json>(convert_body_value(t, runtime, 300.0)), 300);
  EXPECT_TRUE(std::get<json>(convert_body_value(t, runtime, nullptr)).is_null());
  EXPECT_EQ(std::get<ApiError>(convert_body_value(t, runtime, 1.5)).code, "22P02");
  EXPECT_EQ(std::get<ApiError>(convert_body_value(t, runtime, json::object())).code, "22P02");
  const ColumnDef& updated = *t.column("updated_at");
  EXPECT_EQ(std::get<json>(convert_body_value(t, updated, "2025-03-04T05:06:07.890Z")), "2025-03-04T05:06:07.890Z");
  EXPECT_EQ(std::get<ApiError>(convert_body_value(t, updated, "soon")).code, "22007");
}

TEST(Util, IsoTimestampsRoundTrip) {
  // Covers a leap day, a one-digit fraction padded to 500 ms, an offset subtracted from the hour,
  // a bare date read as midnight UTC, and rejection of month 13 and of trailing text.
  EXPECT_EQ(iso_from_ms(*parse_iso_ms("2024-02-29T23:59:59.5Z")), "2024-02-29T23:59:59.500Z");
  EXPECT_EQ(iso_from_ms(*parse_iso_ms("2024-03-01T01:00:00+01:00")), "2024-03-01T00:00:00.000Z");
  EXPECT_EQ(iso_from_ms(*parse_iso_ms("1970-01-01")), "1970-01-01T00:00:00.000Z");
  EXPECT_FALSE(parse_iso_ms("2024-13-01T00:00:00Z"));
  EXPECT_FALSE(parse_iso_ms("2024-01-01T00:00:00Zjunk"));
}
