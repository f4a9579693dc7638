/*
 * Parses the PostgREST-style query string of /rest/v1 into a Query and turns a Query into
 * parameterised SQL for one table. parse_query checks only syntax. The build_* functions then
 * resolve filter, select and order names through the TableDef, so a name the table lacks ends as a
 * 42703 error instead of SQL text. They also convert filter texts to the column's type with
 * filter_value. where_clause puts the owner's user_id test in front of every filter, so each
 * SELECT, COUNT, UPDATE and DELETE built here is limited to the owner's rows. convert_body_value
 * does the same type work for JSON request bodies, while insert_row writes service rows without
 * those checks.
 */
#include "query.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "util.h"

namespace qb {

// Declared ahead because where_clause, defined above it, uses it to turn a like pattern into a
// SQLite GLOB.
std::string v_glob(const std::string& v);

namespace {

ApiError parse_error(const std::string& what, const std::string& text, const std::string& details) {
  return {400, "PGRST100", "\"failed to parse " + what + " (" + text + ")\" (line 1, column 1)", details, nullptr};
}

// Text that no database column can hold: a NUL byte, or bytes that are not
// UTF-8. Refused alike whichever store serves the request.
bool storable_text(const std::string& v) { return v.find('\0') == std::string::npos && sanitize_utf8(v) == v; }

// A NUL inside a document's texts or keys (depth is bounded by the parse).
bool holds_nul(const json& v) {
  if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (v.is_array())
    for (const auto& x : v)
      if (holds_nul(x)) return true;
  // Keys are checked as well as values, since a Json column stores the whole dumped document, keys
  // included, as text.
  if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it.key().find('\0') != std::string::npos || holds_nul(it.value())) return true;
  return false;
}

// Used for filter values, Text body values and Json bodies alike, so both kinds of unstorable text
// get the same 22021 answer.
ApiError unstorable_text() { return {400, "22021", "invalid byte sequence for encoding \"UTF8\"", nullptr, nullptr}; }

// The message names table and column in PostgreSQL's form, and the same error serves filters,
// select items and order terms.
ApiError unknown_column(const TableDef& t, const std::string& col) {
  return {400, "42703", "column " + t.name + "." + col + " does not exist", nullptr, nullptr};
}

// Splits at top-level commas, honouring double quotes; strips blanks outside quotes.
std::optional<std::vector<std::string>> split_list(const std::string& s, bool strip_spaces) {
  std::vector<std::string> out;
  std::string cur;
  bool in_q = false, quoted = false;
  // Inside quotes a backslash takes the next character literally and the quotes themselves are
  // dropped, so `a, "b,c"` with stripping gives [a, b,c]. An empty input yields one empty item and
  // a trailing comma a trailing empty item, which callers such as select then reject.
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_q) {
      if (c == '\\' && i + 1 < s.size()) {
        // The escaped character is kept as is, even a quote or backslash; a lone backslash at the
        // very end falls to the plain branch and is kept.
        cur += s[++i];
      } else if (c == '"') {
        in_q = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      in_q = true;
      quoted = true;
    } else if (c == ',') {
      out.push_back(cur);
      cur.clear();
      quoted = false;
    } else if (strip_spaces && std::isspace(static_cast<unsigned char>(c))) {
      continue;
    } else {
      cur += c;
    }
  }
  // An unclosed quote makes the whole list invalid rather than taking the rest as one name.
  if (in_q) return std::nullopt;
  (void)quoted;
  out.push_back(cur);
  return out;
}

