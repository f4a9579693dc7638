// The database schema, written once: every table with its columns, types,
// constraints, owners and indexes, which of them the client reaches through
// /rest/v1 and which columns it may write. The migration SQL is rendered
// from here and identifiers in generated SQL come only from here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

enum class ColType { Text, Int, Real, Bool, Json, Timestamp };

// The SQL flavour the schema is rendered for.
enum class Dialect { Sqlite, Postgres };

struct Reference {
  std::string table;
  std::string on_delete;  // "CASCADE", "SET NULL"
};

struct ColumnDef {
  std::string name;
  ColType type;
  bool client_writable;  // false: only the service writes it (id, user_id, created_at, ...)

  bool primary_key = false;
  bool not_null = false;
  bool unique = false;
  std::optional<std::string> default_text;
  std::optional<int64_t> default_number;  // also a boolean's default (0 or 1)
  std::string check;                      // a condition on the row, without CHECK ( )
  std::optional<Reference> references;    // to the table's id
  std::string added_in;                   // the migration that added it to an existing table

  // Builders, so the table list reads as a declaration.
  ColumnDef writable() const {
    auto c = *this;
    c.client_writable = true;
    return c;
  }
  ColumnDef key() const {
    auto c = *this;
    c.primary_key = true;
    return c;
  }
  ColumnDef required() const {
    auto c = *this;
    c.not_null = true;
    return c;
  }
  ColumnDef distinct() const {
    auto c = *this;
    c.unique = true;
    return c;
  }
  ColumnDef fallback(std::string v) const {
    auto c = *this;
    c.default_text = std::move(v);
    return c;
  }
  ColumnDef fallback(int64_t v) const {
    auto c = *this;
    c.default_number = v;
    return c;
  }
  ColumnDef checked(std::string cond) const {
    auto c = *this;
    c.check = std::move(cond);
    return c;
  }
  ColumnDef refs(std::string table, std::string on_delete) const {
    auto c = *this;
    c.references = Reference{std::move(table), std::move(on_delete)};
    return c;
  }
  ColumnDef since(std::string migration) const {
    auto c = *this;
    c.added_in = std::move(migration);
    return c;
  }
};

struct IndexDef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
  std::string where_true;  // a boolean column: the index covers only rows where it is true
  std::string added_in;    // the migration that added it to an existing table
};

// A row of an owned table points at a parent row of the same owner: the
// reference is (column, user_id) -> parent(id, user_id).
struct ParentDef {
  std::string column;
  std::string table;
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
  bool read_only;  // only the server functions write it

  bool exposed = true;                           // reachable through /rest/v1
  std::string migration;                         // the migration that creates it
  std::vector<ParentDef> parents;                // ownership chain, see ParentDef
  std::vector<std::vector<std::string>> unique;  // table-level unique keys
  std::vector<IndexDef> indexes;

  const ColumnDef* column(std::string_view n) const;
  bool has(std::string_view n) const { return column(n) != nullptr; }
};

// Every table of the database, in creation order.
const std::vector<TableDef>& schema_tables();
// Tables exposed over /rest/v1; nullptr for anything else.
const TableDef* find_table(std::string_view name);
const std::vector<TableDef>& exposed_tables();

// The column type as the dialect declares it. PostgreSQL text compares
// byte by byte, as SQLite's does, so both stores sort alike.
std::string sql_type(ColType t, Dialect d = Dialect::Sqlite);
// The column's DEFAULT expression; empty when it has none.
std::string sql_default(const ColumnDef& c, Dialect d = Dialect::Sqlite);

// Ordered, named schema steps. Each runs once per database, in order.
struct Migration {
  std::string name;
  std::string sql;
};
// Names of the steps in the order they run: the core backend's (auth,
// projects, account), then the server functions' (ledger, checkout).
const std::vector<std::string>& core_migration_names();
const std::vector<std::string>& function_migration_names();
// The core backend's steps, rendered for SQLite.
const std::vector<Migration>& core_migrations();
// The named steps, in the order given, rendered for `d`.
std::vector<Migration> rendered_migrations(const std::vector<std::string>& names, Dialect d);
// One named step rendered from the schema: the tables it creates, then the
// columns and indexes it adds to existing ones. Throws std::invalid_argument
// for a name the schema does not know.
Migration schema_migration(std::string_view name, Dialect d = Dialect::Sqlite);

}  // namespace qb
