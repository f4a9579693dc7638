// The tables the client reaches through /rest/v1: their columns, types and
// which columns the client may write. Identifiers in generated SQL come only
// from here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qb {

enum class ColType { Text, Int, Real, Bool, Json, Timestamp };

struct ColumnDef {
  std::string name;
  ColType type;
  bool client_writable;  // false: only the service writes it (id, user_id, created_at, ...)
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
  bool read_only;  // only the server functions write it

  const ColumnDef* column(std::string_view n) const;
  bool has(std::string_view n) const { return column(n) != nullptr; }
};

// Tables exposed over /rest/v1; nullptr for anything else.
const TableDef* find_table(std::string_view name);
const std::vector<TableDef>& exposed_tables();

// Ordered, named schema steps. Each runs once per database, in order.
struct Migration {
  std::string name;
  std::string sql;
};
const std::vector<Migration>& core_migrations();

}  // namespace qb
