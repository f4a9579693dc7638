// One language per prompt field: the language a text is in, texts made to read in
// one language, and the prompts and translations of shots from screenplays in either.
#include <gtest/gtest.h>

#include "common.h"
#include "engine.h"
#include "internal.h"
#include "language.h"
#include "prompts.h"

using namespace quillary::engine;
using namespace quillary::engine::detail;

namespace {

// Words of the other script, quoted originals and the given names aside.
size_t stray(const std::string& field, bool ru, const std::vector<std::string>& names) {
  // withoutOriginals removes quoted originals first, so a quoted English phrase in a Russian field
  // is not counted. foreignWords then counts the words of the other language, skipping the given
  // names.
  return foreignWords(withoutOriginals(field), ru, names);
}

}  // namespace

TEST(Language, DetectedByCommonWordsThenLetters) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The cases cover plain, mixed and heading-only texts. Digits-only and empty texts give an empty
  // code.
  const Case cases[] = {
      {"INT. KITCHEN - NIGHT\n\nAnna pours the tea and looks at the door.", "en"},
      {"ИНТ. КУХНЯ - НОЧЬ\n\nАнна наливает чай и смотрит на дверь.", "ru"},
      // names and a word of the other language do not decide
      {"Ivan Petrov walks into the bar and orders a beer. \"Na zdorovye,\" he says.", "en"},
      {"Иван заходит в бар. Он говорит: \"OK, Bob\", и садится у окна с iPhone.", "ru"},
      {"The old woman whispers «спасибо» and closes the door behind her.", "en"},
      {"Джон Смит стоит у машины, на капоте надпись STOP, и он ждёт.", "ru"},
      // headings and cues in capitals count only when there is nothing else
      {"EXT. МОСКВА - ДЕНЬ", "ru"},
      {"INT. ROOM - DAY", "en"},
      {"Привет", "ru"},
      {"12:30 — 14:00", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(detectLanguage(c.text), c.want) << c.text;
  // a request's own language wins; "auto" and a missing one are detected
  EXPECT_TRUE(wantsRussian("ru", "The end."));
  EXPECT_FALSE(wantsRussian("en", "Конец."));
  EXPECT_TRUE(wantsRussian("auto", "Конец фильма, и все уходят."));
  EXPECT_FALSE(wantsRussian("", "The end of it all, and they leave."));
}

TEST(Language, TextsReadInOneLanguageOrQuoteTheOriginal) {
  struct Case {
    const char* text;
    bool toRu;
    Rendering how;
    const char* want;
  };
  // Terms treats a comma-separated list part by part, and FreeText treats a sentence. What the
  // glossary covers is translated, and anything else is quoted with a note naming the original
  // language.
  const Case cases[] = {
      // already in the prompt's language, names aside
      {"Anna pours tea.", false, Rendering::FreeText, "Anna pours tea."},
      {"Brick сидит у бассейна.", true, Rendering::Terms, "Brick сидит у бассейна."},
      // the engine's own terms, alone and as lists
      {"ночной интерьер, тёплые практические лампы, глубокие тени", false, Rendering::Terms,
       "night interior, warm practical lamps, deep shadows"},
      {"night exterior, moonlight and practical street lights", true, Rendering::Terms,
       "ночная натура, лунный свет и уличные фонари"},
      // Russian action the glossary reads whole becomes English; the rest is quoted
      {"Анна сидит у окна.", false, Rendering::FreeText, "Анна sits by window."},
      {"Печкин появляется из-за угла с сумкой, полной газет, и звонит.", false, Rendering::FreeText,
       "\u2018Печкин появляется из-за угла с сумкой, полной газет, и звонит\u2019 (in the original Russian)."},
      // English action is never translated word by word into Russian
      {"Brick walks to the door.", true, Rendering::FreeText,
       "\u00ABBrick walks to the door\u00BB (в оригинале на английском)."},
      {"Wide shot, kitchen, the zeppelin hovers", true, Rendering::Terms,
       "Общий план, кухня, \u00ABthe zeppelin hovers\u00BB (в оригинале на английском)"},
      {"soft window light, very close", true, Rendering::Terms,
       "\u00ABsoft window light, very close\u00BB (в оригинале на английском)"},
  };
  // Names in both scripts are passed, so they are neither translated nor counted as stray.
  const std::vector<std::string> names = {"Anna", "Анна", "Brick", "Печкин"};
  for (const auto& c : cases) {
    std::string got = inLanguage(c.text, c.toRu, names, c.how);
    EXPECT_EQ(got, c.want) << c.text;
    // Once quotes and names are removed, no word of the other language may remain in any result.
    EXPECT_EQ(stray(got, c.toRu, names), 0u) << got;
  }
  // "Фёдора" and "Brick's" are forms of the names
  EXPECT_EQ(foreignWords("Дом Дяди Фёдора", false, {"Дядя Фёдор"}), 1u);
  // For a Russian target, "Brick's" counts as a form of the name, so only "pool" counts, giving 1.
  EXPECT_EQ(foreignWords("Brick's pool", true, {"Brick"}), 1u);
}

namespace {

// A screenplay file paired with the output language to check it in.
struct Project {
  const char* file;
  const char* language;  // the project's output language
};

// Every prompt field of every shot of a screenplay, with the whole screenplay as context.
void checkOneLanguage(const std::filesystem::path& path, const std::string& language) {
  // GTEST_SKIP here returns only from this helper, so the caller's loop goes on to the next
  // project.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  auto engine = makeBuiltInEngine();
  // The whole screenplay is shared through one pointer, so every storyboard and prompt call
  // receives the full text as context.
  auto text = std::make_shared<const std::string>(qtest::readFile(path));
  auto scenes = engine->scriptToScenes({*text, language, std::nullopt});
  ASSERT_TRUE(scenes.ok());
  auto people = engine->extractCharacters({*text, language});
  ASSERT_TRUE(people.ok());
  size_t fields = 0;
  for (const Scene& scene : scenes.value()) {
    // Each scene is split into shots, and each shot then gets prompts. The scene and the full text
    // are passed at both steps.
    auto shots = engine->sceneToStoryboard({scene.script_text, language, scene, text, {}});
    ASSERT_TRUE(shots.ok());
    for (const Shot& shot : shots.value()) {
      auto p = engine->shotPrompts({shot.storyboard_text, shot, scene, text, {}});
      ASSERT_TRUE(p.ok());
      // The allowed names are the shot's visible characters plus every extracted character.
      std::vector<std::string> names = shot.characters_visible;
      for (const auto& c : people.value()) names.push_back(c.name);
      const auto& v = p.value();
      // English fields are checked for stray Russian words, and Russian fields for stray English
      // ones.
      for (const auto* f : {&v.image_prompt, &v.video_prompt, &v.negative_prompt}) {
        EXPECT_EQ(stray(*f, false, names), 0u) << path.filename() << " " << language << ": " << *f;
        ++fields;
      }
      for (const auto* f : {&v.image_prompt_ru, &v.video_prompt_ru, &v.negative_prompt_ru}) {
        EXPECT_EQ(stray(*f, true, names), 0u) << path.filename() << " " << language << ": " << *f;
        ++fields;
      }
    }
  }
  // Guards against a run that yields no shots at all, which would otherwise pass with nothing
  // checked.
  EXPECT_GT(fields, 0u);
}

}  // namespace

TEST(Language, EveryPromptFieldInOneLanguage) {
  // Both shared screenplays are checked in both output languages, including each read in the other
  // language.
  const Project projects[] = {{"brick_and_steel.fountain", "ru"},
                              {"brick_and_steel.fountain", "en"},
                              {"ru_prostokvashino.txt", "en"},
                              {"ru_prostokvashino.txt", "ru"}};
  for (const auto& p : projects) checkOneLanguage(qtest::sharedData() / "screenplays" / p.file, p.language);
  for (const char* f : {"ru_dacha.fountain", "en_night_ferry.fountain"})
    for (const char* lang : {"en", "ru"}) checkOneLanguage(qtest::fixtures() / f, lang);
}

TEST(Language, PromptsSayTheStateOfThePeopleAndTheEraInEachLanguage) {
  Scene scene;
  scene.title = "ИНТ. КУХНЯ - НОЧЬ";
  scene.script_text = "ИНТ. КУХНЯ - НОЧЬ\n\nАнна наливает чай.\n";
  Shot shot;
  shot.shot_size = "Средний план";
  shot.camera_angle = "На уровне глаз";
  shot.camera_movement = "Статика";
  shot.characters_visible = {"Анна"};
  shot.action = "Анна наливает чай.";
  shot.lighting = "ночной интерьер, тёплые практические лампы";
  SceneContext ctx;
  ctx.era = "1977";
  ctx.people.push_back({"Анна", 'f', "70", "", "серое пальто"});
  // The Russian heading is read into a place and a time in each language. A night interior also
  // puts daylight terms into both negative prompts.
  ShotPrompts p = shotPrompts(shot, scene, "", ctx);
  EXPECT_NE(p.image_prompt.find("Kitchen (interior, night)"), std::string::npos) << p.image_prompt;
  // The Russian person entry is described in English as a woman of 70 wearing clothes, and in
  // Russian with the clothing given.
  EXPECT_NE(p.image_prompt.find("Анна (a woman, 70 years old, wearing"), std::string::npos) << p.image_prompt;
  EXPECT_NE(p.image_prompt.find("Era: 1977."), std::string::npos) << p.image_prompt;
  EXPECT_NE(p.image_prompt_ru.find("Кухня (интерьер, ночь)"), std::string::npos) << p.image_prompt_ru;
  EXPECT_NE(p.image_prompt_ru.find("Анна (женщина, 70 лет, одежда: серое пальто)"), std::string::npos)
      << p.image_prompt_ru;
  EXPECT_NE(p.image_prompt_ru.find("Эпоха: 1977."), std::string::npos);
  EXPECT_NE(p.negative_prompt.find("daylight, bright blue sky"), std::string::npos) << p.negative_prompt;
  EXPECT_NE(p.negative_prompt_ru.find("дневной свет, ярко-синее небо"), std::string::npos);
  // "contemporary" only where nothing gives the era
  ctx.era.clear();
  p = shotPrompts(shot, scene, "", ctx);
  EXPECT_NE(p.image_prompt.find("Era: contemporary."), std::string::npos) << p.image_prompt;
  EXPECT_NE(p.image_prompt_ru.find("Эпоха: современность."), std::string::npos);
  // an English screenplay in a Russian project: a spoken line is quoted as the original
  Scene en;
  en.title = "EXT. BRICK'S POOL - DAY";
  Shot line;
  line.characters_visible = {"Brick"};
  line.action = "Brick dives in.";
  line.dialogue = "Where is Steel?";
  // With an empty SceneContext and an English heading, the Russian fields quote the English
  // dialogue and place name, while the setting and time words are translated.
  p = shotPrompts(line, en, "", SceneContext{});
  EXPECT_NE(p.video_prompt.find("Lip-sync to the line: Where is Steel?"), std::string::npos) << p.video_prompt;
  EXPECT_NE(p.video_prompt_ru.find("Синхрон реплики: \u00ABWhere is Steel?\u00BB (в оригинале на английском)."),
            std::string::npos)
      << p.video_prompt_ru;
  EXPECT_NE(p.image_prompt_ru.find("\u00ABBrick's Pool\u00BB (в оригинале на английском), натура, день"),
            std::string::npos)
      << p.image_prompt_ru;
}

TEST(Language, TheStoryboardsOwnDialogueSentencesAreSaidInEachLanguage) {
  struct Case {
    const char* action;
    const char* en;
    const char* ru;
  };
  // Each action is a dialogue-staging sentence. Its fixed frame is rewritten in the target
  // language, but the names stay in the script they came in. A parenthetical is translated too, so
  // (смеётся) becomes (laughs).
  const Case cases[] = {
      {"Anna speaks to Boris", "Anna speaks to Boris.", "Anna говорит, Boris слушает."},
      {"Анна говорит, Борис слушает (смеётся)", "Анна speaks to Борис (laughs).",
       "Анна говорит, Борис слушает (смеётся)."},
      {"Anna and Boris speak at once", "Anna and Boris speak at once.", "Anna и Boris говорят одновременно."},
      {"Борис реагирует на слова: Анна", "Борис reacts to Анна's words.", "Борис реагирует на слова: Анна."},
      {"Anna speaks", "Anna speaks.", "Anna говорит."},
  };
  for (const auto& c : cases) {
    Shot shot;
    shot.characters_visible = {"Anna", "Boris", "Анна", "Борис"};
    shot.action = c.action;
    ShotPrompts p = shotPrompts(shot, std::nullopt, "", SceneContext{});
    EXPECT_NE(p.image_prompt.find(c.en), std::string::npos) << p.image_prompt;
    EXPECT_NE(p.image_prompt_ru.find(c.ru), std::string::npos) << p.image_prompt_ru;
  }
}

TEST(Language, PaidTranslationIsRussianLineByLine) {
  auto engine = makeBuiltInEngine();
  Scene scene;
  scene.title = "EXT. BRICK'S POOL - DAY";
  scene.script_text = "EXT. BRICK'S POOL - DAY\n\nBRICK (40s) floats on a raft. STEEL brings beers.\n";
  Shot shot;
  shot.characters_visible = {"Brick", "Steel"};
  shot.action = "Brick floats on a raft. Steel brings beers.";
  // The prompts are built first and stored on the shot, so translatePrompt can reuse their Russian
  // forms for the lines that match.
  auto parts = engine->shotPrompts({"", shot, scene});
  ASSERT_TRUE(parts.ok());
  shot.image_prompt = parts.value().image_prompt;
  shot.video_prompt = parts.value().video_prompt;
  shot.negative_prompt = parts.value().negative_prompt;
  shot.image_prompt_ru = parts.value().image_prompt_ru;
  shot.video_prompt_ru = parts.value().video_prompt_ru;
  shot.negative_prompt_ru = parts.value().negative_prompt_ru;
  // The Style line holds known terms, which are translated, and a lens name, which is not known
  // and is quoted.
  const std::string full = "Timecode: 00:00:00 — 00:00:04\nWhere: " + shot.image_prompt +
                           "\nWho: Brick, Steel\nWhat they are doing: " + shot.video_prompt +
                           "\nStyle: Black-and-white cinematic look. Palette: black-and-white, no colour, rich silver "
                           "greys. Contrast: hard, high contrast. Lens: Cooke primes.\nNegative prompt: " +
                           shot.negative_prompt;
  auto r = engine->translatePrompt({full, shot});
  ASSERT_TRUE(r.ok());
  const std::string& ru = r.value().final_prompt_ru;
  EXPECT_NE(ru.find("Где: " + shot.image_prompt_ru), std::string::npos) << ru;
  EXPECT_NE(ru.find("Палитра: чёрно-белая, без цвета."), std::string::npos) << ru;
  EXPECT_NE(ru.find("Контраст: жёсткий высокий контраст."), std::string::npos) << ru;
  EXPECT_NE(ru.find("Объектив: \u00ABCooke primes\u00BB (в оригинале на английском)."), std::string::npos) << ru;
  // Every line of the Russian result is checked on its own for stray English, with the two names
  // allowed.
  std::istringstream lines(ru);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(stray(line, true, {"Brick", "Steel"}), 0u) << line;
}
