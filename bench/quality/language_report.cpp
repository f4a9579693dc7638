// Language quality of the built-in engine on real screenplays: prompt fields
// that mix scripts, Russian prompt words left in Latin script, the key terms
// of style texts kept, and ideas whose people are named after place words.
// Names and quoted originals are aside in every count.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "language.h"

using namespace quillary::engine;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Accumulates per prompt field: mixed and fields for every field, words and latin only for Russian
// fields, and allWords and quoted for the share of quoted originals.
struct Tally {
  size_t fields = 0, mixed = 0, words = 0, latin = 0, allWords = 0, quoted = 0;
  std::string example;  // the first mixed field, to show what goes wrong
  void field(const std::string& text, bool ru, const std::vector<std::string>& names) {
    ++fields;
    std::string plain = detail::withoutOriginals(text);
    // Foreign words are counted on the text with quoted originals removed, so a quoted original
    // never makes a field mixed.
    size_t foreign = detail::foreignWords(plain, ru, names);
    if (foreign > 0) {
      ++mixed;
      if (example.empty()) example = text;
    }
    // words left in the screenplay's own language, quoted and marked as such
    auto whole = detail::scriptWords(text), kept = detail::scriptWords(plain);
    allWords += whole.latin + whole.cyrillic;
    // Words in the whole text minus those left after the originals are removed: the words inside
    // quoted originals.
    quoted += whole.latin + whole.cyrillic - kept.latin - kept.cyrillic;
    if (ru) {
      auto w = detail::scriptWords(plain);
      // foreignWords counts Latin words that are not names, so the Latin words left over are
      // names; for 10 Cyrillic and 3 Latin words of which 1 is foreign, nameWords is 2, words
      // becomes 11 and latin 1.
      size_t nameWords = w.latin - foreign;  // Latin words that are names
      words += w.latin + w.cyrillic - nameWords;
      latin += foreign;
    }
  }
};

// Percent of a in b, or 0 when b is zero.
double pct(size_t a, size_t b) { return b ? 100.0 * a / b : 0; }

// Every scene, shot and prompt of one screenplay as a project in `language`.
void screenplay(Engine& e, const fs::path& file, const std::string& language, Tally& en, Tally& ru, Tally& tr) {
  // Held in a shared pointer because the storyboard and prompt requests take the whole screenplay
  // that way.
  auto text = std::make_shared<const std::string>(readFile(file));
  auto scenes = e.scriptToScenes({*text, language, std::nullopt});
  if (!scenes.ok()) return;
  auto cast = e.extractCharacters({*text, language});
  // A failed bible gives an empty list, and the scenes and prompts still run without it.
  std::vector<Character> characters = cast.ok() ? cast.value() : std::vector<Character>{};
  for (const Scene& scene : scenes.value()) {
    auto shots = e.sceneToStoryboard({scene.script_text, language, scene, text, characters});
    if (!shots.ok()) continue;
    // Taken by copy, since the prompt fields are written into the shot before it is sent for
    // translation.
    for (Shot shot : shots.value()) {
      auto p = e.shotPrompts({shot.storyboard_text, shot, scene, text, characters});
      if (!p.ok()) continue;
      // The visible names plus the whole bible are the names each count sets aside.
      std::vector<std::string> names = shot.characters_visible;
      for (const auto& c : characters) names.push_back(c.name);
      const ShotPrompts& v = p.value();
      // English fields are tallied with ru false and the Russian fields with ru true, each in its
      // own tally.
      for (const auto* f : {&v.image_prompt, &v.video_prompt, &v.negative_prompt}) en.field(*f, false, names);
      for (const auto* f : {&v.image_prompt_ru, &v.video_prompt_ru, &v.negative_prompt_ru}) ru.field(*f, true, names);
      // the paid translation of the full prompt as the client composes it, with a style
      shot.image_prompt = v.image_prompt;
      shot.video_prompt = v.video_prompt;
      shot.negative_prompt = v.negative_prompt;
      shot.image_prompt_ru = v.image_prompt_ru;
      shot.video_prompt_ru = v.video_prompt_ru;
      shot.negative_prompt_ru = v.negative_prompt_ru;
      std::string who;
      for (const auto& n : shot.characters_visible) who += (who.empty() ? "" : ", ") + n;
      // The same timecode and thriller style for every shot, so the translated lines differ only
      // by the shot's own prompts.
      std::string full = "Timecode: 00:00:00 — 00:00:04\nWhere: " + v.image_prompt + "\nWho: " + who +
                         "\nWhat they are doing: " + v.video_prompt +
                         "\nStyle: Thriller cinematic look. Palette: cold steel-blue and teal palette. Contrast: "
                         "hard, high contrast.\nNegative prompt: " +
                         v.negative_prompt;
      auto t = e.translatePrompt({full, shot});
      if (!t.ok()) continue;
      std::istringstream lines(t.value().final_prompt_ru);
      // Each line of the translation is tallied as a field of its own.
      for (std::string line; std::getline(lines, line);) tr.field(line, true, names);
    }
  }
}

