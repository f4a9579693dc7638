#include "schema.h"

namespace qb {

const ColumnDef* TableDef::column(std::string_view n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

namespace {
using T = ColType;
constexpr bool W = true;   // client may write
constexpr bool S = false;  // service only

std::vector<TableDef> build_tables() {
  std::vector<TableDef> t;
  t.push_back({"projects",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"title", T::Text, W},
                {"logline", T::Text, W},
                {"source_type", T::Text, W},
                {"source_text", T::Text, W},
                {"target_runtime_seconds", T::Int, W},
                {"status", T::Text, W},
                {"created_at", T::Timestamp, S},
                {"updated_at", T::Timestamp, W}},
               false});
  t.push_back({"scripts",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"project_id", T::Text, W},
                {"script_type", T::Text, W},
                {"version_number", T::Int, S},
                {"language", T::Text, W},
                {"title", T::Text, W},
                {"logline", T::Text, W},
                {"synopsis", T::Text, W},
                {"content", T::Text, W},
                {"is_current", T::Bool, S},
                {"approved", T::Bool, W},
                {"created_at", T::Timestamp, S},
                {"updated_at", T::Timestamp, W}},
               false});
  t.push_back({"project_styles",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"project_id", T::Text, S},
                {"source_type", T::Text, S},
                {"input_text", T::Text, S},
                {"style_prompt_en", T::Text, S},
                {"reference_path", T::Text, S},
                {"reference_file_name", T::Text, S},
                {"is_active", T::Bool, S},
                {"created_at", T::Timestamp, S},
                {"updated_at", T::Timestamp, S}},
               true});
  t.push_back({"scenes",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"project_id", T::Text, W},
                {"script_id", T::Text, W},
                {"scene_number", T::Int, W},
                {"title", T::Text, W},
                {"synopsis", T::Text, W},
                {"script_text", T::Text, W},
                {"mood", T::Text, W},
                {"time_of_day", T::Text, W},
                {"start_seconds", T::Real, W},
                {"end_seconds", T::Real, W},
                {"duration_seconds", T::Real, W},
                {"status", T::Text, W},
                {"created_at", T::Timestamp, S},
                {"updated_at", T::Timestamp, W}},
               false});
  std::vector<ColumnDef> shot = {{"id", T::Text, S},          {"user_id", T::Text, S},
                                 {"scene_id", T::Text, W},    {"shot_number", T::Int, W},
                                 {"start_seconds", T::Real, W}, {"end_seconds", T::Real, W},
                                 {"duration_seconds", T::Real, W}, {"characters_visible", T::Json, W}};
  for (const char* c : {"shot_size", "camera_angle", "camera_movement", "composition", "action", "location", "lighting",
                        "emotion", "dialogue", "audio_notes", "continuity_notes", "storyboard_text", "image_prompt",
                        "video_prompt", "negative_prompt", "image_prompt_ru", "video_prompt_ru", "negative_prompt_ru",
                        "final_prompt_en", "final_prompt_ru", "final_prompt_style_id", "status"})
    shot.push_back({c, T::Text, W});
  shot.push_back({"created_at", T::Timestamp, S});
  shot.push_back({"updated_at", T::Timestamp, W});
  t.push_back({"shots", shot, false});
  t.push_back({"characters",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"project_id", T::Text, W},
                {"name", T::Text, W},
                {"role", T::Text, W},
                {"description", T::Text, W},
                {"appearance", T::Json, W},
                {"personality", T::Json, W},
                {"wardrobe", T::Json, W},
                {"master_prompt", T::Text, W},
                {"approved", T::Bool, W},
                {"sort_order", T::Int, W},
                {"created_at", T::Timestamp, S},
                {"updated_at", T::Timestamp, W}},
               false});
  std::vector<ColumnDef> loc = {{"id", T::Text, S}, {"user_id", T::Text, S}, {"project_id", T::Text, W}};
  for (const char* c : {"name", "description", "visual_style", "architecture_or_nature", "lighting", "atmosphere",
                        "time_of_day", "color_palette", "continuity_rules", "master_prompt"})
    loc.push_back({c, T::Text, W});
  loc.push_back({"approved", T::Bool, W});
  loc.push_back({"sort_order", T::Int, W});
  loc.push_back({"created_at", T::Timestamp, S});
  loc.push_back({"updated_at", T::Timestamp, W});
  t.push_back({"locations", loc, false});
  t.push_back({"subscriptions",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"plan", T::Text, S},
                {"status", T::Text, S},
                {"provider", T::Text, S},
                {"provider_customer_id", T::Text, S},
                {"provider_subscription_id", T::Text, S},
                {"ai_credits_monthly", T::Int, S},
                {"ai_credits_used", T::Int, S},
                {"current_period_end", T::Timestamp, S},
                {"created_at", T::Timestamp, S},
                {"updated_at", T::Timestamp, S}},
               true});
  t.push_back({"ai_usage",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"project_id", T::Text, S},
                {"action", T::Text, S},
                {"credits_used", T::Int, S},
                {"created_at", T::Timestamp, S}},
               true});
  t.push_back({"credit_refunds",
               {{"id", T::Text, S},
                {"user_id", T::Text, S},
                {"project_id", T::Text, S},
                {"action", T::Text, S},
                {"credits", T::Int, S},
                {"reason", T::Text, S},
                {"created_at", T::Timestamp, S}},
               true});
  return t;
}
}  // namespace

