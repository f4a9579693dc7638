// The query-string language of /rest/v1 and the SQL built from it. SQL text
// is assembled only from identifiers found in the table definition; every
// value travels as a bound parameter.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api_error.h"
#include "schema.h"
#include "store.h"

namespace qb {

enum class Op { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Is, In };

struct Filter {
  std::string column;
  Op op = Op::Eq;
  bool negate = false;
  std::string value;              // every operator but `in`
  std::vector<std::string> list;  // `in`
};

struct OrderTerm {
  std::string column;
  bool desc = false;
  int nulls = 0;  // 0 default, 1 first, 2 last
};

struct Query {
  bool star = true;
  std::vector<std::string> select;
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<int64_t> limit;
  std::optional<int64_t> offset;
  std::optional<std::vector<std::string>> columns;  // insert column list
  std::optional<std::string> on_conflict;
};

// Parses decoded query pairs (in order). Identifiers are not checked here.
Outcome<Query> parse_query(const std::vector<std::pair<std::string, std::string>>& params);

struct Stmt {
  std::string sql;
  std::vector<json> params;
  std::vector<ColType> types;  // of the result columns
};

// Checks the query against the table and converts filter values to the
// column types. `owner` restricts every statement to that user's rows.
Outcome<Stmt> build_select(const TableDef& t, const Query& q, const std::string& owner, Dialect d = Dialect::Sqlite);
Outcome<Stmt> build_count(const TableDef& t, const Query& q, const std::string& owner, Dialect d = Dialect::Sqlite);
// `rows` are objects already checked and converted by check_row; `keys` the
// column list they share.
Stmt build_insert(const TableDef& t, const std::vector<std::string>& keys, const std::vector<json>& rows,
                  const Query& q);
// One row written by the service: the keys of `row`, in order, name the
// columns; each must be one of the table's (std::invalid_argument otherwise).
// No RETURNING list.
Stmt build_row_insert(const TableDef& t, const json& row);
// Inserts `row` into the schema table `table` (exposed or not).
void insert_row(Tx& tx, std::string_view table, const json& row);
Outcome<Stmt> build_update(const TableDef& t, const Query& q, const json& set, const std::string& owner,
                           Dialect d = Dialect::Sqlite);
Outcome<Stmt> build_delete(const TableDef& t, const Query& q, const std::string& owner, Dialect d = Dialect::Sqlite);

// Converts one JSON value from a request body to the column's type.
Outcome<json> convert_body_value(const TableDef& t, const ColumnDef& c, const json& v);

std::string quote_ident(const std::string& name);

}  // namespace qb