struct StyleCase {
  const char* input;
  const char* term;  // must appear in the style
};
// Each style text, in English or Russian, with the term the English style prompt must contain,
// compared without case.
const StyleCase kStyles[] = {
    {"black-and-white drama", "black-and-white"},
    {"чёрно-белый фильм о войне", "black-and-white"},
    {"monochrome city at night", "monochrome"},
    {"монохромная гамма, мягкий свет", "monochrome"},
    {"sepia memories of a village", "sepia"},
    {"сепия, старые фотографии", "sepia"},
    {"teal and orange action", "teal and orange"},
    {"бирюзово-оранжевая палитра", "teal and orange"},
    {"anime look with bright colours", "anime"},
    {"аниме, яркие цвета", "anime"},
    {"hand-drawn animation for kids", "2D animation"},
    {"мультфильм для детей", "2D animation"},
    {"claymation comedy", "claymation"},
    {"пластилиновая анимация", "claymation"},
    {"watercolour fairy tale", "watercolour"},
    {"акварель, сказка", "watercolour"},
    {"3D render, soft light", "3D CG render"},
    {"трёхмерная компьютерная графика", "3D CG render"},
    {"stop motion puppets", "stop-motion"},
    {"кукольная анимация", "stop-motion"},
    {"1970s crime thriller", "1970s"},
    {"триллер в стиле 80-х", "1980s"},
    {"девяностые, VHS", "1990s"},
    {"western at dusk", "western"},
    {"вестерн на закате", "western"},
    {"film noir", "noir"},
    {"нуар, дождь", "noir"},
    {"cyberpunk neon city", "cyberpunk"},
    {"киберпанк", "cyberpunk"},
    {"in the style of silent-era comedies", "silent-era comedies"},
};

struct IdeaCase {
  const char* idea;
  const char* language;
  std::vector<const char*> notNames;  // place words and adjectives of the idea, upper case
};
// Each idea with its language and the upper-case words that must not appear as a speaker in the
// script made from it.
const std::vector<IdeaCase> kIdeas = {
    {"A retired fisherman in Maine teaches his granddaughter to sail before the winter storms.", "en", {"MAINE"}},
    {"Two friends drive from New Mexico to Texas to scatter their father's ashes.", "en", {"NEW", "MEXICO", "TEXAS"}},
    {"A train driver on the last night run to Chicago must decide whether to stop for a stranger.",
     "en",
     {"CHICAGO", "TRAIN"}},
    {"In Paris, a shy baker falls in love with the woman who buys bread every morning.", "en", {"PARIS"}},
    {"Пожилой машинист везёт последний поезд через Сибирь и встречает дочь, которую не видел двадцать лет.",
     "ru",
     {"ПОЖИЛОЙ", "СИБИРЬ", "СИБИРИ"}},
    {"Молодая учительница приезжает в Тверь и находит старое письмо.", "ru", {"МОЛОДАЯ", "ТВЕРЬ"}},
    {"В Москве старый часовщик чинит часы, которые идут назад.", "ru", {"МОСКВЕ", "МОСКВА"}},
};

}  // namespace