// Reads an `in` operand such as (1,"a,b",c). The parentheses are required, quoted items may hold
// commas and backslash escapes, and unquoted items keep their spaces. () gives an empty list, and
// a trailing comma adds an empty item, so (a,) gives [a, ""].
std::optional<std::vector<std::string>> parse_in_list(const std::string& v) {
  if (v.size() < 2 || v.front() != '(' || v.back() != ')') return std::nullopt;
  std::string body = v.substr(1, v.size() - 2);
  std::vector<std::string> out;
  if (body.empty()) return out;
  std::size_t i = 0;
  for (;;) {
    std::string item;
    if (i < body.size() && body[i] == '"') {
      ++i;
      bool closed = false;
      while (i < body.size()) {
        char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
          item += body[i + 1];
          i += 2;
        } else if (c == '"') {
          ++i;
          closed = true;
          break;
        } else {
          item += c;
          ++i;
        }
      }
      if (!closed) return std::nullopt;
      // After a closing quote only a comma or the end may follow, so ("a"b) is refused.
      if (i < body.size() && body[i] != ',') return std::nullopt;
    } else {
      while (i < body.size() && body[i] != ',') item += body[i++];
    }
    out.push_back(item);
    if (i >= body.size()) break;
    ++i;  // the comma
    // A comma at the very end stands for one more, empty item.
    if (i == body.size()) {
      out.emplace_back();
      break;
    }
  }
  return out;
}

// Matches the operator word exactly and case-sensitively by linear scan, so EQ or an unlisted word
// gives nullopt.
std::optional<Op> op_from(const std::string& s) {
  static const std::pair<const char*, Op> ops[] = {
      {"eq", Op::Eq},   {"neq", Op::Neq},   {"gt", Op::Gt},       {"gte", Op::Gte}, {"lt", Op::Lt},
      {"lte", Op::Lte}, {"like", Op::Like}, {"ilike", Op::Ilike}, {"is", Op::Is},   {"in", Op::In}};
  for (auto& [n, o] : ops)
    if (s == n) return o;
  return std::nullopt;
}

