// Cast quality of the built-in engine, screenplay by screenplay, through the
// engine's own requests as the client makes them: scenes against the master
// headings, the character bible against a hand-made list of the people, who is
// put in frame, voice-over lines lip-synced, angles that repeat the size, and
// the genders and ages the bible gives.
//
// Hand-made lists: fixtures/<screenplay file stem>.people (see people_list.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "names.h"
#include "parser.h"
#include "people_list.h"
#include "text.h"

namespace fs = std::filesystem;
using namespace quillary::engine;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lines that open a scene with INT., EXT. and their kin.
int masterHeadings(const std::string& screenplay) {
  // Counts the parsed scenes that are not the prologue and whose heading has an interior/exterior
  // part.
  int n = 0;
  for (const auto& s : parseScreenplay(screenplay).scenes)
    if (!s.prologue && !s.heading.int_ext.empty()) ++n;
  return n;
}

// Looks for V.O., O.S. or O.C. in the speaker part before the first colon; a line with no colon is
// checked whole.
bool offscreen(const std::string& line) {
  std::string head = line.substr(0, line.find(':'));
  return head.find("V.O.") != std::string::npos || head.find("O.S.") != std::string::npos ||
         head.find("O.C.") != std::string::npos;
}

// statics and eyeLevel count only English shots, which makes englishShots their base; every other
// field is summed over all screenplays.
struct Totals {
  int statics = 0, eyeLevel = 0, englishShots = 0;
  int screenplays = 0, shots = 0, nonPeopleInFrame = 0, lipSyncedVoices = 0, angleIsSize = 0, nonPeopleInCast = 0,
      missing = 0, genderErrors = 0, ageErrors = 0, sceneMismatch = 0;
};

