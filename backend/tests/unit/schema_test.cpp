// The table definitions against what SQLite reports after the migrations
// ran: columns, types, NOT NULL, defaults, keys, indexes, references and
// checks. Databases made by the rendered steps, by the hand-written steps
// that came before them, and by a mix of both (an upgrade) must all be
// exactly what the definitions say.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "query.h"
#include "schema.h"
#include "schema_handwritten.h"
#include "script_versions.h"
#include "store.h"
#include "util.h"

using namespace qb;

namespace {

// Reduces a table's structure to comparable strings. Columns are keyed by name; the other three
// are multisets, so their order does not matter but a duplicate entry still counts.
struct Shape {
  std::map<std::string, std::string> columns;  // name -> "TYPE notnull default pk"
  // Each entry is the origin ("pk", "u" or "c"), then the index name for "c" only, then "unique"
  // or a space, an optional "partial ", and the columns joined in key order.
  std::multiset<std::string> indexes;
  // Each entry has the form "from columns -> table(to columns) on_delete", with multi-column keys
  // comma-joined on both sides.
  std::multiset<std::string> references;
  std::multiset<std::string> checks;
  bool operator==(const Shape&) const = default;
};

// Joins with a bare comma and keeps the given order, so {"user_id","status"} gives
// "user_id,status" and column order inside an index is compared too. An empty vector gives "".
std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
  return s;
}

// An empty dflt means no default. Text defaults arrive already quoted, so an empty text default
// still shows as ''. For example, ("TEXT", true, "'{}'", false) gives "TEXT notnull default '{}'".
std::string column_text(const std::string& type, bool not_null, const std::string& dflt, bool pk) {
  return type + (not_null ? " notnull" : "") + (dflt.empty() ? "" : " default " + dflt) + (pk ? " pk" : "");
}

// The conditions of every CHECK ( ... ) in a CREATE TABLE text.
std::multiset<std::string> checks_in(const std::string& sql) {
  std::multiset<std::string> out;
  // Only the exact spelling "CHECK (" with one space is found. The scan restarts one character
  // after each hit, so nested or repeated checks are each collected.
  for (auto at = sql.find("CHECK ("); at != std::string::npos; at = sql.find("CHECK (", at + 1)) {
    std::size_t open = at + 7, depth = 1, i = open;
    // Counts parentheses until the one matching the opening "(" is consumed. i then stands one
    // past it, so the substring of length i - open - 1 drops that closing ")". For example, "CHECK
    // (a IN ('x','y'))" yields "a IN ('x','y')".
    for (; i < sql.size() && depth; ++i) depth += sql[i] == '(' ? 1 : sql[i] == ')' ? -1 : 0;
    out.insert(sql.substr(open, i - open - 1));
  }
  return out;
}

// Builds the shape the definitions promise, phrased the way actual() phrases SQLite's report. Text
// defaults are wrapped in single quotes, as SQLite's dflt_value gives them back. A primary-key
// column expects a "pk" index, and a unique column or unique group expects a "u" one.
Shape expected(const TableDef& t) {
  Shape s;
  for (const auto& c : t.columns) {
    std::string dflt = c.default_text     ? "'" + *c.default_text + "'"
                       : c.default_number ? std::to_string(*c.default_number)
                                          : "";
    s.columns[c.name] = column_text(sql_type(c.type), c.not_null, dflt, c.primary_key);
    if (c.primary_key) s.indexes.insert("pk unique " + c.name);
    if (c.unique) s.indexes.insert("u unique " + c.name);
    // A single-column reference always points at the id column of the named table, carrying the
    // declared on_delete text.
    if (c.references) s.references.insert(c.name + " -> " + c.references->table + "(id) " + c.references->on_delete);
    if (!c.check.empty()) s.checks.insert(c.check);
  }
  for (const auto& u : t.unique) s.indexes.insert("u unique " + join(u));
  // Named indexes are the only ones compared by name. A non-empty where_true marks them partial,
  // since only the flag, not the condition, is read back.
  for (const auto& ix : t.indexes)
    s.indexes.insert("c " + ix.name + (ix.unique ? " unique " : " ") + (ix.where_true.empty() ? "" : "partial ") +
                     join(ix.columns));
  // A parent gives a two-column key. For example, a parent {column "project_id", table "projects"}
  // expects "project_id,user_id -> projects(id,user_id) CASCADE".
  for (const auto& p : t.parents) s.references.insert(p.column + ",user_id -> " + p.table + "(id,user_id) CASCADE");
  return s;
}