// Accepts only ASCII digits, with no sign or blanks. The 18-digit cap keeps the result below
// 10^18, well inside int64_t, so the accumulation cannot overflow. "007" gives 7, while "" and
// "1e3" fail.
bool parse_nonneg(const std::string& s, int64_t& out) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Wraps a name in double quotes and doubles each inner quote, so a"b becomes "a""b". The table and
// column names written into SQL by this file go through it.
std::string quote_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Walks the pairs in order. select, order, limit, offset, columns and on_conflict overwrite any
// earlier value of the same key, and the logic-tree keys are refused. Every other key adds a
// filter on a column of that name, so a=gt.1&a=lt.5 gives two ANDed filters. Parsing stops at the
// first bad pair.
Outcome<Query> parse_query(const std::vector<std::pair<std::string, std::string>>& params) {
  Query q;
  for (const auto& [key, value] : params) {
    if (key == "select") {
      auto items = split_list(value, true);
      if (!items) return parse_error("select parameter", value, "unterminated quoted name");
      // A lone * restores the whole-row default; any other list replaces the earlier select and
      // turns star off.
      if (items->size() == 1 && (*items)[0] == "*") {
        q.star = true;
        q.select.clear();
        continue;
      }
      q.star = false;
      q.select.clear();
      for (const auto& it : *items) {
        // An empty item or one holding any of :()->!* is refused, so only bare names reach the
        // select list. Whether a name exists is checked later by returning_list.
        if (it.empty() || it.find_first_of(":()->!*") != std::string::npos)
          return parse_error("select parameter", value, "unsupported select item \"" + it + "\"");
        q.select.push_back(it);
      }
    } else if (key == "order") {
      auto items = split_list(value, true);
      if (!items) return parse_error("order", value, "unterminated quoted name");
      q.order.clear();
      for (const auto& it : *items) {
        std::vector<std::string> parts;
        std::size_t s = 0;
        // Splits the term at every dot, so name.desc.nullslast gives [name, desc, nullslast]; a
        // term of more than three parts is refused just below.
        for (;;) {
          auto d = it.find('.', s);
          parts.push_back(it.substr(s, d == std::string::npos ? std::string::npos : d - s));
          if (d == std::string::npos) break;
          s = d + 1;
        }
        OrderTerm o;
        o.column = parts[0];
        if (o.column.empty() || parts.size() > 3) return parse_error("order", value, "bad order term \"" + it + "\"");
        for (std::size_t i = 1; i < parts.size(); ++i) {
          const auto& p = parts[i];
          // A direction word is allowed only straight after the column, while a nulls word may
          // come second or third. name.nullsfirst is valid; name.nullsfirst.desc is not.
          if (p == "asc" && i == 1)
            o.desc = false;
          else if (p == "desc" && i == 1)
            o.desc = true;
          else if (p == "nullsfirst")
            o.nulls = 1;
          else if (p == "nullslast")
            o.nulls = 2;
          else
            return parse_error("order", value, "unexpected \"" + p + "\" in order term");
        }
        q.order.push_back(o);
      }
    } else if (key == "limit" || key == "offset") {
      int64_t n;
      // limit and offset share the digits-only rule, so -1 or 1.5 is refused, while 0 is kept and
      // later gives LIMIT 0.
      if (!parse_nonneg(value, n)) return parse_error(key, value, "expecting a non-negative whole number");
      (key == "limit" ? q.limit : q.offset) = n;
    } else if (key == "columns") {
      auto items = split_list(value, true);
      if (!items) return parse_error("columns", value, "unterminated quoted name");
      q.columns = *items;
    } else if (key == "on_conflict") {
      // Stored as given; the REST writer refuses the request when it is present.
      q.on_conflict = value;
    } else if (key == "and" || key == "or" || key == "not.and" || key == "not.or") {
      return parse_error("logic tree", value, "logic trees are not supported");
    } else {
      Filter f;
      f.column = key;
      std::string rest = value;
      // A leading not. negates the whole condition. The operator runs up to the next dot and the
      // value is everything after it, so name=not.eq.a.b compares with "a.b".
      if (rest.rfind("not.", 0) == 0) {
        f.negate = true;
        rest = rest.substr(4);
      }
      auto dot = rest.find('.');
      if (dot == std::string::npos) return parse_error("filter", value, "expecting operator.value");
      auto op = op_from(rest.substr(0, dot));
      if (!op) return parse_error("filter", value, "unknown operator \"" + rest.substr(0, dot) + "\"");
      f.op = *op;
      std::string v = rest.substr(dot + 1);
      // Checked before any operator-specific parsing, so a NUL byte or bad UTF-8 anywhere in the
      // value gives 22021 even for in and is.
      if (!storable_text(v)) return unstorable_text();
      if (f.op == Op::In) {
        auto list = parse_in_list(v);
        if (!list) return parse_error("filter", value, "expecting a list (a,b,c)");
        f.list = *list;
      } else if (f.op == Op::Is) {
        // The four words are accepted in any case and stored lowercased, so where_clause compares
        // only lowercase.
        std::string l = to_lower(v);
        if (l != "null" && l != "true" && l != "false" && l != "unknown")
          return parse_error("filter", value, "expecting null, true, false or unknown");
        f.value = l;
      } else {
        f.value = v;
      }
      q.filters.push_back(std::move(f));
    }
  }
  return q;
}

