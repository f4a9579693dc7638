// The test engine: small fixed answers shaped by the input, so tests can tell
// one call's rows from another's and the benchmark measures the functions, not
// the AI. Compiled only into test builds (QUILLARY_TEST_ENGINE).
#include "engines.h"

#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

namespace qf {
namespace {

using namespace quillary::engine;

// Any input that contains kTestFailMarker makes the call fail, which lets a test cause a failure
// through its input.
bool marked(const std::string& s) { return s.find(kTestFailMarker) != std::string::npos; }
Error failure(const char* task) { return Error{"TEST_ENGINE_FAILURE", std::string(task) + " was told to fail"}; }

// Splits on '\n' and drops a trailing '\r'. A final newline adds no empty line, and empty text
// gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// A scene heading is any line that starts with "INT." or "EXT.".
bool heading(const std::string& l) { return l.rfind("INT.", 0) == 0 || l.rfind("EXT.", 0) == 0; }

class TestEngine final : public Engine {
 public:
  std::string name() const override { return "test"; }

  Result<Screenplay> ideaToScript(const ScreenplayRequest& r) override {
    if (marked(r.text) || marked(r.title)) return failure("idea_to_script");
    // The hang marker holds the call for a minute before it answers.
    if (r.text.find(kTestHangMarker) != std::string::npos) std::this_thread::sleep_for(std::chrono::minutes(1));
    Screenplay s;
    s.title = r.title;
    // substr copies fewer than 40 characters when the text is shorter.
    s.logline = "A test story about " + r.text.substr(0, 40);
    s.synopsis = "Synopsis of " + r.title;
    s.content = "INT. TEST ROOM - DAY\n\nANNA looks at the idea.\n\nANNA\n" + r.text + "\n";
    s.language = r.language;
    return s;
  }

  // Each heading starts a scene, numbered from 1 and lasting 30 seconds, so scene 3 runs from 60
  // to 90. Lines before the first heading and blank lines are dropped; the rest are joined by '\n'
  // into the current scene.
  Result<std::vector<Scene>> scriptToScenes(const BreakdownRequest& r) override {
    if (marked(r.text)) return failure("script_to_scenes");
    std::vector<Scene> out;
    for (const auto& l : lines_of(r.text)) {
      if (heading(l)) {
        Scene s;
        s.scene_number = static_cast<int>(out.size()) + 1;
        s.title = l;
        s.synopsis = "Scene at " + l;
        s.start_seconds = (s.scene_number - 1) * 30.0;
        s.duration_seconds = 30;
        s.end_seconds = s.start_seconds + 30;
        out.push_back(s);
      } else if (!out.empty() && !l.empty()) {
        out.back().script_text += (out.back().script_text.empty() ? "" : "\n") + l;
      }
    }
    return out;
  }

  // Always returns two 5-second shots placed after the scene's start. For a scene starting at 60
  // they are 60–65 ("Wide") and 65–70 ("Close-up"); with no scene they start at 0.
  Result<std::vector<Shot>> sceneToStoryboard(const StoryboardRequest& r) override {
    if (marked(r.text)) return failure("scene_to_storyboard");
    std::vector<Shot> out;
    for (int i = 1; i <= 2; ++i) {
      Shot s;
      s.shot_number = i;
      s.start_seconds = (r.scene ? r.scene->start_seconds : 0) + (i - 1) * 5.0;
      s.duration_seconds = 5;
      s.end_seconds = s.start_seconds + 5;
      s.shot_size = i == 1 ? "Wide" : "Close-up";
      s.camera_angle = "Eye level";
      s.characters_visible = {"ANNA"};
      s.action = "Shot " + std::to_string(i) + " of: " + r.text.substr(0, 60);
      s.storyboard_text = s.action;
      out.push_back(s);
    }
    return out;
  }

  Result<ShotPrompts> shotPrompts(const ShotPromptsRequest& r) override {
    if (marked(r.text)) return failure("shot_prompts");
    ShotPrompts p;
    p.image_prompt = "Setup for " + r.text;
    p.video_prompt = "Action for " + r.text;
    p.negative_prompt = "no text, no watermark";
    return p;
  }

  // A character is any non-empty, non-heading line with no lowercase letter, counted once by exact
  // text. In ideaToScript's content, "ANNA" qualifies and becomes the lead, while "ANNA looks at
  // the idea." does not.
  Result<std::vector<Character>> extractCharacters(const ExtractRequest& r) override {
    if (marked(r.text)) return failure("extract_characters");
    std::vector<Character> out;
    for (const auto& l : lines_of(r.text)) {
      bool caps = !l.empty() && !heading(l);
      for (char c : l)
        if (std::islower(static_cast<unsigned char>(c))) caps = false;
      bool seen = false;
      for (const auto& c : out) seen = seen || c.name == l;
      if (caps && !seen) {
        Character c;
        c.name = l;
        c.role = out.empty() ? "lead" : "supporting";
        c.description = "Test character " + l;
        c.master_prompt = "Character: " + l;
        c.sort_order = static_cast<int>(out.size());
        out.push_back(c);
      }
    }
    return out;
  }

  Result<std::vector<Location>> extractLocations(const ExtractRequest& r) override {
    if (marked(r.text)) return failure("extract_locations");
    std::vector<Location> out;
    for (const auto& l : lines_of(r.text)) {
      if (!heading(l)) continue;
      Location loc;
      // Cuts the five-character "INT. " or "EXT. " prefix, so "INT. TEST ROOM - DAY" gives "TEST
      // ROOM - DAY".
      loc.name = l.substr(5);
      loc.description = "Test location " + loc.name;
      loc.master_prompt = "Location: " + loc.name;
      loc.sort_order = static_cast<int>(out.size());
      out.push_back(loc);
    }
    return out;
  }

  Result<StyleResult> styleFromText(const StyleTextRequest& r) override {
    if (marked(r.input_text)) return failure("style_from_text");
    return StyleResult{"Test style: " + r.input_text};
  }

  Result<StyleResult> styleFromImage(const StyleImageRequest& r) override {
    if (marked(r.input_text)) return failure("style_from_image");
    // The answer names the image's byte count, so a test can tell that the decoded bytes reached
    // the engine.
    return StyleResult{"Test style from a " + std::to_string(r.image_bytes.size()) + "-byte image"};
  }

  Result<Translation> translatePrompt(const TranslateRequest& r) override {
    if (marked(r.final_prompt_en)) return failure("translate_prompt");
    // Returns the English text unchanged with a "[ru] " copy as the translation.
    return Translation{r.final_prompt_en, "[ru] " + r.final_prompt_en};
  }
};

}  // namespace

std::shared_ptr<Engine> make_test_engine() { return std::make_shared<TestEngine>(); }

}  // namespace qf