Shape actual(Tx& tx, const std::string& table) {
  Shape s;
  // notnull and pk come back as integers, and pk holds the column's position in the key, so any
  // non-zero value counts as part of it. A NULL dflt_value means no default.
  for (const auto& r : tx.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table}))
    s.columns[r["name"].get<std::string>()] =
        column_text(r["type"].get<std::string>(), r["notnull"] != 0,
                    r["dflt_value"].is_null() ? "" : r["dflt_value"].get<std::string>(), r["pk"] != 0);
  // Origins "c", "u" and "pk" are SQLite's markers for CREATE INDEX, UNIQUE constraints and
  // primary keys. Only "c" indexes get their name added, because the others carry generated names.
  for (const auto& r :
       tx.query("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?) ORDER BY name", {table})) {
    std::vector<std::string> cols;
    for (const auto& c : tx.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {r["name"]}))
      cols.push_back(c["name"].get<std::string>());
    std::string origin = r["origin"].get<std::string>();
    s.indexes.insert(origin + (origin == "c" ? " " + r["name"].get<std::string>() : "") +
                     (r["unique"] != 0 ? " unique " : " ") + (r["partial"] != 0 ? "partial " : "") + join(cols));
  }
  // Rows of one foreign key share an id and arrive in seq order, so grouping by id rebuilds each
  // multi-column key's column pairs in order. fk_text keeps the table and on_delete joined by '|'
  // and is split again below.
  std::map<int64_t, std::pair<std::vector<std::string>, std::vector<std::string>>> fks;
  std::map<int64_t, std::string> fk_text;
  for (const auto& r :
       tx.query("SELECT id, \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                {table})) {
    int64_t id = r["id"].get<int64_t>();
    fks[id].first.push_back(r["from"].get<std::string>());
    fks[id].second.push_back(r["to"].get<std::string>());
    fk_text[id] = r["table"].get<std::string>() + "|" + r["on_delete"].get<std::string>();
  }
  for (const auto& [id, cols] : fks) {
    auto bar = fk_text[id].find('|');
    s.references.insert(join(cols.first) + " -> " + fk_text[id].substr(0, bar) + "(" + join(cols.second) + ") " +
                        fk_text[id].substr(bar + 1));
  }
  // CHECK conditions are only available in the stored CREATE TABLE text. A table that does not
  // exist leaves checks empty, and its columns are empty too.
  auto sql = tx.query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
  if (!sql.empty()) s.checks = checks_in(sql[0]["sql"].get<std::string>());
  return s;
}

// Core steps come first, then one rendered step per function migration name, in the listed order.
std::vector<Migration> rendered() {
  std::vector<Migration> m = core_migrations();
  for (const auto& n : function_migration_names()) m.push_back(schema_migration(n));
  return m;
}