void report(const fs::path& file, Totals& totals) {
  const std::string content = readFile(file);
  // Decides the language from the first 20000 bytes; substr stops at the end of a shorter file.
  const bool ru = text::isCyrillic(content.substr(0, 20000));
  const char* lang = ru ? "ru" : "en";
  auto engine = makeBuiltInEngine();
  auto scenes = engine->scriptToScenes({content, lang, std::nullopt});
  auto bible = engine->extractCharacters({content, lang});
  if (!scenes.ok() || !bible.ok()) {
    std::printf("%s: engine error\n", file.filename().c_str());
    return;
  }
  // "en_pinwheel.printed.txt" is read against the list of "en_pinwheel"
  const std::string name = file.filename().string();
  // The list name is the file name up to its first dot, so every text form of a screenplay shares
  // one list.
  const fs::path listPath = fs::path(QUILLARY_QUALITY_FIXTURES) / (name.substr(0, name.find('.')) + ".people");
  const PeopleList list = readPeopleList(readFile(listPath));
  // Only when the list file exists are the cast checks, the missing people and the strangers in
  // frame counted.
  const bool listed = fs::exists(listPath);
  ++totals.screenplays;

  int master = masterHeadings(content);
  // A scene count written in the list overrides the count of master headings.
  int expected = list.scenes > 0 ? list.scenes : master;
  std::printf("%s\n  scenes %zu (master headings %d, expected %d)%s\n", file.filename().c_str(), scenes.value().size(),
              master, expected, static_cast<int>(scenes.value().size()) == expected ? "" : "  MISMATCH");
  if (static_cast<int>(scenes.value().size()) != expected) ++totals.sceneMismatch;

  // the bible against the list
  std::vector<std::string> names, extras;
  for (const auto& c : bible.value()) {
    names.push_back(c.name);
    if (listed && !list.find(c.name)) extras.push_back(c.name);
  }
  std::printf("  cast %zu: %s\n", names.size(), text::join(names, ", ").c_str());
  if (listed) {
    std::vector<std::string> missing, wrong;
    for (const auto& p : list.people) {
      const Character* found = nullptr;
      for (const auto& c : bible.value())
        if (p.matches(c.name)) found = &c;
      if (!found) {
        missing.push_back(p.names.front());
        continue;
      }
      // Reduces the bible's gender to m, f or - so it compares with the list's gender letter.
      std::string g = found->appearance.gender == "Male" ? "m" : found->appearance.gender == "Female" ? "f" : "-";
      if (!p.gender.empty() && g != p.gender) {
        wrong.push_back(found->name + " gender " + g + " (list " + p.gender + ")");
        ++totals.genderErrors;
      }
      // Only the bible's age is lowercased before the comparison; the list's age is compared as
      // read.
      if (!p.age.empty() && text::lower(found->appearance.approximate_age) != p.age) {
        wrong.push_back(found->name + " age '" + found->appearance.approximate_age + "' (list " + p.age + ")");
        ++totals.ageErrors;
      }
    }
    totals.missing += static_cast<int>(missing.size());
    totals.nonPeopleInCast += static_cast<int>(extras.size());
    std::printf("  not people in the cast %zu%s%s\n  people missing %zu%s%s\n", extras.size(),
                extras.empty() ? "" : ": ", text::join(extras, ", ").c_str(), missing.size(),
                missing.empty() ? "" : ": ", text::join(missing, ", ").c_str());
    if (!wrong.empty()) std::printf("  facts wrong: %s\n", text::join(wrong, "; ").c_str());
  }

  // shots of every scene with the whole screenplay as context, as the client asks for them
  auto shared = std::make_shared<const std::string>(content);
  int shots = 0, nonPeople = 0, lipSynced = 0, angleSize = 0;
  std::set<std::string> strangers;
  for (const auto& row : scenes.value()) {
    // The whole screenplay goes in as context, but an empty character list is passed instead of
    // the bible.
    auto board = engine->sceneToStoryboard({row.script_text, lang, row, shared, {}});
    if (!board.ok()) continue;
    for (const auto& shot : board.value()) {
      ++shots;
      bool stranger = false;
      for (const auto& n : shot.characters_visible)
        if (listed && !list.find(n)) {
          stranger = true;
          strangers.insert(n);
        }
      // A shot counts once however many strangers it shows.
      nonPeople += stranger;
      // Case-insensitive, so "Close-up" as the angle and "close-up" as the size still count as a
      // repeat.
      angleSize += text::lower(shot.camera_angle) == text::lower(shot.shot_size);
      if (!ru) {
        ++totals.englishShots;
        totals.statics += shot.camera_movement == "Static";
        totals.eyeLevel += shot.camera_angle == "Eye level";
      }
      auto prompts = engine->shotPrompts({"", shot, row, shared, {}});
      // Only shots whose video prompt asks for lip-sync are examined, and one offscreen line in
      // the dialogue is enough to count the shot.
      if (!prompts.ok() || prompts.value().video_prompt.find("Lip-sync") == std::string::npos) continue;
      std::istringstream lines(shot.dialogue);
      bool voice = false;
      for (std::string line; std::getline(lines, line);) voice |= offscreen(line);
      lipSynced += voice;
    }
  }
  totals.shots += shots;
  totals.nonPeopleInFrame += nonPeople;
  totals.lipSyncedVoices += lipSynced;
  totals.angleIsSize += angleSize;
  std::printf("  shots %d; non-people in frame %d", shots, nonPeople);
  if (!strangers.empty()) std::printf(" (%s)", text::join({strangers.begin(), strangers.end()}, ", ").c_str());
  std::printf("; voice-over lip-synced %d; angle = size %d\n", lipSynced, angleSize);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  // With no arguments, reads every file of the shared screenplays directory, when it exists, and
  // then adds the engine's fixtures.
  if (files.empty()) {
    const char* env = std::getenv("QUILLARY_SHARED_DATA");
    fs::path shared = fs::path(env ? env : QUILLARY_SHARED_DATA) / "screenplays";
    if (fs::is_directory(shared)) {
      for (const auto& e : fs::directory_iterator(shared)) files.push_back(e.path());
    } else {
      std::printf("shared screenplays absent (%s): fixtures only\n", shared.c_str());
    }
    // the engine's own English fixtures that have a list, in every text form
    const fs::path fixtures = fs::path(QUILLARY_QUALITY_FIXTURES) / "../../../backend/engine/tests/fixtures";
    for (const auto& e : fs::directory_iterator(fixtures)) {
      const std::string name = e.path().filename().string();
      bool listed = fs::exists(fs::path(QUILLARY_QUALITY_FIXTURES) / (name.substr(0, name.find('.')) + ".people"));
      bool seen = std::any_of(files.begin(), files.end(), [&](const fs::path& f) { return f.filename() == name; });
      // A fixture is added only when it has a list, no file of the same name is already chosen,
      // and it is a .fountain or .txt file.
      if (listed && !seen && (e.path().extension() == ".fountain" || e.path().extension() == ".txt"))
        files.push_back(e.path());
    }
  }
  Totals t;
  for (const auto& f : files) report(f, t);
  // Each percentage is 0 when its base is zero, so a run without shots or English shots prints 0
  // rather than dividing by zero.
  std::printf(
      "\nall %d screenplays: %d shots; non-people in frame %d (%.1f %%); voice-over lip-synced %d; angle = size %d; "
      "non-people in the cast %d; people missing %d; gender errors %d; age errors %d; scene counts off %d; "
      "static %.0f %%, eye level %.0f %% of the English shots\n",
      t.screenplays, t.shots, t.nonPeopleInFrame, t.shots ? 100.0 * t.nonPeopleInFrame / t.shots : 0.0,
      t.lipSyncedVoices, t.angleIsSize, t.nonPeopleInCast, t.missing, t.genderErrors, t.ageErrors, t.sceneMismatch,
      t.englishShots ? 100.0 * t.statics / t.englishShots : 0.0,
      t.englishShots ? 100.0 * t.eyeLevel / t.englishShots : 0.0);
  return 0;
}