namespace {

// Turns a filter's text into a value of the column's type.
Outcome<json> filter_value(const TableDef& t, const ColumnDef& c, const std::string& v) {
  // Every failure names the PostgreSQL type and echoes the text, as in invalid input syntax for
  // type bigint: "1.5".
  auto bad = [&](const char* type) {
    return ApiError{400, "22P02", std::string("invalid input syntax for type ") + type + ": \"" + v + "\"", nullptr,
                    nullptr};
  };
  switch (c.type) {
    case ColType::Text: return json(v);
    case ColType::Int: {
      std::string s = v;
      // An optional single leading minus is followed by digits only. "-12" gives -12, while "+12",
      // "-" and "--1" are refused.
      bool neg = !s.empty() && s[0] == '-';
      int64_t n;
      if (!parse_nonneg(neg ? s.substr(1) : s, n)) return bad("bigint");
      return json(neg ? -n : n);
    }
    case ColType::Real: {
      try {
        std::size_t used = 0;
        // stod skips leading blanks, may stop early and throws on no number or out-of-range input.
        // Requiring the whole text consumed and a finite result refuses "1.5x", "inf", "nan" and
        // "1e999".
        double d = std::stod(v, &used);
        if (used != v.size() || !std::isfinite(d)) return bad("double precision");
        return json(d);
      } catch (...) {
        return bad("double precision");
      }
    }
    case ColType::Bool: {
      std::string l = to_lower(v);
      // The spellings are matched after lowering case, so "TRUE" or "Yes" count; anything else, an
      // empty text included, is refused.
      if (l == "true" || l == "t" || l == "1" || l == "yes" || l == "on") return json(true);
      if (l == "false" || l == "f" || l == "0" || l == "no" || l == "off") return json(false);
      return bad("boolean");
    }
    case ColType::Timestamp: {
      auto ms = parse_iso_ms(v);
      if (!ms)
        return ApiError{400, "22007", "invalid input syntax for type timestamp with time zone: \"" + v + "\"", nullptr,
                        nullptr};
      // The parsed instant is written back through iso_from_ms, so the bound value has that
      // function's form whatever ISO form the client sent.
      return json(iso_from_ms(*ms));
    }
    case ColType::Json:
      // A Json column cannot be compared with a filter value; the error takes the form of
      // PostgreSQL's missing jsonb operator.
      return ApiError{400, "42883", "operator does not exist: jsonb = unknown (column " + t.name + "." + c.name + ")",
                      nullptr, "No operator matches the given name and argument types."};
  }
  return bad("unknown");
}

// Turns each * into % for SQL LIKE. % and _ keep their LIKE meaning, and with the ESCAPE clause
// where_clause adds, a backslash escapes the next character.
std::string like_pattern(const std::string& v) {
  std::string out = v;
  for (auto& ch : out)
    if (ch == '*') ch = '%';
  return out;
}

// Appends "WHERE user_id = ? AND <filters>" to sql.
std::optional<ApiError> where_clause(const TableDef& t, const Query& q, const std::string& owner, Dialect d,
                                     std::string& sql, std::vector<json>& params) {
  // The owner test comes first and every filter is ANDed to it, so no filter, negated or not, can
  // reach rows outside it.
  sql += " WHERE \"user_id\" = ?";
  params.push_back(owner);
  for (const auto& f : q.filters) {
    const ColumnDef* c = t.column(f.column);
    if (!c) return unknown_column(t, f.column);
    std::string col = quote_ident(c->name);
    std::string cond;
    switch (f.op) {
      // is.null and is.unknown both become IS NULL; is.true and is.false need a Bool column and
      // compare with TRUE or FALSE.
      case Op::Is:
        if (f.value == "null" || f.value == "unknown")
          cond = col + " IS NULL";
        else if (c->type != ColType::Bool)
          return ApiError{400, "42804", "argument of IS TRUE must be type boolean, not " + t.name + "." + c->name,
                          nullptr, nullptr};
        else
          cond = col + (f.value == "true" ? " = TRUE" : " = FALSE");
        break;
      case Op::In: {
        // An empty in list matches no row, written as a constant false test instead of an empty IN
        // ().
        if (f.list.empty()) {
          cond = "1 = 0";
          break;
        }
        cond = col + " IN (";
        for (std::size_t i = 0; i < f.list.size(); ++i) {
          // Each list item is converted to the column type on its own, so one bad item fails the
          // whole filter.
          auto v = filter_value(t, *c, f.list[i]);
          if (auto* e = std::get_if<ApiError>(&v)) return *e;
          params.push_back(std::get<json>(v));
          cond += i ? ", ?" : "?";
        }
        cond += ")";
        break;
      }
      case Op::Like:
      case Op::Ilike:
        if (c->type != ColType::Text)
          return ApiError{400, "42883", "operator does not exist: " + t.name + "." + c->name + " ~~ unknown", nullptr,
                          nullptr};
        // SQLite's LIKE ignores ASCII case and its GLOB does not;
        // PostgreSQL has LIKE and ILIKE.
        if (d == Dialect::Sqlite && f.op == Op::Like) {
          cond = col + " GLOB ?";
          params.push_back(v_glob(f.value));
        } else {
          // Reached for Ilike on both dialects and for Like on PostgreSQL. Only PostgreSQL gets
          // ILIKE, since SQLite's plain LIKE already ignores ASCII case.
          bool fold = f.op == Op::Ilike && d == Dialect::Postgres;
          cond = col + (fold ? " ILIKE" : " LIKE") + " ? ESCAPE '\\'";
          params.push_back(like_pattern(f.value));
        }
        break;
      default: {
        auto v = filter_value(t, *c, f.value);
        if (auto* e = std::get_if<ApiError>(&v)) return *e;
        // Indexed by the Op value. This holds because Eq to Lte are the first six enumerators in
        // this order and the other four are handled above.
        static const char* sym[] = {"=", "<>", ">", ">=", "<", "<="};
        cond = col + " " + sym[static_cast<int>(f.op)] + " ?";
        params.push_back(std::get<json>(v));
      }
    }
    // negate wraps the single condition, so not.in.(1,2) gives AND NOT ("col" IN (?, ?)). For
    // comparison operators, a row whose column is NULL fails both the test and its negation.
    sql += f.negate ? " AND NOT (" + cond + ")" : " AND " + cond;
  }
  return std::nullopt;
}

}  // namespace