const std::vector<TableDef>& exposed_tables() {
  static const std::vector<TableDef> tables = build_tables();
  return tables;
}

const TableDef* find_table(std::string_view name) {
  for (const auto& t : exposed_tables())
    if (t.name == name) return &t;
  return nullptr;
}

// Every user-owned table carries user_id, and each reference to a parent row
// is a composite key (parent id, user_id): a row can only ever point at a
// parent of the same owner, whoever writes it.
const std::vector<Migration>& core_migrations() {
  static const std::vector<Migration> m = {
      {"0001_auth", R"SQL(
CREATE TABLE auth_users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  user_metadata TEXT NOT NULL DEFAULT '{}',
  email_confirmed_at TEXT,
  confirmation_token_hash TEXT,
  confirmation_sent_at TEXT,
  last_sign_in_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE INDEX auth_sessions_user ON auth_sessions(user_id);
CREATE TABLE auth_refresh_tokens (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL,
  revoked_at_ms INTEGER
);
CREATE INDEX auth_refresh_tokens_session ON auth_refresh_tokens(session_id);
)SQL"},
      {"0002_projects", R"SQL(
CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  title TEXT NOT NULL CHECK (title <> ''),
  logline TEXT,
  source_type TEXT NOT NULL DEFAULT 'idea' CHECK (source_type IN ('idea', 'script')),
  source_text TEXT NOT NULL DEFAULT '',
  target_runtime_seconds INTEGER CHECK (target_runtime_seconds IS NULL OR target_runtime_seconds > 0),
  status TEXT NOT NULL DEFAULT 'draft',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (id, user_id)
);
CREATE INDEX projects_user_updated ON projects(user_id, updated_at);
CREATE TABLE scripts (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  script_type TEXT NOT NULL DEFAULT 'screenplay',
  version_number INTEGER NOT NULL,
  language TEXT NOT NULL DEFAULT 'ru' CHECK (language IN ('ru', 'en')),
  title TEXT,
  logline TEXT,
  synopsis TEXT,
  content TEXT NOT NULL DEFAULT '',
  is_current INTEGER NOT NULL DEFAULT 0,
  approved INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (id, user_id),
  UNIQUE (project_id, script_type, version_number),
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE
);
CREATE UNIQUE INDEX scripts_one_current ON scripts(project_id, script_type) WHERE is_current = 1;
CREATE TABLE project_styles (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  source_type TEXT NOT NULL CHECK (source_type IN ('text', 'reference')),
  input_text TEXT NOT NULL DEFAULT '',
  style_prompt_en TEXT NOT NULL DEFAULT '',
  reference_path TEXT,
  reference_file_name TEXT,
  is_active INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE
);
CREATE INDEX project_styles_project ON project_styles(project_id, created_at);
CREATE UNIQUE INDEX project_styles_one_active ON project_styles(project_id) WHERE is_active = 1;
CREATE TABLE scenes (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  script_id TEXT NOT NULL,
  scene_number INTEGER NOT NULL,
  title TEXT,
  synopsis TEXT,
  script_text TEXT,
  mood TEXT,
  time_of_day TEXT,
  start_seconds REAL,
  end_seconds REAL,
  duration_seconds REAL,
  status TEXT NOT NULL DEFAULT 'draft',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (id, user_id),
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE,
  FOREIGN KEY (script_id, user_id) REFERENCES scripts(id, user_id) ON DELETE CASCADE
);
CREATE INDEX scenes_project_script ON scenes(project_id, script_id, scene_number);
CREATE INDEX scenes_script ON scenes(script_id);
CREATE TABLE shots (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  scene_id TEXT NOT NULL,
  shot_number INTEGER NOT NULL,
  start_seconds REAL,
  end_seconds REAL,
  duration_seconds REAL,
  shot_size TEXT, camera_angle TEXT, camera_movement TEXT, composition TEXT,
  characters_visible TEXT NOT NULL DEFAULT '[]',
  action TEXT, location TEXT, lighting TEXT, emotion TEXT, dialogue TEXT, audio_notes TEXT,
  continuity_notes TEXT, storyboard_text TEXT,
  image_prompt TEXT, video_prompt TEXT, negative_prompt TEXT,
  image_prompt_ru TEXT, video_prompt_ru TEXT, negative_prompt_ru TEXT,
  final_prompt_en TEXT, final_prompt_ru TEXT, final_prompt_style_id TEXT,
  status TEXT NOT NULL DEFAULT 'draft',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (scene_id, user_id) REFERENCES scenes(id, user_id) ON DELETE CASCADE
);
CREATE INDEX shots_scene ON shots(scene_id, shot_number);
CREATE TABLE characters (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  name TEXT NOT NULL,
  role TEXT,
  description TEXT,
  appearance TEXT NOT NULL DEFAULT '{}',
  personality TEXT NOT NULL DEFAULT '{}',
  wardrobe TEXT NOT NULL DEFAULT '{}',
  master_prompt TEXT,
  approved INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE
);
CREATE INDEX characters_project ON characters(project_id, sort_order);
CREATE TABLE locations (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT, visual_style TEXT, architecture_or_nature TEXT, lighting TEXT, atmosphere TEXT,
  time_of_day TEXT, color_palette TEXT, continuity_rules TEXT, master_prompt TEXT,
  approved INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE
);
CREATE INDEX locations_project ON locations(project_id, sort_order);
)SQL"},
      {"0003_account", R"SQL(
CREATE TABLE subscriptions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE REFERENCES auth_users(id) ON DELETE CASCADE,
  plan TEXT NOT NULL DEFAULT 'free' CHECK (plan IN ('free', 'creator', 'pro')),
  status TEXT NOT NULL DEFAULT 'active',
  provider TEXT,
  provider_customer_id TEXT,
  provider_subscription_id TEXT,
  ai_credits_monthly INTEGER NOT NULL DEFAULT 10 CHECK (ai_credits_monthly >= 0),
  ai_credits_used INTEGER NOT NULL DEFAULT 0 CHECK (ai_credits_used >= 0),
  current_period_end TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
-- Money records outlive the project they mention: project_id is not a reference.
CREATE TABLE ai_usage (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  project_id TEXT,
  action TEXT NOT NULL,
  credits_used INTEGER NOT NULL CHECK (credits_used >= 0),
  created_at TEXT NOT NULL
);
CREATE INDEX ai_usage_user_created ON ai_usage(user_id, created_at);
CREATE TABLE credit_refunds (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  project_id TEXT,
  action TEXT,
  credits INTEGER NOT NULL CHECK (credits >= 0),
  reason TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX credit_refunds_user_created ON credit_refunds(user_id, created_at);
CREATE TABLE storage_objects (
  id TEXT PRIMARY KEY,
  bucket TEXT NOT NULL,
  name TEXT NOT NULL,
  user_id TEXT REFERENCES auth_users(id) ON DELETE SET NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (bucket, name)
);
)SQL"},
  };
  return m;
}

}  // namespace qb
