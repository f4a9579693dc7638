// The same schema, statements and refusals on both stores. The PostgreSQL
// half needs a server: QUILLARY_TEST_POSTGRES (set by the PostgreSQL pass of
// `make test`, scripts/test-postgres.sh); without it only SQLite runs.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>

#include "query.h"
#include "store.h"
#include "util.h"

using namespace qb;

namespace {

// Every migration step, with the core steps before the function steps, as one list for both
// dialects.
std::vector<std::string> every_step() {
  std::vector<std::string> names = core_migration_names();
  for (const auto& n : function_migration_names()) names.push_back(n);
  return names;
}

// A new empty database on the test server; its address.
std::string fresh_database(const std::string& server) {
  // Six random bytes, hex-encoded, give a 12-character suffix, so repeated runs create databases
  // with different names.
  std::string name = "q_unit_" + hex_encode(random_bytes(6));
  PGconn* c = PQconnectdb(server.c_str());
  EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  // Keeps the server address up to and including its last slash and puts the new name after it, so
  // an address ending "/postgres" becomes one ending "/q_unit_" plus the suffix.
  return server.substr(0, server.rfind('/') + 1) + name;
}

// Holds a SQLite store in a fresh temporary directory and, only when QUILLARY_TEST_POSTGRES is
// set, a PostgreSQL store in a fresh database; SQLite is always first in `all`, so index 0 is the
// reference the other store is compared with.
struct Stores {
  std::filesystem::path dir;
  std::vector<std::pair<std::string, std::unique_ptr<Store>>> all;