// A PostgREST `like` pattern ('*' or '%' any run, '_' one char) as a GLOB.
std::string v_glob(const std::string& v) {
  // Traced: "a_b*[x]?" gives "a?b*[[]x][?]". [ and ? are bracketed so they match themselves, while
  // ] and other characters pass through. A backslash has no escape role here, unlike in the LIKE
  // branch.
  std::string out;
  for (char ch : v) {
    if (ch == '*' || ch == '%')
      out += '*';
    else if (ch == '_')
      out += '?';
    else if (ch == '[' || ch == '?')
      out += std::string("[") + ch + "]";
    else
      out += ch;
  }
  return out;
}

namespace {

// The result column list: for `*`, the table's columns in order.
Outcome<std::pair<std::string, std::vector<ColType>>> returning_list(const TableDef& t, const Query& q) {
  // cols is the comma-joined quoted names for the SQL, and types holds the matching ColType at
  // each position; callers hand it to the store with the statement.
  std::string cols;
  std::vector<ColType> types;
  auto add = [&](const ColumnDef& c) {
    if (!cols.empty()) cols += ", ";
    cols += quote_ident(c.name);
    types.push_back(c.type);
  };
  // An empty select counts as * too, though parse_query leaves it empty only with star set.
  if (q.star || q.select.empty()) {
    for (const auto& c : t.columns) add(c);
  } else {
    std::set<std::string> seen;
    for (const auto& s : q.select) {
      const ColumnDef* c = t.column(s);
      if (!c) return unknown_column(t, s);
      // A repeated name is kept once, at its first position, so select=b,a,b gives "b", "a". An
      // unknown name fails even before the duplicate check.
      if (!seen.insert(s).second) continue;
      add(*c);
    }
  }
  return std::make_pair(cols, types);
}

std::optional<ApiError> order_clause(const TableDef& t, const Query& q, std::string& sql) {
  for (std::size_t i = 0; i < q.order.size(); ++i) {
    const auto& o = q.order[i];
    const ColumnDef* c = t.column(o.column);
    if (!c) return unknown_column(t, o.column);
    sql += i ? ", " : " ORDER BY ";
    sql += quote_ident(c->name) + (o.desc ? " DESC" : " ASC");
    // Postgres defaults: nulls sort as the largest value.
    int nulls = o.nulls ? o.nulls : (o.desc ? 1 : 2);
    sql += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
  }
  return std::nullopt;
}

}  // namespace

