// The records of the production pipeline as the client reads them. Each tab's
// own module (style/, scenes/, storyboard/, bibles/) owns its column list and
// the read that fills these shapes.

/** A style option of a project (`project_styles`), with the signed image address the list adds. */
export interface ProjectStyle {
  id: string;
  project_id: string;
  source_type: 'text' | 'reference';
  input_text: string;
  style_prompt_en: string;
  reference_path: string | null;
  reference_file_name: string | null;
  is_active: boolean;
  created_at: string;
  updated_at: string;
  /** Signed address of the reference image, valid for an hour; null without one. */
  reference_url: string | null;
}

/** One scene of a screenplay version (`scenes`); time columns normalised to number or null. */
export interface Scene {
  id: string;
  project_id: string;
  script_id: string;
  scene_number: number;
  title: string | null;
  synopsis: string | null;
  script_text: string | null;
  mood: string | null;
  time_of_day: string | null;
  start_seconds: number | null;
  end_seconds: number | null;
  duration_seconds: number | null;
  status: string;
}

/** One storyboard shot of a scene (`shots`). */
export interface Shot {
  id: string;
  scene_id: string;
  shot_number: number;
  start_seconds: number | null;
  end_seconds: number | null;
  duration_seconds: number | null;
  shot_size: string | null;
  camera_angle: string | null;
  camera_movement: string | null;
  composition: string | null;
  characters_visible: string[];
  action: string | null;
  location: string | null;
  lighting: string | null;
  emotion: string | null;
  dialogue: string | null;
  audio_notes: string | null;
  continuity_notes: string | null;
  storyboard_text: string | null;
  image_prompt: string | null;
  video_prompt: string | null;
  negative_prompt: string | null;
  image_prompt_ru: string | null;
  video_prompt_ru: string | null;
  negative_prompt_ru: string | null;
  final_prompt_en: string | null;
  final_prompt_ru: string | null;
  final_prompt_style_id: string | null;
  status: string;
}

type TextFields = Record<string, unknown>;

/** A character of the project's bible (`characters`). In the workspace, `master_prompt` holds the display prompt. */
export interface Character {
  id: string;
  project_id: string;
  name: string;
  role: string | null;
  description: string | null;
  appearance: TextFields;
  personality: TextFields;
  wardrobe: TextFields;
  master_prompt: string | null;
  approved: boolean;
  sort_order: number;
}

/** A location of the project's bible (`locations`). In the workspace, `master_prompt` holds the display prompt. */
export interface Location {
  id: string;
  project_id: string;
  name: string;
  description: string | null;
  visual_style: string | null;
  architecture_or_nature: string | null;
  lighting: string | null;
  atmosphere: string | null;
  time_of_day: string | null;
  color_palette: string | null;
  continuity_rules: string | null;
  master_prompt: string | null;
  approved: boolean;
  sort_order: number;
}