// Keeps the (name, sql) pairs in their given order, so resize() in a test keeps the earliest
// steps.
std::vector<Migration> handwritten() {
  std::vector<Migration> m;
  for (const auto& [name, sql] : handwritten_migrations()) m.push_back({name, sql});
  return m;
}

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh uuid per test means no test reopens a database left by another.
    dir_ = std::filesystem::temp_directory_path() / ("qb-schema-" + new_uuid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string db() const { return (dir_ / "db.sqlite").string(); }

  void expect_matches_source(Store& store) {
    store.read([&](Tx& tx) {
      std::set<std::string> tables;
      // The set of real tables excludes SQLite's internal tables and the migration bookkeeping. It
      // must then equal the declared set, so an extra or a missing table fails the test.
      for (const auto& r : tx.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                    "AND name <> 'schema_migrations'",
                                    {}))
        tables.insert(r["name"].get<std::string>());
      std::set<std::string> declared;
      for (const auto& t : schema_tables()) {
        declared.insert(t.name);
        Shape want = expected(t), got = actual(tx, t.name);
        // Each field is compared on its own and tagged with the table name, so a failure shows
        // which part of which table differs.
        EXPECT_EQ(got.columns, want.columns) << t.name;
        EXPECT_EQ(got.indexes, want.indexes) << t.name;
        EXPECT_EQ(got.references, want.references) << t.name;
        EXPECT_EQ(got.checks, want.checks) << t.name;
      }
      EXPECT_EQ(tables, declared);
      return 0;
    });
  }

  std::filesystem::path dir_;
};

TEST_F(SchemaTest, RenderedStepsBuildWhatTheDefinitionsSay) {
  auto store = open_sqlite_store(db(), rendered());
  expect_matches_source(*store);
}

TEST_F(SchemaTest, DatabasesMadeByTheHandwrittenStepsMatchTheDefinitions) {
  auto store = open_sqlite_store(db(), handwritten());
  expect_matches_source(*store);
}

TEST_F(SchemaTest, AnOlderDatabaseTakesTheRenderedStepsItLacks) {
  auto old = handwritten();
  // reset() closes the first store before the same file is reopened with the full rendered list.
  old.resize(3);  // as before the sign-in allowances and the server functions came
  open_sqlite_store(db(), old).reset();
  auto store = open_sqlite_store(db(), rendered());
  expect_matches_source(*store);
  auto applied = store->read([](Tx& tx) { return tx.query("SELECT name FROM schema_migrations ORDER BY name", {}); });
  // The count requires one recorded row per rendered step and no more. So the three older rows
  // must carry names the rendered list also uses.
  EXPECT_EQ(applied.size(), rendered().size());
}

TEST(Schema, StepNamesAndExposedTables) {
  EXPECT_THROW(schema_migration("9999_nothing"), std::invalid_argument);
  // The server functions' step adds a column and an index to its own tables.
  std::string step = schema_migration("0101_checkout_payments_holders").sql;
  EXPECT_NE(step.find("ALTER TABLE checkout_sessions ADD COLUMN provider TEXT NOT NULL DEFAULT 'quillary-test'"),
            std::string::npos)
      << step;
  EXPECT_NE(step.find("CREATE INDEX checkout_sessions_user_status ON checkout_sessions(user_id, status)"),
            std::string::npos)
      << step;
  // The ledger step must not mention holders at all; they belong to the later step.
  EXPECT_EQ(schema_migration("0100_functions_ledger").sql.find("holder"), std::string::npos);
  // Accounts, tokens, files and the ledger's books are not reachable over REST.
  for (const char* name : {"auth_users", "auth_refresh_tokens", "storage_objects", "credit_reservations",
                           "checkout_sessions", "payment_events", "schema_migrations"})
    EXPECT_EQ(find_table(name), nullptr) << name;
  ASSERT_NE(find_table("shots"), nullptr);
  EXPECT_FALSE(find_table("shots")->column("user_id")->client_writable);
  EXPECT_TRUE(find_table("subscriptions")->read_only);
}