// Assembles SELECT, WHERE, ORDER BY and LIMIT/OFFSET in that order, so params line up with the
// placeholders: owner, filter values, then limit and offset. The first failing part's error is
// returned and the rest is not built.
Outcome<Stmt> build_select(const TableDef& t, const Query& q, const std::string& owner, Dialect d) {
  Stmt st;
  auto ret = returning_list(t, q);
  if (auto* e = std::get_if<ApiError>(&ret)) return *e;
  auto& [cols, types] = std::get<0>(ret);
  st.sql = "SELECT " + cols + " FROM " + quote_ident(t.name);
  st.types = types;
  if (auto e = where_clause(t, q, owner, d, st.sql, st.params)) return *e;
  if (auto e = order_clause(t, q, st.sql)) return *e;
  if (q.limit || q.offset) {
    st.sql += " LIMIT ?";
    // An offset alone needs a limit before it in SQLite; none is negative
    // in PostgreSQL.
    st.params.push_back(q.limit ? *q.limit : std::numeric_limits<int64_t>::max());
    if (q.offset) {
      st.sql += " OFFSET ?";
      st.params.push_back(*q.offset);
    }
  }
  return st;
}

// Uses only the table, owner and filters of q. Select, order, limit and offset are ignored, so the
// count covers every matching row, not only the returned page. Its single column n is typed Int.
Outcome<Stmt> build_count(const TableDef& t, const Query& q, const std::string& owner, Dialect d) {
  Stmt st;
  st.sql = "SELECT COUNT(*) AS n FROM " + quote_ident(t.name);
  if (auto e = where_clause(t, q, owner, d, st.sql, st.params)) return *e;
  st.types = {ColType::Int};
  return st;
}

// Writes one placeholder per key per row and binds the values row by row, rows.size() times
// keys.size() in all. Every row must hold every key, because json::at throws otherwise. Each key
// is expected to be a column of t, as t.column's result is used directly. The RETURNING list
// follows q's select.
Stmt build_insert(const TableDef& t, const std::vector<std::string>& keys, const std::vector<json>& rows,
                  const Query& q) {
  Stmt st;
  st.sql = "INSERT INTO " + quote_ident(t.name) + " (";
  for (std::size_t i = 0; i < keys.size(); ++i) st.sql += (i ? ", " : "") + quote_ident(t.column(keys[i])->name);
  st.sql += ") VALUES ";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    st.sql += r ? ", (" : "(";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      st.sql += i ? ", ?" : "?";
      st.params.push_back(rows[r].at(keys[i]));
    }
    st.sql += ")";
  }
  auto ret = returning_list(t, q);
  auto& [cols, types] = std::get<0>(ret);  // checked by the caller
  st.sql += " RETURNING " + cols;
  st.types = types;
  return st;
}

Stmt build_row_insert(const TableDef& t, const json& row) {
  // A non-object or empty row throws std::invalid_argument instead of returning an ApiError.
  // Values are bound as given, without convert_body_value.
  if (!row.is_object() || row.empty())
    throw std::invalid_argument("a row for " + t.name + " must be a non-empty object");
  Stmt st;
  std::string cols, marks;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const ColumnDef* c = t.column(it.key());
    if (!c) throw std::invalid_argument("no column " + it.key() + " in " + t.name);
    cols += (cols.empty() ? "" : ", ") + quote_ident(c->name);
    marks += marks.empty() ? "?" : ", ?";
    st.params.push_back(it.value());
  }
  st.sql = "INSERT INTO " + quote_ident(t.name) + " (" + cols + ") VALUES (" + marks + ")";
  return st;
}

// Finds the table by name among schema_tables() with a linear scan, then executes the statement in
// the caller's transaction without committing it.
void insert_row(Tx& tx, std::string_view table, const json& row) {
  for (const auto& t : schema_tables())
    if (t.name == table) {
      Stmt st = build_row_insert(t, row);
      tx.exec(st.sql, st.params);
      return;
    }
  throw std::invalid_argument("no table " + std::string(table) + " in the schema");
}

