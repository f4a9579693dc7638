/*
 * Describes every database table once, in memory, as columns, table-level unique sets, parent
 * links and indexes, and renders that description as SQL for SQLite or Postgres. build_tables
 * fills the list in creation order, and each table is tagged with the migration that creates it.
 * schema_tables caches that list. exposed_tables and find_table give the REST side only the tables
 * flagged exposed. schema_migration turns one migration name into CREATE TABLE statements, plus
 * ALTER TABLE and CREATE INDEX statements for columns and indexes whose added_in names it, and
 * throws on a name that matches nothing.
 */
#include "schema.h"

#include <stdexcept>

namespace qb {

// Linear search by exact name. It returns a pointer into this table's columns, or null when
// nothing matches. For tables reached through schema_tables or exposed_tables the pointer stays
// valid, because those lists are function-local statics that are never modified.
const ColumnDef* TableDef::column(std::string_view n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

namespace {
using T = ColType;

// The migrations, in the order they run. The core backend's come first; the
// server functions apply theirs after them (see functions/register.cpp).
const char* const kAuth = "0001_auth";
const char* const kProjects = "0002_projects";
const char* const kAccount = "0003_account";
const char* const kLimits = "0004_auth_limits";
const char* const kProduction = "0005_production_breakdown";
const char* const kLedger = "0100_functions_ledger";
const char* const kPayments = "0101_checkout_payments_holders";
const char* const kFrames = "0102_frames";
// The order here is the order core_migrations renders and runs them.
const std::vector<std::string> kCore = {kAuth, kProjects, kAccount, kLimits, kProduction};
// Returned by function_migration_names and rendered after the core list.
const std::vector<std::string> kFunctions = {kLedger, kPayments, kFrames};

// Base builder for every column. The value-initialized ColumnDef starts with no key, default,
// check or reference, and client_writable is set false, so a column is closed to clients unless a
// call marks it writable.
ColumnDef col(std::string name, ColType type) {
  ColumnDef c{};
  c.name = std::move(name);
  c.type = type;
  c.client_writable = false;
  return c;
}
// A plain, non-unique index with no WHERE clause. unique_where is the only helper here that adds
// those.
IndexDef index_on(std::string name, std::vector<std::string> columns) {
  IndexDef ix{};
  ix.name = std::move(name);
  ix.columns = std::move(columns);
  return ix;
}
// A unique index over the rows where the boolean column `flag` is true.
IndexDef unique_where(std::string name, std::vector<std::string> columns, std::string flag) {
  // index_sql renders where_true as "WHERE flag = 1" on SQLite and "WHERE flag = TRUE" on
  // Postgres, so rows with the flag false are not constrained.
  IndexDef ix = index_on(std::move(name), std::move(columns));
  ix.unique = true;
  ix.where_true = std::move(flag);
  return ix;
}
ColumnDef text(std::string name) { return col(std::move(name), T::Text); }
ColumnDef id() { return text("id").key(); }
ColumnDef stamp(std::string name) { return col(std::move(name), T::Timestamp).required(); }
// The owner of a row of a user-owned table; rows go with the account.
ColumnDef owner() { return text("user_id").required().refs("auth_users", "CASCADE"); }
// The owner of a row that hangs under a parent of the same owner (ParentDef).
ColumnDef owned_by() { return text("user_id").required(); }
// Boolean with numeric default 0. sql_default turns it into FALSE on Postgres and keeps "0" for
// SQLite's integer booleans.
ColumnDef flag(std::string name) { return col(std::move(name), T::Bool).required().fallback(int64_t{0}); }
// JSON column whose default is a text literal such as "{}" or "[]". quote_literal wraps it in
// single quotes.
ColumnDef doc(std::string name, std::string empty) {
  return col(std::move(name), T::Json).required().fallback(std::move(empty));
}
// Builds a CHECK expression. For example, one_of("language", {"ru", "en"}) gives "language IN
// ('ru', 'en')". The first value gets no leading comma.
std::string one_of(const std::string& column, const std::vector<std::string>& values) {
  std::string s = column + " IN (";
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", '" : "'") + values[i] + "'";
  return s + ")";
}

// unique, parents and indexes start empty. Callers set them on the reference they get back from
// emplace_back.
TableDef table(std::string name, const char* migration, bool exposed, bool read_only, std::vector<ColumnDef> cols) {
  TableDef t{};
  t.name = std::move(name);
  t.columns = std::move(cols);
  t.read_only = read_only;
  t.exposed = exposed;
  t.migration = migration;
  return t;
}

std::vector<TableDef> build_tables() {
  std::vector<TableDef> all;
  // The fourth argument of table() is read_only, so Writable is false and ReadOnly is true. The
  // names only make the call sites read naturally.
  constexpr bool Exposed = true, Internal = false, ReadOnly = true, Writable = false;

  // Accounts, sessions and refresh tokens.
  all.push_back(table("auth_users", kAuth, Internal, ReadOnly,
                      {id(), text("email").required().distinct(), text("password_hash").required(),
                       doc("user_metadata", "{}"), col("email_confirmed_at", T::Timestamp),
                       text("confirmation_token_hash"), col("confirmation_sent_at", T::Timestamp),
                       col("last_sign_in_at", T::Timestamp), stamp("created_at"), stamp("updated_at")}));
  // Each reference from emplace_back is used before the next push onto all. A later insertion can
  // reallocate the vector and leave an older reference dangling.
  auto& sessions = all.emplace_back(table("auth_sessions", kAuth, Internal, ReadOnly,
                                          {id(), owner(), stamp("created_at"), col("revoked_at", T::Timestamp)}));
  sessions.indexes = {index_on("auth_sessions_user", {"user_id"})};
  // A refresh token cascades away with its session. Its own user_id has no reference, so a deleted
  // account clears it through auth_sessions. Its times are integer milliseconds rather than
  // Timestamp columns.
  auto& refresh = all.emplace_back(table(
      "auth_refresh_tokens", kAuth, Internal, ReadOnly,
      {id(), text("token_hash").required().distinct(), text("session_id").required().refs("auth_sessions", "CASCADE"),
       text("user_id").required(), col("created_at_ms", T::Int).required(), col("revoked_at_ms", T::Int)}));
  refresh.indexes = {index_on("auth_refresh_tokens_session", {"session_id"})};
  // Sign-in and sign-up allowances shared by every process (see AuthGuard);
  // the id is a digest of what the allowance is for.
  all.push_back(table("auth_limits", kLimits, Internal, ReadOnly,
                      {id(), col("tokens", T::Real).required(), col("at_ms", T::Int).required()}));

  // The user's work. Every row carries its owner; a reference to a parent
  // row is the pair (parent id, user_id), so a row can only ever point at a
  // parent of the same owner, whoever writes it.
  auto& projects = all.emplace_back(table(
      "projects", kProjects, Exposed, Writable,
      {id(), owner(), text("title").writable().required().checked("title <> ''"), text("logline").writable(),
       text("source_type").writable().required().fallback("idea").checked(one_of("source_type", {"idea", "script"})),
       text("source_text").writable().required().fallback(""),
       col("target_runtime_seconds", T::Int)
           .writable()
           .checked("target_runtime_seconds IS NULL OR target_runtime_seconds > 0"),
       text("status").writable().required().fallback("draft"), stamp("created_at"), stamp("updated_at").writable()}));
  // The (id, user_id) unique set is what child tables' composite foreign keys point at. Each table
  // named as a parent below declares one.
  projects.unique = {{"id", "user_id"}};
  projects.indexes = {index_on("projects_user_updated", {"user_id", "updated_at"})};

  auto& scripts = all.emplace_back(
      table("scripts", kProjects, Exposed, Writable,
            {id(), owned_by(), text("project_id").writable().required(),
             text("script_type").writable().required().fallback("screenplay"), col("version_number", T::Int).required(),
             text("language").writable().required().fallback("ru").checked(one_of("language", {"ru", "en"})),
             text("title").writable(), text("logline").writable(), text("synopsis").writable(),
             text("content").writable().required().fallback(""), flag("is_current"), flag("approved").writable(),
             stamp("created_at"), stamp("updated_at").writable()}));
  // The second set keeps version numbers from repeating within one project and script_type.
  scripts.unique = {{"id", "user_id"}, {"project_id", "script_type", "version_number"}};
  // create_sql renders this as FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id)
  // ON DELETE CASCADE. Deleting a project therefore removes its scripts.
  scripts.parents = {{"project_id", "projects"}};
  // At most one row per (project_id, script_type) may have is_current true. Any number may be
  // false.
  scripts.indexes = {unique_where("scripts_one_current", {"project_id", "script_type"}, "is_current")};

  // Exposed but read-only: clients can read styles through the table interface.
  auto& styles = all.emplace_back(
      table("project_styles", kProjects, Exposed, ReadOnly,
            {id(), owned_by(), text("project_id").required(),
             text("source_type").required().checked(one_of("source_type", {"text", "reference"})),
             text("input_text").required().fallback(""), text("style_prompt_en").required().fallback(""),
             text("reference_path"), text("reference_file_name"), flag("is_active"), stamp("created_at"),
             stamp("updated_at")}));
  // Same composite link to projects as scripts, so styles cascade with their project.
  styles.parents = {{"project_id", "projects"}};
  styles.indexes = {index_on("project_styles_project", {"project_id", "created_at"}),
                    unique_where("project_styles_one_active", {"project_id"}, "is_active")};

  auto& scenes = all.emplace_back(
      table("scenes", kProjects, Exposed, Writable,
            {id(), owned_by(), text("project_id").writable().required(), text("script_id").writable().required(),
             col("scene_number", T::Int).writable().required(), text("title").writable(), text("synopsis").writable(),
             text("script_text").writable(), text("mood").writable(), text("time_of_day").writable(),
             col("start_seconds", T::Real).writable(), col("end_seconds", T::Real).writable(),
             col("duration_seconds", T::Real).writable(), text("status").writable().required().fallback("draft"),
             stamp("created_at"), stamp("updated_at").writable()}));
  // Needed because shots, breakdown_sheets and breakdown_elements all link to scenes through
  // (scene_id, user_id).
  scenes.unique = {{"id", "user_id"}};
  // Two links: a scene's script and project must both belong to the scene's owner. Deleting either
  // one cascades to the scene.
  scenes.parents = {{"project_id", "projects"}, {"script_id", "scripts"}};
  scenes.indexes = {index_on("scenes_project_script", {"project_id", "script_id", "scene_number"}),
                    index_on("scenes_script", {"script_id"})};

  // Built as a vector so the long run of free-text columns can be appended in the loop below.
  std::vector<ColumnDef> shot = {id(),
                                 owned_by(),
                                 text("scene_id").writable().required(),
                                 col("shot_number", T::Int).writable().required(),
                                 col("start_seconds", T::Real).writable(),
                                 col("end_seconds", T::Real).writable(),
                                 col("duration_seconds", T::Real).writable(),
                                 doc("characters_visible", "[]").writable()};
  // Each name becomes a nullable, client-writable text column, placed between the fixed columns
  // and status.
  for (const char* c : {"shot_size",       "camera_angle",     "camera_movement",
                        "composition",     "action",           "location",
                        "lighting",        "emotion",          "dialogue",
                        "audio_notes",     "continuity_notes", "storyboard_text",
                        "image_prompt",    "video_prompt",     "negative_prompt",
                        "image_prompt_ru", "video_prompt_ru",  "negative_prompt_ru",
                        "final_prompt_en", "final_prompt_ru",  "final_prompt_style_id"})
    shot.push_back(text(c).writable());
  shot.push_back(text("status").writable().required().fallback("draft"));
  shot.push_back(stamp("created_at"));
  shot.push_back(stamp("updated_at").writable());
  // The finished column list is moved in, and shots is used right away for parents and indexes.
  auto& shots = all.emplace_back(table("shots", kProjects, Exposed, Writable, std::move(shot)));
  // Shots hang under scenes only. Deleting a scene, and so a script or project, cascades down to
  // them.
  shots.parents = {{"scene_id", "scenes"}};
  shots.indexes = {index_on("shots_scene", {"scene_id", "shot_number"})};

  auto& characters = all.emplace_back(
      table("characters", kProjects, Exposed, Writable,
            {id(), owned_by(), text("project_id").writable().required(), text("name").writable().required(),
             text("role").writable(), text("description").writable(), doc("appearance", "{}").writable(),
             doc("personality", "{}").writable(), doc("wardrobe", "{}").writable(), text("master_prompt").writable(),
             flag("approved").writable(), col("sort_order", T::Int).writable().required().fallback(int64_t{0}),
             stamp("created_at"), stamp("updated_at").writable()}));
  characters.parents = {{"project_id", "projects"}};
  characters.indexes = {index_on("characters_project", {"project_id", "sort_order"})};

  // Same pattern as shots: fixed head columns, a looped run of writable text, then the flags and
  // stamps.
  std::vector<ColumnDef> loc = {id(), owned_by(), text("project_id").writable().required(),
                                text("name").writable().required()};
  for (const char* c : {"description", "visual_style", "architecture_or_nature", "lighting", "atmosphere",
                        "time_of_day", "color_palette", "continuity_rules", "master_prompt"})
    loc.push_back(text(c).writable());
  loc.push_back(flag("approved").writable());
  loc.push_back(col("sort_order", T::Int).writable().required().fallback(int64_t{0}));
  loc.push_back(stamp("created_at"));
  loc.push_back(stamp("updated_at").writable());
  auto& locations = all.emplace_back(table("locations", kProjects, Exposed, Writable, std::move(loc)));
  locations.parents = {{"project_id", "projects"}};
  locations.indexes = {index_on("locations_project", {"project_id", "sort_order"})};

  // The production breakdown of each scene. The sheet (place, light, length)
  // is the engine's alone; the elements are written by the engine (origin
  // 'engine') and by the user ('user'), whose additions, moves and removals
  // (a removed engine element stays, hidden) a new breakdown leaves alone.
  // The user places each sheet's strip on the stripboard: its place in the
  // shooting order and a day break before it.
  auto& sheets = all.emplace_back(
      table("breakdown_sheets", kProduction, Exposed, Writable,
            {id(), owned_by(), text("project_id").required(), text("scene_id").required().distinct(), text("int_ext"),
             text("day_night"), col("eighths", T::Int).required().fallback(int64_t{1}).checked("eighths > 0"),
             text("location"), col("strip_order", T::Int).writable(), flag("day_break").writable(), stamp("created_at"),
             stamp("updated_at").writable()}));
  // Linking to scenes relies on the unique (id, user_id) declared on scenes. scenes comes earlier
  // in the list, so its CREATE is emitted first.
  sheets.parents = {{"project_id", "projects"}, {"scene_id", "scenes"}};
  sheets.indexes = {index_on("breakdown_sheets_project", {"project_id"})};
  auto& elements = all.emplace_back(
      table("breakdown_elements", kProduction, Exposed, Writable,
            {id(), owned_by(), text("project_id").writable().required(), text("scene_id").writable().required(),
             text("category")
                 .writable()
                 .required()
                 .checked(one_of("category", {"cast", "background", "props", "wardrobe", "makeup_hair", "vehicles",
                                              "animals", "special_effects", "stunts", "sound", "set_dressing"})),
             text("name").writable().required().checked("name <> ''"),
             text("origin").writable().required().fallback("user").checked(one_of("origin", {"engine", "user"})),
             flag("hidden").writable(), col("sort_order", T::Int).writable().required().fallback(int64_t{0}),
             stamp("created_at"), stamp("updated_at").writable()}));
  // Elements cascade with either their scene or their project, like the sheets.
  elements.parents = {{"project_id", "projects"}, {"scene_id", "scenes"}};
  elements.indexes = {index_on("breakdown_elements_scene", {"scene_id", "category", "sort_order"}),
                      index_on("breakdown_elements_project", {"project_id"})};

  // The account: plan and credits, and the money records. Those outlive
  // the project they mention: their project_id is not a reference.
  all.push_back(
      table("subscriptions", kAccount, Exposed, ReadOnly,
            {id(), owner().distinct(),
             text("plan").required().fallback("free").checked(one_of("plan", {"free", "creator", "pro"})),
             text("status").required().fallback("active"), text("provider"), text("provider_customer_id"),
             text("provider_subscription_id"),
             col("ai_credits_monthly", T::Int).required().fallback(int64_t{10}).checked("ai_credits_monthly >= 0"),
             col("ai_credits_used", T::Int).required().fallback(int64_t{0}).checked("ai_credits_used >= 0"),
             col("current_period_end", T::Timestamp), stamp("created_at"), stamp("updated_at")}));
  // No parents, so usage rows stay when a project is deleted. owner() still cascades them with the
  // account.
  auto& usage = all.emplace_back(
      table("ai_usage", kAccount, Exposed, ReadOnly,
            {id(), owner(), text("project_id"), text("action").required(),
             col("credits_used", T::Int).required().checked("credits_used >= 0"), stamp("created_at")}));
  usage.indexes = {index_on("ai_usage_user_created", {"user_id", "created_at"})};
  auto& refunds = all.emplace_back(
      table("credit_refunds", kAccount, Exposed, ReadOnly,
            {id(), owner(), text("project_id"), text("action"),
             col("credits", T::Int).required().checked("credits >= 0"), text("reason"), stamp("created_at")}));
  refunds.indexes = {index_on("credit_refunds_user_created", {"user_id", "created_at"})};
  // Stored files; one keeps its row when its uploader's account goes.
  auto& objects = all.emplace_back(table(
      "storage_objects", kAccount, Internal, ReadOnly,
      {id(), text("bucket").required(), text("name").required(), text("user_id").refs("auth_users", "SET NULL"),
       text("content_type").required(), col("size", T::Int).required(), stamp("created_at"), stamp("updated_at")}));
  // A stored name is unique within a bucket, not across buckets.
  objects.unique = {{"bucket", "name"}};

  // The server functions' books. A reservation holds credits for a request
  // still running; it is closed by the spend (ai_usage) or by a refund, and
  // names the process holding it, so one left by a process that is gone is
  // refunded at the next start.
  auto& reservations = all.emplace_back(table("credit_reservations", kLedger, Internal, ReadOnly,
                                              {id(), owner(), text("project_id"), text("action").required(),
                                               col("credits", T::Int).required().checked("credits > 0"),
                                               stamp("created_at"), text("holder").since(kPayments)}));
  // Indexed by created_at only, which suits scanning reservations by age.
  reservations.indexes = {index_on("credit_reservations_created", {"created_at"})};
  // Checkout sessions; id is the digest of the page token.
  auto& checkouts =
      all.emplace_back(table("checkout_sessions", kLedger, Internal, ReadOnly,
                             {id(), owner(), text("plan").required().checked(one_of("plan", {"creator", "pro"})),
                              text("status").required().checked(one_of("status", {"open", "completed", "cancelled"})),
                              stamp("created_at"), stamp("expires_at"), col("completed_at", T::Timestamp),
                              text("provider").required().fallback("quillary-test").since(kPayments)}));
  checkouts.indexes = {index_on("checkout_sessions_user_status", {"user_id", "status"})};
  // back() is the index assigned on the line above. With added_in set, create_sql leaves it out of
  // the kLedger table creation, and schema_migration emits it under kPayments instead.
  checkouts.indexes.back().added_in = kPayments;
  // The payment service's events, applied once each.
  all.push_back(
      table("payment_events", kPayments, Internal, ReadOnly, {id(), text("type").required(), stamp("received_at")}));
  // Generated pictures of shots and bible entries, every version kept; only
  // the frames function writes them. One approved picture per subject.
  auto& frames = all.emplace_back(
      table("frames", kFrames, Exposed, ReadOnly,
            {id(), owned_by(), text("project_id").required(),
             text("subject_kind").required().checked(one_of("subject_kind", {"shot", "character", "location"})),
             text("subject_id").required(), text("storage_path").required(), text("content_type").required(),
             col("width", T::Int).required(), col("height", T::Int).required(), text("prompt").required().fallback(""),
             flag("approved"), stamp("created_at")}));
  // Frames cascade with their project. subject_id is plain text with no reference, so the subject
  // row's deletion does not remove frames.
  frames.parents = {{"project_id", "projects"}};
  // The partial unique index is on subject_id alone. Among approved frames, no two may share a
  // subject_id, in any project or subject kind.
  frames.indexes = {index_on("frames_subject", {"project_id", "subject_id", "created_at"}),
                    unique_where("frames_one_approved", {"subject_id"}, "approved")};
  // The vector order is the creation order that schema_migration follows. A parent table has to
  // appear before any child that links to it.
  return all;
}

// Comma-separated list. For example, {"a", "b"} gives "a, b", and an empty vector gives "".
std::string join(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
  return s;
}

// Doubles each single quote for an SQL string literal. For example, it's becomes 'it''s'.
std::string quote_literal(const std::string& v) {
  std::string s = "'";
  for (char c : v) s += c == '\'' ? std::string("''") : std::string(1, c);
  return s + "'";
}

// Clauses come in a fixed order: type, PRIMARY KEY, NOT NULL, UNIQUE, DEFAULT, CHECK, REFERENCES.
// The same text serves both CREATE TABLE and ALTER TABLE ADD COLUMN. A reference always targets
// the referenced table's id column.
std::string column_sql(const ColumnDef& c, Dialect d) {
  std::string s = c.name + " " + sql_type(c.type, d);
  if (c.primary_key) s += " PRIMARY KEY";
  if (c.not_null) s += " NOT NULL";
  if (c.unique) s += " UNIQUE";
  if (auto v = sql_default(c, d); !v.empty()) s += " DEFAULT " + v;
  if (!c.check.empty()) s += " CHECK (" + c.check + ")";
  if (c.references) {
    s += " REFERENCES " + c.references->table + "(id)";
    if (!c.references->on_delete.empty()) s += " ON DELETE " + c.references->on_delete;
  }
  return s;
}

// For example, scripts_one_current on SQLite gives "CREATE UNIQUE INDEX scripts_one_current ON
// scripts(project_id, script_type) WHERE is_current = 1;" followed by a newline.
std::string index_sql(const TableDef& t, const IndexDef& ix, Dialect d) {
  std::string s = std::string(ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + ix.name + " ON " + t.name + "(" +
                  join(ix.columns) + ")";
  if (!ix.where_true.empty()) s += " WHERE " + ix.where_true + " = " + (d == Dialect::Sqlite ? "1" : "TRUE");
  return s + ";\n";
}

// Columns and indexes with a non-empty added_in are left out here. schema_migration adds them
// later, under the migration they name.
std::string create_sql(const TableDef& t, Dialect d) {
  std::vector<std::string> parts;
  for (const auto& c : t.columns)
    if (c.added_in.empty()) parts.push_back(column_sql(c, d));
  for (const auto& u : t.unique) parts.push_back("UNIQUE (" + join(u) + ")");
  // Each parent link becomes a composite foreign key on (column, user_id). This stops a row from
  // pointing at a parent owned by someone else, and deletes the child with that parent.
  for (const auto& p : t.parents)
    parts.push_back("FOREIGN KEY (" + p.column + ", user_id) REFERENCES " + p.table +
                    "(id, user_id) ON DELETE CASCADE");
  std::string s = "CREATE TABLE " + t.name + " (\n";
  // Every part but the last gets a trailing comma, keeping the CREATE TABLE syntax valid.
  for (std::size_t i = 0; i < parts.size(); ++i) s += "  " + parts[i] + (i + 1 < parts.size() ? ",\n" : "\n");
  s += ");\n";
  for (const auto& ix : t.indexes)
    if (ix.added_in.empty()) s += index_sql(t, ix, d);
  return s;
}

}  // namespace

// Built on first call and shared afterward. C++ initializes the function-local static once, even
// with concurrent first callers.
const std::vector<TableDef>& schema_tables() {
  static const std::vector<TableDef> tables = build_tables();
  return tables;
}

const std::vector<TableDef>& exposed_tables() {
  // Holds copies of the exposed definitions, so find_table's pointers refer to this list, not to
  // schema_tables.
  static const std::vector<TableDef> tables = [] {
    std::vector<TableDef> out;
    for (const auto& t : schema_tables())
      if (t.exposed) out.push_back(t);
    return out;
  }();
  return tables;
}

// Only exposed tables can be found. A name like auth_users yields null, the same as an unknown
// name.
const TableDef* find_table(std::string_view name) {
  for (const auto& t : exposed_tables())
    if (t.name == name) return &t;
  return nullptr;
}

std::string sql_type(ColType t, Dialect d) {
  if (d == Dialect::Postgres) {
    switch (t) {
      // The "C" collation compares and sorts text by bytes, matching SQLite's default binary
      // comparison.
      case ColType::Text: return "TEXT COLLATE \"C\"";
      case ColType::Int: return "BIGINT";
      case ColType::Real: return "DOUBLE PRECISION";
      case ColType::Bool: return "BOOLEAN";
      case ColType::Json: return "JSON";  // kept as written, like the SQLite text
      case ColType::Timestamp: return "TIMESTAMPTZ";
    }
  }
  // In SQLite booleans are 0/1 integers; JSON documents and timestamps (ISO
  // 8601 text) are stored as text.
  switch (t) {
    case ColType::Int:
    // SQLite stores booleans as integers, which is why flag defaults are numeric.
    case ColType::Bool: return "INTEGER";
    case ColType::Real: return "REAL";
    case ColType::Text:
    case ColType::Json:
    case ColType::Timestamp: break;
  }
  return "TEXT";
}

std::string sql_default(const ColumnDef& c, Dialect d) {
  // Postgres does not accept an integer default on a BOOLEAN column, so a Bool default becomes
  // TRUE or FALSE there. Every other numeric default keeps its number.
  if (c.default_number && c.type == ColType::Bool && d == Dialect::Postgres)
    return *c.default_number ? "TRUE" : "FALSE";
  // A text default takes precedence over a numeric one. An empty result tells column_sql to add no
  // DEFAULT clause.
  if (c.default_text) return quote_literal(*c.default_text);
  if (c.default_number) return std::to_string(*c.default_number);
  return "";
}

// The SQL starts with a newline. Table creations come first, in schema_tables order. For example,
// "0100_functions_ledger" creates credit_reservations and checkout_sessions without the checkout
// index, which "0101_checkout_payments_holders" adds.
Migration schema_migration(std::string_view name, Dialect d) {
  Migration m{std::string(name), "\n"};
  bool known = false;
  for (const auto& t : schema_tables()) {
    if (t.migration != name) continue;
    m.sql += create_sql(t, d);
    known = true;
  }
  // The second pass runs after all creations, so an added column or index can target a table
  // created earlier in this same migration.
  for (const auto& t : schema_tables()) {
    for (const auto& c : t.columns)
      if (c.added_in == name) {
        m.sql += "ALTER TABLE " + t.name + " ADD COLUMN " + column_sql(c, d) + ";\n";
        known = true;
      }
    for (const auto& ix : t.indexes)
      if (ix.added_in == name) {
        m.sql += index_sql(t, ix, d);
        known = true;
      }
  }
  // A name that creates, adds or indexes nothing is rejected rather than returned as an empty
  // migration.
  if (!known) throw std::invalid_argument("no schema step named " + std::string(name));
  return m;
}

const std::vector<std::string>& core_migration_names() { return kCore; }
const std::vector<std::string>& function_migration_names() { return kFunctions; }

// Keeps the order of names. The first unknown name throws, and nothing is returned.
std::vector<Migration> rendered_migrations(const std::vector<std::string>& names, Dialect d) {
  std::vector<Migration> out;
  for (const auto& n : names) out.push_back(schema_migration(n, d));
  return out;
}

const std::vector<Migration>& core_migrations() {
  // Renders the core list once, using schema_migration's default dialect argument, and reuses the
  // result on later calls.
  static const std::vector<Migration> m = [] {
    std::vector<Migration> out;
    for (const auto& n : kCore) out.push_back(schema_migration(n));
    return out;
  }();
  return m;
}

}  // namespace qb