int main() {
  auto engine = makeBuiltInEngine();
  std::vector<fs::path> files;
  const char* shared = std::getenv("QUILLARY_SHARED_DATA");
  // Takes .fountain and .txt files from the shared screenplays and the engine fixtures, skipping a
  // directory that does not exist and any file whose name contains "printed".
  for (const fs::path dir : {fs::path(shared ? shared : QUILLARY_SHARED_DATA) / "screenplays",
                             fs::path(QUILLARY_QUALITY_FIXTURES).parent_path().parent_path().parent_path() /
                                 "backend/engine/tests/fixtures"})
    if (fs::exists(dir))
      for (const auto& f : fs::directory_iterator(dir))
        if (f.path().extension() == ".fountain" || f.path().extension() == ".txt")
          if (f.path().filename().string().find("printed") == std::string::npos) files.push_back(f.path());
  // Sorted so the rows come out in the same order on every run.
  std::sort(files.begin(), files.end());

  std::printf("Prompt fields by screenplay and project language (names and quoted originals aside)\n");
  std::printf("%-34s %-4s %6s %9s %9s %10s %10s\n", "screenplay", "lang", "fields", "mixed EN", "mixed RU", "Latin RU",
              "mixed TR");
  Tally allEn, allRu, allTr;
  for (const auto& f : files)
    for (const char* lang : {"en", "ru", "auto"}) {
      Tally en, ru, tr;
      screenplay(*engine, f, lang, en, ru, tr);
      std::printf("%-34s %-4s %6zu %8.1f%% %8.1f%% %9.1f%% %9.1f%%\n", f.filename().string().c_str(), lang, en.fields,
                  pct(en.mixed, en.fields), pct(ru.mixed, ru.fields), pct(ru.latin, ru.words),
                  pct(tr.mixed, tr.fields));
      // Adds each run's tallies into the totals; a total keeps the first example it receives.
      for (auto [all, one] : {std::pair{&allEn, &en}, {&allRu, &ru}, {&allTr, &tr}}) {
        all->fields += one->fields;
        all->mixed += one->mixed;
        all->words += one->words;
        all->latin += one->latin;
        all->allWords += one->allWords;
        all->quoted += one->quoted;
        if (all->example.empty()) all->example = one->example;
      }
    }
  std::printf(
      "all: %zu English fields, %.1f%% mixed; %zu Russian fields, %.1f%% mixed, %.1f%% of words in Latin "
      "script; translated lines %.1f%% mixed\n",
      allEn.fields, pct(allEn.mixed, allEn.fields), allRu.fields, pct(allRu.mixed, allRu.fields),
      pct(allRu.latin, allRu.words), pct(allTr.mixed, allTr.fields));
  std::printf(
      "words quoted as the screenplay's original: %.1f%% of English prompts, %.1f%% of Russian prompts, "
      "%.1f%% of translated lines\n",
      pct(allEn.quoted, allEn.allWords), pct(allRu.quoted, allRu.allWords), pct(allTr.quoted, allTr.allWords));
  for (auto [name, t] : {std::pair{"English", &allEn}, {"Russian", &allRu}, {"translated", &allTr}})
    if (!t->example.empty()) std::printf("  first mixed %s field: %s\n", name, t->example.c_str());

  std::printf("\nStyle terms kept\n");
  size_t kept = 0;
  for (const auto& c : kStyles) {
    auto r = engine->styleFromText({c.input});
    // std::tolower works per byte, so only ASCII letters change; the terms are all Latin, so the
    // search is still case-blind for them.
    auto lower = [](std::string t) {
      for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return t;
    };
    bool ok = r.ok() && lower(r.value().style_prompt_en).find(lower(c.term)) != std::string::npos;
    kept += ok;
    if (!ok) std::printf("  LOST %-40s -> %s\n", c.term, r.ok() ? r.value().style_prompt_en.c_str() : "error");
  }
  std::printf("%zu of %zu key terms kept\n", kept, std::size(kStyles));

  std::printf("\nIdeas: people named after place words or adjectives\n");
  size_t bad = 0;
  for (const auto& c : kIdeas) {
    auto s = engine->ideaToScript({c.idea, "", c.language, 180.0});
    if (!s.ok()) continue;
    // A place word counts as a name when it stands alone on a line, as a speaker cue does, or is
    // followed by " (" as a cue with an extension is.
    for (const char* w : c.notNames)
      if (s.value().content.find(std::string("\n") + w + "\n") != std::string::npos ||
          s.value().content.find(std::string("\n") + w + " (") != std::string::npos) {
        ++bad;
        std::printf("  %s speaks in: %s\n", w, c.idea);
      }
  }
  std::printf("%zu ideas, %zu named after a place word or adjective\n", kIdeas.size(), bad);
  return 0;
}
