/*
 * Serves the /rest/v1 routes. Rest::handle rejects expired or invalid tokens, sends
 * rpc/save_script_version to its own handler, resolves the table, and passes GET or HEAD to read
 * and POST, PATCH or DELETE to write. read and write parse the query with parse_query and build
 * statements with the builders of query.h, passing the caller's user_id as owner so each statement
 * reaches only that user's rows. write runs all its statements in one write transaction that
 * commits only after every statement and the single-object check succeeded. Errors travel as
 * ApiError values and leave through send_error as a JSON body with their status.
 */
#include "rest.h"

#include <set>

#include "http_util.h"
#include "query.h"
#include "script_versions.h"
#include "util.h"

namespace qb {
namespace {

// Writes e.status and the JSON error object from e.body().
void send_error(httplib::Response& res, const ApiError& e) { send_json(res, e.status, e.body()); }

// Maps a store refusal to PostgreSQL-style codes. Unique and foreign-key clashes give 409,
// not-null, check and bad values give 400, and any other kind gives 500. The failure's own table
// name is preferred over the request's when it has one.
ApiError store_error(const StoreFailure& e, const std::string& table) {
  std::string t = e.table.empty() ? table : e.table;
  switch (e.kind) {
    case StoreFailure::Unique:
      return {409, "23505", "duplicate key value violates unique constraint", "Key already exists in " + t + ".",
              nullptr};
    case StoreFailure::ForeignKey:
      return {409, "23503", "insert or update on table \"" + t + "\" violates foreign key constraint",
              "The referenced row does not exist or does not belong to you.", nullptr};
    case StoreFailure::NotNull:
      return {400, "23502",
              "null value in column \"" + e.column + "\" of relation \"" + t + "\" violates not-null constraint",
              nullptr, nullptr};
    case StoreFailure::Check:
      return {400, "23514", "new row for relation \"" + t + "\" violates check constraint", nullptr, nullptr};
    case StoreFailure::BadValue: return {400, "22P02", "invalid input value: " + e.message, nullptr, nullptr};
    default: return {500, "XX000", "internal error", nullptr, nullptr};
  }
}

// What the Prefer headers asked for. count and upsert record only that a count= or resolution=
// token appeared, whatever its value.
struct Prefer {
  bool representation = false;
  bool count = false;
  bool upsert = false;
};

// Reads every Prefer header, matched by name in any case, splits it at commas and trims each
// token, so "return=representation, count=exact" sets representation and count. The loop runs
// while s <= size so the last token is read; an empty value yields one empty token that matches
// nothing.
Prefer parse_prefer(const httplib::Request& req) {
  Prefer p;
  for (const auto& [k, v] : req.headers) {
    if (to_lower(k) != "prefer") continue;
    std::size_t s = 0;
    while (s <= v.size()) {
      auto e = v.find(',', s);
      if (e == std::string::npos) e = v.size();
      std::string tok = trim(v.substr(s, e - s));
      if (tok == "return=representation")
        p.representation = true;
      else if (tok.rfind("count=", 0) == 0)
        p.count = true;
      else if (tok.rfind("resolution=", 0) == 0)
        p.upsert = true;
      s = e + 1;
    }
  }
  return p;
}

// A substring test on Accept, so the object type also counts when it sits inside a longer list of
// types.
bool wants_single(const httplib::Request& req) {
  return req.get_header_value("Accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

// Answers 406 with the row count n, used whenever a single object was asked for and n is not 1.
ApiError not_single(std::size_t n) {
  return {406, "PGRST116", "Cannot coerce the result to a single JSON object",
          "The result contains " + std::to_string(n) + " rows", nullptr};
}

ApiError denied(const TableDef& t) { return {403, "42501", "permission denied for table " + t.name, nullptr, nullptr}; }

// Hands the text after the first ? of the raw target to parse_query_string; a target without ? has
// no parameters.
std::vector<std::pair<std::string, std::string>> query_pairs(const httplib::Request& req) {
  auto q = req.target.find('?');
  if (q == std::string::npos) return {};
  return parse_query_string(std::string_view(req.target).substr(q + 1));
}

// Checks one body object against the table: known, client-writable columns
// only (user_id may be given when it is the caller's), converted to the column
// types.
Outcome<json> check_row(const TableDef& t, const json& row, const Caller& c,
                        const std::optional<std::vector<std::string>>& only) {
  // A non-object item, such as a number inside a POST array, is refused as a whole.
  if (!row.is_object()) return ApiError{400, "PGRST102", "All object keys must match", nullptr, nullptr};
  json out = json::object();
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& k = it.key();
    // With a columns list, keys outside it are dropped before any check, so even an unknown key is
    // ignored there.
    if (only && std::find(only->begin(), only->end(), k) == only->end()) continue;
    const ColumnDef* col = t.column(k);
    if (!col)
      return ApiError{400, "PGRST204", "Could not find the '" + k + "' column of '" + t.name + "' in the schema cache",
                      nullptr, nullptr};
    if (!col->client_writable) {
      // A user_id equal to the caller's is accepted but left out of the result, since write sets
      // it itself. Any other user_id value is a row-level security refusal, and other
      // service-written columns are refused by name.
      if (k == "user_id" && it.value().is_string() && it.value().get<std::string>() == c.user_id) continue;
      if (k == "user_id")
        return ApiError{403, "42501", "new row violates row-level security policy for table \"" + t.name + "\"",
                        nullptr, nullptr};
      return ApiError{403, "42501", "permission denied for column " + k + " of table " + t.name, nullptr,
                      "This column is written by the service only."};
    }
    // Converted per column type, stopping at the first bad key.
    auto v = convert_body_value(t, *col, it.value());
    if (auto* e = std::get_if<ApiError>(&v)) return *e;
    out[k] = std::get<json>(v);
  }
  return out;
}

// A row may point only at parents of its own user. Checked before the
// statement runs, so the answer about another user's row is the same whether
// it exists or not (the database would report a unique clash with it first).
std::optional<ApiError> foreign_parent(Tx& tx, const TableDef& t, const json& row, const Caller& c) {
  // The ownership chain of the schema: a parent row must be the caller's own.
  for (const auto& p : t.parents) {
    // Only string values are checked; an absent or null parent reference is skipped here.
    if (!row.contains(p.column) || !row[p.column].is_string()) continue;
    // The parent must have this id and the caller's user_id. No such row gives a 409 foreign-key
    // error, the same whether the parent is missing or belongs to another user.
    if (tx.query("SELECT 1 FROM " + quote_ident(p.table) + " WHERE id = ? AND user_id = ?", {row[p.column], c.user_id})
            .empty())
      return store_error(StoreFailure{StoreFailure::ForeignKey, "foreign key", t.name, p.column}, t.name);
  }
  return std::nullopt;
}

std::optional<ApiError> read_json(const std::string& text, json& out) {
  // Too-deep nesting gets its own message naming kMaxJsonDepth; any other parse failure is "Empty
  // or invalid json".
  switch (parse_json_body(text, out)) {
    case JsonBody::Ok: return std::nullopt;
    case JsonBody::TooDeep:
      return ApiError{400, "PGRST102", "JSON nesting is too deep",
                      "Arrays and objects may nest at most " + std::to_string(kMaxJsonDepth) + " levels.", nullptr};
    default: return ApiError{400, "PGRST102", "Empty or invalid json", nullptr, nullptr};
  }
}

void send_rows(httplib::Response& res, int status, const std::vector<json>& rows, bool single) {
  // rows.at(0) throws on an empty vector; callers pass single only after checking that exactly one
  // row was found.
  if (single) return send_json(res, status, rows.at(0));
  send_json(res, status, json(rows));
}

}  // namespace

void Rest::handle(const httplib::Request& req, httplib::Response& res, const std::string& sub, const Identity& who) {
  TokenState state = who.state;
  const Caller& caller = who.caller;
  // Expired and invalid tokens are refused before any routing. Other non-valid states are refused
  // per route after the name is resolved, so an unknown table or function answers 404 before 401.
  if (state == TokenState::Expired) return send_error(res, {401, "PGRST303", "JWT expired", nullptr, nullptr});
  if (state == TokenState::Invalid)
    return send_error(res, {401, "PGRST301", "No suitable key or wrong key type", nullptr, nullptr});
  // sub is expected to start with a slash, so "/notes" gives notes; a sub of one character or none
  // gives an empty name.
  std::string name = sub.size() > 1 ? sub.substr(1) : "";
  {
    if (name.rfind("rpc/", 0) == 0) {
      std::string fn = name.substr(4);
      // Only this one function is served; any other rpc name answers as an unknown function.
      if (fn != "save_script_version")
        return send_error(res, {404, "PGRST202", "Could not find the function public." + fn + " in the schema cache",
                                nullptr, nullptr});
      if (state != TokenState::Valid)
        return send_error(res, {401, "42501", "permission denied for function " + fn, nullptr, nullptr});
      if (req.method != "POST")
        return send_error(res, {405, "PGRST101", "Only POST is allowed for this function", nullptr, nullptr});
      return save_script_version(req, res, caller);
    }
    const TableDef* t = find_table(name);
    if (!t)
      return send_error(res, {404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache",
                              nullptr, nullptr});
    if (state != TokenState::Valid)
      return send_error(res, {401, "42501", "permission denied for table " + t->name, nullptr, nullptr});
    // HEAD takes the same path as GET.
    if (req.method == "GET" || req.method == "HEAD") return read(req, res, *t, caller);
    if (req.method == "POST" || req.method == "PATCH" || req.method == "DELETE") return write(req, res, *t, caller);
    send_error(res, {405, "PGRST117", "Unsupported HTTP method: " + req.method, nullptr, nullptr});
  }
}

void Rest::read(const httplib::Request& req, httplib::Response& res, const TableDef& t, const Caller& c) {
  auto pq = parse_query(query_pairs(req));
  if (auto* e = std::get_if<ApiError>(&pq)) return send_error(res, *e);
  const Query& q = std::get<Query>(pq);
  const Dialect dialect = store_.dialect();
  auto st = build_select(t, q, c.user_id, dialect);
  if (auto* e = std::get_if<ApiError>(&st)) return send_error(res, *e);
  Prefer prefer = parse_prefer(req);
  bool single = wants_single(req);
  std::optional<int64_t> total;
  // The before_read_ hook, when set, runs with the table and user before the read transaction
  // opens.
  if (before_read_) before_read_(t.name, c.user_id);
  // A list is written as text straight from the statement; one object
  // (or its error) needs the rows.
  std::vector<json> rows;
  std::string text;
  text.reserve(8192);  // one allocation for a typical list, not a doubling series
  // Rows and the optional total are read inside one store_.read call, so the total comes from the
  // same read as the rows.
  std::size_t n = store_.read([&](Tx& tx) {
    const Stmt& s = std::get<Stmt>(st);
    std::size_t found;
    // For one object the rows are kept as json so their number can be checked and the first sent.
    // A list goes straight to JSON text through query_text, which returns how many rows it wrote.
    if (single) {
      rows = tx.query(s.sql, s.params, &s.types);
      found = rows.size();
    } else {
      found = tx.query_text(s.sql, s.params, &s.types, text);
    }
    if (prefer.count) {
      // std::get cannot fail here: build_count checks only the filters and owner that build_select
      // has already accepted.
      auto cs = std::get<Stmt>(build_count(t, q, c.user_id, dialect));
      total = tx.query(cs.sql, cs.params, &cs.types).at(0)["n"].get<int64_t>();
    }
    return found;
  });
  // Checked after reading: zero or several rows answer 406 with the count.
  if (single && n != 1) return send_error(res, not_single(n));
  int64_t off = q.offset.value_or(0);
  // offset=10 with 5 rows gives 10-14, and no rows gives *. The part after the slash is the count
  // when Prefer asked for one and * otherwise, as in 10-14/42.
  std::string range = n == 0 ? "*" : std::to_string(off) + "-" + std::to_string(off + static_cast<int64_t>(n) - 1);
  res.set_header("Content-Range", range + "/" + (total ? std::to_string(*total) : "*"));
  if (single) return send_rows(res, 200, rows, true);
  res.status = 200;
  res.set_content(std::move(text), "application/json; charset=utf-8");
}

void Rest::write(const httplib::Request& req, httplib::Response& res, const TableDef& t, const Caller& c) {
  // A read_only table refuses every write method with 403 before the query or body is read.
  if (t.read_only) return send_error(res, denied(t));
  auto pq = parse_query(query_pairs(req));
  if (auto* e = std::get_if<ApiError>(&pq)) return send_error(res, *e);
  const Query& q = std::get<Query>(pq);
  const Dialect dialect = store_.dialect();
  Prefer prefer = parse_prefer(req);
  bool single = wants_single(req);
  // Validate the select list up front so a bad one writes nothing.
  if (auto chk = build_select(t, Query{q.star, q.select, {}, {}, {}, {}, {}, {}}, c.user_id);
      auto* e = std::get_if<ApiError>(&chk))
    return send_error(res, *e);

  json body;
  // DELETE ignores any body; POST and PATCH need a JSON object or array.
  if (req.method != "DELETE") {
    if (auto e = read_json(req.body, body)) return send_error(res, *e);
    if (!(body.is_object() || body.is_array()))
      return send_error(res, {400, "PGRST102", "Empty or invalid json", nullptr, nullptr});
  }

  // Every row of a request is written under the write lock, which every other
  // writer (every process, on a shared database) waits for: a request writes
  // a bounded number of rows.
  if (req.method == "POST" && body.is_array() && body.size() > kMaxRowsPerInsert)
    return send_error(
        res, {413, "PGRST413", "Too many rows in one request",
              "At most " + std::to_string(kMaxRowsPerInsert) + " rows per insert; send the rest in further requests.",
              nullptr});

  std::vector<json> out;
  // Opened for writing before the per-row checks, so foreign_parent reads inside the same
  // transaction the statements run in.
  auto tx = store_.begin(true);
  // One timestamp for the whole request, so all rows inserted together get the same created_at.
  std::string now = now_iso();
  // Runs one statement, keeping its rows; a refusal is answered (and the
  // transaction rolled back when `tx` goes).
  auto run = [&](const Stmt& st) {
    // A StoreFailure result is answered through store_error; returned rows are appended to out in
    // statement order.
    auto rows = tx->try_query(st.sql, st.params, &st.types);
    if (auto* f = std::get_if<StoreFailure>(&rows)) {
      send_error(res, store_error(*f, t.name));
      return false;
    }
    for (auto& row : std::get<0>(rows)) out.push_back(std::move(row));
    return true;
  };

  if (req.method == "POST") {
    // Any resolution= token in Prefer or an on_conflict parameter refuses the request before
    // anything is written.
    if (prefer.upsert || q.on_conflict)
      return send_error(res, {400, "PGRST100", "Upserts are not supported", nullptr, nullptr});
    // A single object is treated as a one-row array.
    std::vector<json> items = body.is_array() ? body.get<std::vector<json>>() : std::vector<json>{body};
    // Every name in columns must exist in the table, checked before any row, even names no item
    // uses.
    if (q.columns)
      for (const auto& k : *q.columns)
        if (!t.has(k))
          return send_error(
              res, {400, "PGRST204", "Could not find the '" + k + "' column of '" + t.name + "' in the schema cache",
                    nullptr, nullptr});
    for (const auto& item : items) {
      auto row = check_row(t, item, c, q.columns);
      if (auto* e = std::get_if<ApiError>(&row)) return send_error(res, *e);
      json r = std::get<json>(row);
      // The parent check runs per row inside the transaction, before that row's insert.
      if (auto e = foreign_parent(*tx, t, r, c)) return send_error(res, *e);
      // id and user_id are set here for every row; created_at is always now, while updated_at is
      // set only when the client left it out.
      r["id"] = new_uuid();
      r["user_id"] = c.user_id;
      if (t.has("created_at")) r["created_at"] = now;
      if (t.has("updated_at") && !r.contains("updated_at")) r["updated_at"] = now;
      std::vector<std::string> keys;
      // Each row gets its own INSERT with its own key list, so items of one array may name
      // different columns.
      for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
      // On a refusal run has already answered; returning drops tx uncommitted, which also undoes
      // earlier rows of this request.
      if (!run(build_insert(t, keys, {r}, q))) return;
    }
  } else if (req.method == "PATCH") {
    if (!body.is_object()) return send_error(res, {400, "PGRST102", "Empty or invalid json", nullptr, nullptr});
    // PATCH takes no columns list; every body key is checked.
    auto row = check_row(t, body, c, std::nullopt);
    if (auto* e = std::get_if<ApiError>(&row)) return send_error(res, *e);
    json set = std::get<json>(row);
    if (auto e = foreign_parent(*tx, t, set, c)) return send_error(res, *e);
    // An empty set, from a body {} or one holding only the caller's user_id, changes nothing: the
    // matching rows are selected and returned instead.
    Outcome<Stmt> st =
        set.empty() ? build_select(t, q, c.user_id, dialect) : build_update(t, q, set, c.user_id, dialect);
    if (auto* e = std::get_if<ApiError>(&st)) return send_error(res, *e);
    if (!run(std::get<Stmt>(st))) return;
  } else {
    auto st = build_delete(t, q, c.user_id, dialect);
    if (auto* e = std::get_if<ApiError>(&st)) return send_error(res, *e);
    if (!run(std::get<Stmt>(st))) return;
  }

  if (single && out.size() != 1) return send_error(res, not_single(out.size()));  // rolls back
  tx->commit();
  int ok_status = req.method == "POST" ? 201 : 200;
  // Without return=representation or a single-object Accept, POST answers 201 and PATCH or DELETE
  // 204, with no body. A single-object request always gets its row back.
  if (!prefer.representation && !single) {
    res.status = req.method == "POST" ? 201 : 204;
    return;
  }
  send_rows(res, ok_status, out, single);
}

void Rest::save_script_version(const httplib::Request& req, httplib::Response& res, const Caller& c) {
  // An empty body counts as {}; otherwise it must parse to a JSON object.
  json body = json::object();
  if (!req.body.empty())
    if (auto e = read_json(req.body, body)) return send_error(res, *e);
  if (!body.is_object()) return send_error(res, {400, "PGRST102", "Empty or invalid json", nullptr, nullptr});
  static const std::set<std::string> known = {"p_user_id", "p_project_id", "p_script_type", "p_language",
                                              "p_title",   "p_logline",    "p_synopsis",    "p_content"};
  std::string sig;
  bool bad_args = false;
  // sig lists the given keys in the body's iteration order for the error message. Any unknown key,
  // or a value other than text or null, marks the call as not matching.
  for (auto it = body.begin(); it != body.end(); ++it) {
    sig += (sig.empty() ? "" : ", ") + it.key();
    if (!known.count(it.key()) || !(it.value().is_string() || it.value().is_null())) bad_args = true;
  }
  // p_user_id, p_project_id and p_content must be present as text; null does not satisfy them.
  for (const char* req_arg : {"p_user_id", "p_project_id", "p_content"})
    if (!body.contains(req_arg) || !body[req_arg].is_string()) bad_args = true;
  // A wrong argument set answers 404 as an unknown function signature, not 400.
  if (bad_args)
    return send_error(res, {404, "PGRST202",
                            "Could not find the function public.save_script_version(" + sig + ") in the schema cache",
                            "Expected text arguments p_user_id, p_project_id, p_content and optionally p_script_type, "
                            "p_language, p_title, p_logline, p_synopsis.",
                            nullptr});
  // The body's user id must equal the caller's; after this check c.user_id is the value stored.
  if (body["p_user_id"].get<std::string>() != c.user_id)
    return send_error(res, {403, "42501", "p_user_id must be the signed-in user", nullptr, nullptr});
  // Absent and null both fall back to dflt: p_script_type to screenplay, p_language to ru, and the
  // other texts to null.
  auto str = [&](const char* k, json dflt) { return body.contains(k) && !body[k].is_null() ? body[k] : dflt; };
  ScriptVersion v;
  v.user_id = c.user_id;
  v.project_id = body["p_project_id"].get<std::string>();
  v.script_type = str("p_script_type", "screenplay").get<std::string>();
  v.language = str("p_language", "ru").get<std::string>();
  v.title = str("p_title", nullptr);
  v.logline = str("p_logline", nullptr);
  v.synopsis = str("p_synopsis", nullptr);
  v.content = body["p_content"].get<std::string>();

  auto tx = store_.begin(true);
  // The project must exist and belong to the caller, checked in the same write transaction as the
  // insert; otherwise the answer is 403.
  if (tx->query("SELECT 1 FROM projects WHERE id = ? AND user_id = ?", {v.project_id, c.user_id}).empty())
    return send_error(res, {403, "42501", "the project does not exist or is not yours", nullptr, nullptr});
  auto row = add_script_version(*tx, v);
  // A store refusal answers through store_error with scripts as the table, and tx then goes
  // without commit.
  if (auto* f = std::get_if<StoreFailure>(&row)) return send_error(res, store_error(*f, "scripts"));
  tx->commit();
  // Answers 200 with the json that add_script_version returned, after the commit.
  send_json(res, 200, std::get<json>(row));
}

}  // namespace qb