  Stores() {
    dir = std::filesystem::temp_directory_path() / ("qb-two-" + new_uuid());
    std::filesystem::create_directories(dir);
    all.emplace_back("sqlite",
                     open_sqlite_store((dir / "db").string(), rendered_migrations(every_step(), Dialect::Sqlite)));
    if (const char* server = std::getenv("QUILLARY_TEST_POSTGRES"))
      all.emplace_back("postgresql", open_postgres_store(fresh_database(server),
                                                         rendered_migrations(every_step(), Dialect::Postgres), 4));
  }
  // Removes only the SQLite directory; the PostgreSQL database made by fresh_database is left on
  // the server.
  ~Stores() { std::filesystem::remove_all(dir); }
};

// Seeds user u1 owning project p1; the refusal cases and the rows read back below are built on
// these two rows.
void seed(Store& s) {
  std::string now = "2026-12-15T10:00:00.000Z";
  s.write([&](Tx& tx) {
    insert_row(
        tx, "auth_users",
        {{"id", "u1"}, {"email", "a@example.test"}, {"password_hash", "x"}, {"created_at", now}, {"updated_at", now}});
    insert_row(tx, "projects",
               {{"id", "p1"}, {"user_id", "u1"}, {"title", "T"}, {"created_at", now}, {"updated_at", now}});
  });
}

// A statement's refusal, or Other when it went through (and was rolled back).
StoreFailure::Kind refusal(Store& s, const std::string& sql, const std::vector<json>& params) {
  auto tx = s.begin(true);
  auto r = tx->try_exec(sql, params);
  // A refused statement gives its failure kind; one that ran gives Other, which no case expects,
  // so an accepted statement fails its check.
  if (auto* f = std::get_if<StoreFailure>(&r)) return f->kind;
  return StoreFailure::Other;
}

TEST(TwoStores, ConstraintViolationsComeBackAsTheSameValues) {
  Stores stores;
  const std::string now = "2026-12-15T10:00:00.000Z";
  struct Case {
    const char* what;
    std::string sql;
    std::vector<json> params;
    StoreFailure::Kind kind;
  };
  // The foreign-key case uses u2, who is never seeded; the NotNull case passes a JSON null for the
  // title; the last case uses a language other than the one the rows below store.
  const std::vector<Case> cases = {
      {"a second row with the same id",
       "INSERT INTO projects (id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
       {"p1", "u1", "Again", now, now},
       StoreFailure::Unique},
      {"a row under another owner's project",
       "INSERT INTO characters (id, user_id, project_id, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
       {"c1", "u2", "p1", "Anna", now, now},
       StoreFailure::ForeignKey},
      {"no title",
       "INSERT INTO projects (id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
       {"p2", "u1", nullptr, now, now},
       StoreFailure::NotNull},
      {"an empty title", "UPDATE projects SET title = ? WHERE id = ?", {"", "p1"}, StoreFailure::Check},
      {"a language neither of the two",
       "INSERT INTO scripts (id, user_id, project_id, version_number, language, created_at, updated_at) "
       "VALUES (?, ?, ?, ?, ?, ?, ?)",
       {"s1", "u1", "p1", 1, "de", now, now},
       StoreFailure::Check},
  };
  // Every store gets its own seed and the same cases, and each failed check names the store and
  // the case.
  for (auto& [name, store] : stores.all) {
    seed(*store);
    for (const auto& c : cases) EXPECT_EQ(refusal(*store, c.sql, c.params), c.kind) << name << ": " << c.what;
    // Nothing of the refused statements is kept.
    auto n = store->read([](Tx& tx) { return tx.query("SELECT COUNT(*) AS n FROM projects", {}); });
    // One row means only the seeded p1: neither the duplicate p1 nor p2 from the NotNull case was
    // kept.
    EXPECT_EQ(n.at(0)["n"], 1) << name;
  }
}

TEST(TwoStores, RowsReadBackAlikeWithAndWithoutColumnTypes) {
  Stores stores;
  std::vector<json> typed_rows, plain_rows;
  for (auto& [name, store] : stores.all) {
    seed(*store);
    store->write([&](Tx& tx) {
      // The content holds UTF-8 é, an em dash, double quotes and a newline, and created_at has
      // .120 milliseconds, so escaping and precision must survive both stores.
      insert_row(tx, "scripts",
                 {{"id", "s1"},
                  {"user_id", "u1"},
                  {"project_id", "p1"},
                  {"version_number", 1},
                  {"language", "en"},
                  {"content", "caf\xc3\xa9 \xe2\x80\x94 \"quoted\"\n"},
                  {"is_current", true},
                  {"created_at", "2026-12-15T10:00:00.120Z"},
                  {"updated_at", "2026-12-15T10:00:00.000Z"}});
      insert_row(tx, "scenes",
                 {{"id", "sc1"},
                  {"user_id", "u1"},
                  {"project_id", "p1"},
                  {"script_id", "s1"},
                  {"scene_number", 1},
                  {"start_seconds", 0.0},
                  {"end_seconds", 12.5},
                  {"created_at", "2026-12-15T10:00:00.000Z"},
                  {"updated_at", "2026-12-15T10:00:00.000Z"}});
      insert_row(tx, "shots",
                 {{"id", "sh1"},
                  {"user_id", "u1"},
                  {"scene_id", "sc1"},
                  {"shot_number", 1},
                  {"characters_visible", "[\"Anna\",\"Mike\"]"},
                  {"duration_seconds", 2.25},
                  {"created_at", "2026-12-15T10:00:00.000Z"},
                  {"updated_at", "2026-12-15T10:00:00.000Z"}});
    });
    // The selection includes `approved`, which the insert above never sets, so both stores must
    // also agree on how that column reads back.
    Query q;
    q.select = {"id", "content", "is_current", "approved", "version_number", "created_at"};
    q.star = false;
    // build_select returns a variant; std::get throws when it holds anything other than a Stmt,
    // which fails the test.
    auto script = std::get<Stmt>(build_select(*find_table("scripts"), q, "u1", store->dialect()));
    Query shots;
    shots.select = {"id", "characters_visible", "duration_seconds", "start_seconds"};
    shots.star = false;
    auto shot = std::get<Stmt>(build_select(*find_table("shots"), shots, "u1", store->dialect()));
    store->read([&](Tx& tx) {
      // Passing the statement's column types lets the store convert stored values back, for
      // example is_current to true and the characters_visible text to a JSON array.
      json rows = {tx.query(script.sql, script.params, &script.types).at(0),
                   tx.query(shot.sql, shot.params, &shot.types).at(0)};
      typed_rows.push_back(rows);
      // Without types the values come back as stored, so is_current is expected to read back as 1
      // below.
      json plain = tx.query("SELECT is_current, content, version_number FROM scripts", {}).at(0);
      // Checked below as dump() == "1", so each store must return this sum as the integer 1, not
      // 1.0 or the string "1".
      plain["total"] = tx.query("SELECT SUM(version_number) AS total FROM scripts", {}).at(0)["total"];
      plain_rows.push_back(plain);
      std::string text;
      // query_text writes the result as JSON text; parsed, it must equal exactly the single shot
      // row that query returned.
      tx.query_text(shot.sql, shot.params, &shot.types, text);
      EXPECT_EQ(json::parse(text), json::array({rows[1]})) << name;
      return 0;
    });
  }
  // These checks pin the SQLite rows; the loop below then holds PostgreSQL, when present, to the
  // same values.
  EXPECT_EQ(typed_rows[0][0]["is_current"], true);
  EXPECT_EQ(typed_rows[0][0]["created_at"], "2026-12-15T10:00:00.120Z");
  EXPECT_EQ(typed_rows[0][1]["characters_visible"], json::array({"Anna", "Mike"}));
  EXPECT_EQ(plain_rows[0]["is_current"], 1);  // without types, as stored
  EXPECT_EQ(plain_rows[0]["total"].dump(), "1");
  // Runs only when a PostgreSQL store was opened, since otherwise there is a single entry.
  for (std::size_t i = 1; i < typed_rows.size(); ++i) {
    EXPECT_EQ(typed_rows[i], typed_rows[0]) << stores.all[i].first;
    EXPECT_EQ(plain_rows[i], plain_rows[0]) << stores.all[i].first;
  }
}

// What PostgreSQL alone adds: its schema as the definitions say, applied once
// however often a process starts, and text it cannot hold refused, not cut.
TEST(PostgresStore, MigratedSchemaMatchesTheDefinitions) {
  const char* server = std::getenv("QUILLARY_TEST_POSTGRES");
  if (!server) GTEST_SKIP() << "no PostgreSQL server (QUILLARY_TEST_POSTGRES)";
  std::string url = fresh_database(server);
  auto steps = rendered_migrations(every_step(), Dialect::Postgres);
  auto store = open_postgres_store(url, steps, 2);
  // Opening the same database again with the same steps must not apply them twice:
  // schema_migrations keeps one row per step.
  auto again = open_postgres_store(url, steps, 2);  // a second process starting
  auto applied = again->read([](Tx& tx) { return tx.query("SELECT COUNT(*) AS n FROM schema_migrations", {}); });
  EXPECT_EQ(applied.at(0)["n"], static_cast<int64_t>(steps.size()));

  // The name information_schema reports in data_type for each column type of the definitions.
  const std::map<ColType, std::string> types = {
      {ColType::Text, "text"},    {ColType::Int, "bigint"}, {ColType::Real, "double precision"},
      {ColType::Bool, "boolean"}, {ColType::Json, "json"},  {ColType::Timestamp, "timestamp with time zone"}};
  for (const auto& t : schema_tables()) {
    auto cols = store->read([&](Tx& tx) {
      return tx.query(
          "SELECT column_name, data_type, is_nullable FROM information_schema.columns WHERE table_name = ? "
          "ORDER BY ordinal_position",
          {t.name});
    });
    // Count and order must match the definitions exactly; ordinal_position gives the order in
    // which columns were created.
    ASSERT_EQ(cols.size(), t.columns.size()) << t.name;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const auto& c = t.columns[i];
      EXPECT_EQ(cols[i]["column_name"], c.name) << t.name;
      EXPECT_EQ(cols[i]["data_type"], types.at(c.type)) << t.name << "." << c.name;
      // A primary-key column must be NOT NULL even when its definition does not set not_null.
      EXPECT_EQ(cols[i]["is_nullable"], c.not_null || c.primary_key ? "NO" : "YES") << t.name << "." << c.name;
    }
  }
  // Only partial indexes have WHERE in their definition; sorted by name, exactly these three must
  // exist.
  auto partial = store->read([](Tx& tx) {
    return tx.query("SELECT indexname FROM pg_indexes WHERE indexdef LIKE '%WHERE%' ORDER BY indexname", {});
  });
  EXPECT_EQ(json(partial),
            json::parse(R"([{"indexname":"frames_one_approved"},{"indexname":"project_styles_one_active"},)"
                        R"({"indexname":"scripts_one_current"}])"));

  seed(*store);
  auto tx = store->begin(true);
  // The length-taking constructor keeps all 12 bytes, including the NUL after "before", which a
  // PostgreSQL text value cannot hold, so the store must refuse it as BadValue rather than keep
  // only "before".
  auto cut = tx->try_exec("UPDATE projects SET logline = ? WHERE id = ?", {std::string("before\0after", 12), "p1"});
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(cut));
  EXPECT_EQ(std::get<StoreFailure>(cut).kind, StoreFailure::BadValue);
}

}  // namespace
