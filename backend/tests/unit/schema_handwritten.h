// The schema steps as they were first written by hand, before the SQL was
// generated from the table definitions. Databases made by them are in use:
// the definitions must describe them exactly.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Returns the steps as (name, SQL) pairs in the order they are listed, built once into a
// function-local static on first call. Each owned table carries user_id, and a child points at its
// parent through the pair (parent id, user_id), which the parent declares UNIQUE (id, user_id).
// The database therefore refuses a child whose owner differs from its parent's, and ON DELETE
// CASCADE removes children with their parent. Partial unique indexes allow at most one current
// script per project and type, one active style per project and one approved frame per subject.
inline const std::vector<std::pair<std::string, std::string>>& handwritten_migrations() {
  static const std::vector<std::pair<std::string, std::string>> m = {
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
      {"0004_auth_limits", R"SQL(
CREATE TABLE auth_limits (
  id TEXT PRIMARY KEY,
  tokens REAL NOT NULL,
  at_ms INTEGER NOT NULL
);
)SQL"},
      {"0005_production_breakdown", R"SQL(
-- Breakdown sheets of each scene and their elements; the user's edits are kept apart (origin).
CREATE TABLE breakdown_sheets (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  scene_id TEXT NOT NULL UNIQUE,
  int_ext TEXT,
  day_night TEXT,
  eighths INTEGER NOT NULL DEFAULT 1 CHECK (eighths > 0),
  location TEXT,
  strip_order INTEGER,
  day_break INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE,
  FOREIGN KEY (scene_id, user_id) REFERENCES scenes(id, user_id) ON DELETE CASCADE
);
CREATE INDEX breakdown_sheets_project ON breakdown_sheets(project_id);
CREATE TABLE breakdown_elements (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  scene_id TEXT NOT NULL,
  category TEXT NOT NULL CHECK (category IN ('cast', 'background', 'props', 'wardrobe', 'makeup_hair', 'vehicles', 'animals', 'special_effects', 'stunts', 'sound', 'set_dressing')),
  name TEXT NOT NULL CHECK (name <> ''),
  origin TEXT NOT NULL DEFAULT 'user' CHECK (origin IN ('engine', 'user')),
  hidden INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE,
  FOREIGN KEY (scene_id, user_id) REFERENCES scenes(id, user_id) ON DELETE CASCADE
);
CREATE INDEX breakdown_elements_scene ON breakdown_elements(scene_id, category, sort_order);
CREATE INDEX breakdown_elements_project ON breakdown_elements(project_id);
)SQL"},
      {"0100_functions_ledger", R"SQL(
-- Credits taken for a request that is still running. Closed by the spend
-- (ai_usage) or by a refund (credit_refunds); one left by a stopped process
-- is refunded at the next start.
CREATE TABLE credit_reservations (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  project_id TEXT,
  action TEXT NOT NULL,
  credits INTEGER NOT NULL CHECK (credits > 0),
  created_at TEXT NOT NULL
);
CREATE INDEX credit_reservations_created ON credit_reservations(created_at);
-- Test-mode checkout sessions; id is the digest of the page token.
CREATE TABLE checkout_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  plan TEXT NOT NULL CHECK (plan IN ('creator', 'pro')),
  status TEXT NOT NULL CHECK (status IN ('open', 'completed', 'cancelled')),
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  completed_at TEXT
);
)SQL"},
      {"0101_checkout_payments_holders", R"SQL(
ALTER TABLE checkout_sessions ADD COLUMN provider TEXT NOT NULL DEFAULT 'quillary-test';
CREATE INDEX checkout_sessions_user_status ON checkout_sessions(user_id, status);
CREATE TABLE payment_events (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  received_at TEXT NOT NULL
);
ALTER TABLE credit_reservations ADD COLUMN holder TEXT;
)SQL"},
      {"0102_frames", R"SQL(
-- Pictures made by an image service for shots and bible entries; every version kept.
CREATE TABLE frames (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  subject_kind TEXT NOT NULL CHECK (subject_kind IN ('shot', 'character', 'location')),
  subject_id TEXT NOT NULL,
  storage_path TEXT NOT NULL,
  content_type TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  prompt TEXT NOT NULL DEFAULT '',
  approved INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  FOREIGN KEY (project_id, user_id) REFERENCES projects(id, user_id) ON DELETE CASCADE
);
CREATE INDEX frames_subject ON frames(project_id, subject_id, created_at);
CREATE UNIQUE INDEX frames_one_approved ON frames(subject_id) WHERE approved = 1;
)SQL"},
  };
  // The returned reference points to the static vector, which lives until the program ends, so
  // callers may keep it without copying.
  return m;
}