TEST_F(SchemaTest, RowInsertsNameOnlyColumnsOfTheTable) {
  auto store = open_sqlite_store(db(), rendered());
  std::string now = now_iso();
  store->write([&](Tx& tx) {
    insert_row(
        tx, "auth_users",
        {{"id", "u1"}, {"email", "a@example.test"}, {"password_hash", "x"}, {"created_at", now}, {"updated_at", now}});
    // Both refusals throw before any write, and the earlier insert stays in the same transaction.
    EXPECT_THROW(insert_row(tx, "auth_users", {{"id", "u2"}, {"no_such_column", 1}}), std::invalid_argument);
    EXPECT_THROW(insert_row(tx, "no_such_table", {{"id", "u2"}}), std::invalid_argument);
    // Defaults the definitions declare fill what the row leaves out.
    EXPECT_EQ(tx.query("SELECT user_metadata FROM auth_users WHERE id = 'u1'", {}).at(0)["user_metadata"], "{}");
  });
}

// Each save is the next version of its kind and the only current one; a
// project of another user or an unknown language writes nothing.
TEST_F(SchemaTest, ScriptVersionsNumberAndReplaceTheCurrentOne) {
  auto store = open_sqlite_store(db(), rendered());
  std::string now = now_iso();
  store->write([&](Tx& tx) {
    for (const char* u : {"u1", "u2"})
      insert_row(tx, "auth_users",
                 {{"id", u},
                  {"email", std::string(u) + "@example.test"},
                  {"password_hash", "x"},
                  {"created_at", now},
                  {"updated_at", now}});
    insert_row(tx, "projects",
               {{"id", "p1"}, {"user_id", "u1"}, {"title", "T"}, {"created_at", now}, {"updated_at", now}});
  });
  // Each save runs in its own write transaction and commits only when a row document comes back. A
  // StoreFailure leaves the transaction uncommitted.
  auto save = [&](const std::string& user, const std::string& type, const std::string& language,
                  const std::string& content) {
    ScriptVersion v;
    v.user_id = user;
    v.project_id = "p1";
    v.script_type = type;
    v.language = language;
    v.title = "Title";
    v.content = content;
    auto tx = store->begin(true);
    auto saved = add_script_version(*tx, v);
    if (std::holds_alternative<json>(saved)) tx->commit();
    return saved;
  };
  // Numbers count per script type, not per language: the two screenplays get 1 and 2, and the
  // outline starts again at 1.
  json first = std::get<json>(save("u1", "screenplay", "ru", "one"));
  json second = std::get<json>(save("u1", "screenplay", "en", "two"));
  json outline = std::get<json>(save("u1", "outline", "ru", "three"));
  EXPECT_EQ(first["version_number"], 1);
  EXPECT_EQ(second["version_number"], 2);
  EXPECT_EQ(outline["version_number"], 1);
  EXPECT_EQ(second["is_current"], true);
  EXPECT_EQ(second["approved"], false);
  EXPECT_TRUE(second["logline"].is_null());
  // The returned document has one key per column of scripts, nulls included.
  EXPECT_EQ(second.size(), find_table("scripts")->columns.size());
  // Refused as values; the caller rolls back, so the current version stays.
  auto not_yours = save("u2", "screenplay", "ru", "not yours");
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(not_yours));
  EXPECT_EQ(std::get<StoreFailure>(not_yours).kind, StoreFailure::ForeignKey);
  auto bad_language = save("u1", "screenplay", "de", "bad language");
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(bad_language));
  EXPECT_EQ(std::get<StoreFailure>(bad_language).kind, StoreFailure::Check);
  auto rows = store->read([](Tx& tx) {
    // script_type DESC puts 'screenplay' before 'outline'. So rows 0 and 1 are screenplay versions
    // 1 and 2, and row 2 is the outline.
    return tx.query("SELECT content, is_current FROM scripts ORDER BY script_type DESC, version_number", {});
  });
  // Three rows show that neither refused save left a row behind.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["content"], "one");
  EXPECT_EQ(rows[0]["is_current"], 0);
  EXPECT_EQ(rows[1]["content"], "two");
  EXPECT_EQ(rows[1]["is_current"], 1);
  EXPECT_EQ(rows[2]["is_current"], 1);
}

}  // namespace