// The SET values are bound before the WHERE values, matching their placeholders: new values, then
// owner, then filter values. set should hold at least one key; the REST handler builds a SELECT
// instead when it is empty. Keys are resolved as columns; values are bound as given, already
// converted by the caller.
Outcome<Stmt> build_update(const TableDef& t, const Query& q, const json& set, const std::string& owner, Dialect d) {
  Stmt st;
  auto ret = returning_list(t, q);
  if (auto* e = std::get_if<ApiError>(&ret)) return *e;
  st.sql = "UPDATE " + quote_ident(t.name) + " SET ";
  bool first = true;
  for (auto it = set.begin(); it != set.end(); ++it) {
    const ColumnDef* c = t.column(it.key());
    if (!c) return unknown_column(t, it.key());
    st.sql += (first ? "" : ", ") + quote_ident(c->name) + " = ?";
    st.params.push_back(it.value());
    first = false;
  }
  if (auto e = where_clause(t, q, owner, d, st.sql, st.params)) return *e;
  auto& [cols, types] = std::get<0>(ret);
  st.sql += " RETURNING " + cols;
  st.types = types;
  return st;
}

// Removed rows come back through RETURNING in the select's shape, so the handler can answer with
// what was deleted.
Outcome<Stmt> build_delete(const TableDef& t, const Query& q, const std::string& owner, Dialect d) {
  Stmt st;
  auto ret = returning_list(t, q);
  if (auto* e = std::get_if<ApiError>(&ret)) return *e;
  st.sql = "DELETE FROM " + quote_ident(t.name);
  if (auto e = where_clause(t, q, owner, d, st.sql, st.params)) return *e;
  auto& [cols, types] = std::get<0>(ret);
  st.sql += " RETURNING " + cols;
  st.types = types;
  return st;
}

Outcome<json> convert_body_value(const TableDef& t, const ColumnDef& c, const json& v) {
  // null is accepted for every column type here; whether the column allows it is left to the
  // database.
  if (v.is_null()) return json(nullptr);
  auto bad = [&](const char* type) {
    return ApiError{400, "22P02", std::string("invalid input syntax for type ") + type + ": " + v.dump(), nullptr,
                    nullptr};
  };
  switch (c.type) {
    case ColType::Text:
      // Numbers and booleans are stored as their JSON text, so 42 becomes "42" and true becomes
      // "true".
      if (v.is_string()) return storable_text(v.get_ref<const std::string&>()) ? Outcome<json>(v) : unstorable_text();
      if (v.is_number() || v.is_boolean()) return json(v.dump());
      return bad("text");
    case ColType::Int:
      if (v.is_number_integer() || v.is_number_unsigned()) return json(v.get<int64_t>());
      if (v.is_number_float()) {
        double d = v.get<double>();
        // A float counts as an integer only if it is whole and below 9e15 in size, inside the
        // range a double holds exactly. 3.0 gives 3, while 3.5 and 1e16 are refused.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return json(static_cast<int64_t>(d));
        return bad("integer");
      }
      // Strings go through the filter parser, so "12" is accepted for an Int column just as in a
      // query value.
      if (v.is_string()) return filter_value(t, c, v.get<std::string>());
      return bad("integer");
    case ColType::Real:
      if (v.is_number()) return json(v.get<double>());
      if (v.is_string()) return filter_value(t, c, v.get<std::string>());
      return bad("double precision");
    case ColType::Bool:
      // A JSON boolean is kept and strings take the filter spellings such as "t" or "off", but
      // numbers such as 1 are refused.
      if (v.is_boolean()) return v;
      if (v.is_string()) return filter_value(t, c, v.get<std::string>());
      return bad("boolean");
    case ColType::Timestamp:
      // Only strings are accepted, normalised like filter timestamps.
      if (v.is_string()) return filter_value(t, c, v.get<std::string>());
      return bad("timestamp with time zone");
    case ColType::Json:
      if (holds_nul(v)) return unstorable_text();
      // Any value, null already excepted, is stored as its dump text, so {"a":1} becomes that
      // string.
      return json(v.dump());
  }
  return bad("unknown");
}

}  // namespace qb
