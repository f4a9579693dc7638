/*
 * Tests the built-in engine's text paths from end to end: turning a free-text idea into a
 * screenplay, translating a finished shot prompt into Russian, and building a style prompt from a
 * description. Each test builds an engine with makeBuiltInEngine and checks substrings and counts
 * of the returned strings, so other wording can change without breaking them. Screenplays from
 * ideaToScript are fed back through parseScreenplay, scriptToScenes and extractCharacters, so
 * these tests also depend on the parser and scene splitter reading the generator's output format.
 * Russian cases rely on qtest::hasCyrillic from common.h.
 */
#include <gtest/gtest.h>

#include <map>

#include "common.h"
#include "engine.h"
#include "parser.h"

using namespace quillary::engine;

TEST(Idea, ScreenplayFollowsIdeaLanguageAndRuntime) {
  auto engine = makeBuiltInEngine();
  const std::string idea =
      "Marta, a lighthouse keeper on a remote island, finds a stranger named Oskar washed ashore, but the storm "
      "cuts them off and she must decide whether to trust him.";
  // 300 s is a length the built-in generator can fill. 1200 and 5400 go beyond what its beats
  // cover, which is the case the else branch below expects.
  for (int seconds : {300, 1200, 5400}) {
    // The target is embedded in the idea text as a preamble, and the fourth request field stays
    // nullopt, so the generator must find and strip the preamble itself. Minutes come from integer
    // division, for example 5400 / 60 = 90.
    std::string text = "TARGET FINISHED RUNTIME: " + std::to_string(seconds) + " seconds (" +
                       std::to_string(seconds / 60) +
                       "m).\nTreat this as the intended finished film "
                       "duration. Do not mention this instruction in the screenplay.\n\nUSER IDEA:\n" +
                       idea;
    // The request fields are idea text, title, language and an optional target in seconds, as the
    // later calls with 90.0 and 300.0 show.
    auto r = engine->ideaToScript({text, "The Keeper", "en", std::nullopt});
    ASSERT_TRUE(r.ok());
    const Screenplay& s = r.value();
    // The preamble must not leak into the screenplay. The title, both names as dialogue cues on
    // lines of their own, and the setting words in capitals must all appear.
    EXPECT_EQ(s.content.find("TARGET FINISHED RUNTIME"), std::string::npos);
    EXPECT_NE(s.content.find("Title: The Keeper"), std::string::npos);
    EXPECT_NE(s.content.find("\nMARTA\n"), std::string::npos);
    EXPECT_NE(s.content.find("\nOSKAR\n"), std::string::npos);
    EXPECT_NE(s.content.find("LIGHTHOUSE"), std::string::npos);
    EXPECT_NE(s.content.find("ISLAND"), std::string::npos);
    EXPECT_NE(s.logline.find("Marta"), std::string::npos);
    // no looped filler: every line of dialogue and every paragraph of action is written once
    std::map<std::string, int> seen;
    // Action and dialogue texts are counted across all parsed scenes. A second occurrence of any
    // text fails and reports the runtime and the text, so a long target cannot be met by repeating
    // material.
    for (const auto& sc : parseScreenplay(s.content).scenes)
      for (const auto& e : sc.elements)
        if (e.kind == Kind::Action || e.kind == Kind::Dialogue)
          EXPECT_EQ(++seen[e.text], 1) << seconds << ": " << e.text;
    // The end_seconds of the last scene from scriptToScenes is taken as the runtime of the whole
    // draft.
    auto scenes = engine->scriptToScenes({s.content, "en", std::nullopt});
    ASSERT_TRUE(scenes.ok());
    // The scene count stays between 3 and 12 at all three targets.
    EXPECT_GE(scenes.value().size(), 3u);
    EXPECT_LE(scenes.value().size(), 12u);
    double total = scenes.value().back().end_seconds;
    // A [[Runtime note: marker in the content is what signals that the draft is shorter than the
    // target.
    const bool note = s.content.find("[[Runtime note:") != std::string::npos;
    if (seconds == 300) {
      // about a page a minute: its own breakdown lands near the target, and nothing is said
      EXPECT_NEAR(total, seconds, seconds * 0.25) << seconds;
      EXPECT_FALSE(note);
      EXPECT_EQ(s.logline.find("language model"), std::string::npos) << s.logline;
    } else {
      // more than the story's beats honestly fill: a shorter draft that says so
      EXPECT_LT(total, seconds * 0.5) << seconds;
      EXPECT_TRUE(note) << s.content.substr(0, 400);
      // The logline names the target in hours and minutes: 1200 s reads as 20 min, and 5400 s as 1
      // h 30 min.
      EXPECT_NE(s.logline.find(seconds == 1200 ? "the 20 min target needs a language model."
                                               : "the 1 h 30 min target needs a language model."),
                std::string::npos)
          << s.logline;
    }
    // At every target, exactly two characters are extracted, matching the two names in the idea.
    auto chars = engine->extractCharacters({s.content, "en"});
    ASSERT_TRUE(chars.ok());
    EXPECT_EQ(chars.value().size(), 2u);
  }
  // without a target nothing is missing
  auto untimed = engine->ideaToScript({idea, "The Keeper", "en", std::nullopt});
  ASSERT_TRUE(untimed.ok());
  // No [[ appears at all, so the untimed draft carries no bracketed note of any kind.
  EXPECT_EQ(untimed.value().content.find("[["), std::string::npos);
  // a short target keeps the beats that carry the story, in their order
  auto brief = engine->ideaToScript({idea, "The Keeper", "en", 90.0}).value();
  auto briefScenes = engine->scriptToScenes({brief.content, "en", std::nullopt}).value();
  EXPECT_LT(briefScenes.size(), 8u);
  EXPECT_NEAR(briefScenes.back().end_seconds, 90, 30);
  EXPECT_NE(briefScenes.front().script_text.find("MARTA, a lighthouse keeper, is introduced"), std::string::npos);
  EXPECT_NE(briefScenes.back().script_text.find("stand side by side"), std::string::npos);
  // Two unrelated ideas at the same target must give different screenplays, so the output follows
  // the idea rather than a fixed text.
  auto a = engine->ideaToScript({"Two brothers, Ivo and Pel, race a train across a desert.", "", "en", 300.0});
  auto b = engine->ideaToScript({"A chef named Lou loses her sense of taste in a busy cafe.", "", "en", 300.0});
  EXPECT_NE(a.value().content, b.value().content);
  // Russian input with a Russian title: the heading uses the Russian exterior prefix with the
  // village setting, the named fisherman becomes a cue, and the logline is in Cyrillic.
  auto ru = engine->ideaToScript({"Старый рыбак Семён и его внучка Оля живут в деревне у моря.", "Рыбак", "ru", 180.0});
  ASSERT_TRUE(ru.ok());
  EXPECT_NE(ru.value().content.find("НАТ. ДЕРЕВНЯ"), std::string::npos) << ru.value().content.substr(0, 400);
  EXPECT_NE(ru.value().content.find("\nСЕМЁН\n"), std::string::npos);
  EXPECT_TRUE(qtest::hasCyrillic(ru.value().logline));
  // At 3600 s the Russian draft carries the same shortfall note as the English ones, localised in
  // both the logline and the bracketed marker.
  auto ruLong =
      engine->ideaToScript({"Старый рыбак Семён и его внучка Оля живут в деревне у моря.", "Рыбак", "ru", 3600.0});
  ASSERT_TRUE(ruLong.ok());
  EXPECT_NE(ruLong.value().logline.find("для хронометража 1 ч нужна языковая модель."), std::string::npos)
      << ruLong.value().logline;
  EXPECT_NE(ruLong.value().content.find("[[Хронометраж: этот черновик идёт примерно"), std::string::npos);
  // A whitespace-only idea is refused with EMPTY_INPUT, so the input is trimmed before it is
  // judged empty.
  auto empty = engine->ideaToScript({"   ", "", "en", std::nullopt});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().code, "EMPTY_INPUT");
}

// translatePrompt takes the full English prompt and the shot it was built from. The English comes
// back unchanged, and the Russian is assembled line by line from the labelled lines.
TEST(Translate, FixedLinesExactStoredPartsReusedRestInRussianOrQuoted) {
  auto engine = makeBuiltInEngine();
  Shot shot;
  // The stored English differs from the Where: line only in whitespace (a double space and a
  // newline), yet its stored Russian is still used. The match therefore ignores whitespace
  // differences.
  shot.image_prompt = "Wide shot,  eye level\nof a kitchen.";
  shot.image_prompt_ru = "Общий план, на уровне глаз, кухня.";
  // The stored video prompt does not match the What line, so its Russian is not reused and that
  // line is quoted as the English original instead.
  shot.video_prompt = "Anna walks to the window.";
  shot.video_prompt_ru = "Анна идёт к окну.";
  shot.negative_prompt = "blurry, watermark";
  // The stored Russian negative prompt is empty, so the expected Russian negative line is built
  // from known terms instead.
  shot.negative_prompt_ru = "";
  const std::string en =
      "Timecode: 00:01:05 — 00:01:12\nWhere: Wide shot, eye level of a kitchen.\nWho: Anna, Boris\n"
      "What they are doing: Something else entirely.\n"
      "Character reaction: Follow the performance and emotional direction described above.\n"
      "Shot size: Use the framing specified in the visual setup above.\n"
      "Camera angle: Use the camera angle specified in the visual setup above.\n"
      "Camera movement: Use the movement specified in the action prompt above.\n"
      "Style: warm film grain, high contrast\nNegative prompt: blurry, watermark";
  auto r = engine->translatePrompt({en, shot});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().final_prompt_en, en);
  // The reaction, shot size, angle and movement lines have fixed Russian equivalents. The Style
  // line mixes a known term, which is translated, with an unknown phrase, which is quoted.
  const std::string expected =
      "Таймкод: 00:01:05 — 00:01:12\nГде: Общий план, на уровне глаз, кухня.\nКто: Anna, Boris\n"
      "Что делают: «Something else entirely» (в оригинале на английском).\n"
      "Реакция персонажа: Следуйте актёрской и эмоциональной задаче, описанной выше.\n"
      "Крупность плана: Используйте кадрирование, указанное в визуальной установке выше.\n"
      "Ракурс камеры: Используйте ракурс, указанный в визуальной установке выше.\n"
      "Движение камеры: Используйте движение, указанное в промпте действия выше.\n"
      "Стиль: «warm film grain» (в оригинале на английском), высокий контраст.\n"
      "Негативный промпт: размытость, водяной знак";
  EXPECT_EQ(r.value().final_prompt_ru, expected);
  // A blank prompt with no shot is refused.
  auto bad = engine->translatePrompt({" ", std::nullopt});
  ASSERT_FALSE(bad.ok());
}

TEST(Styles, FromDescriptionInEitherLanguage) {
  auto engine = makeBuiltInEngine();
  struct Case {
    const char* input;
    std::vector<const char*> want;
  };
  // Each case lists substrings expected in the English style prompt. The Russian case shows that
  // Russian descriptions are mapped to English terms, and only the first case requires a
  // Direction: section.
  const Case cases[] = {
      {"Например: мрачный реалистичный триллер, холодные цвета, жёсткий контраст, плёночное зерно",
       {"thriller", "realistic", "cold steel-blue", "hard, high contrast", "35mm film grain", "Direction: "}},
      {"warm 70s comedy shot on anamorphic lenses", {"comedy", "warm amber", "1970s", "anamorphic"}},
      {"neon night city", {"neon magenta", "night lighting"}},
  };
  for (const auto& c : cases) {
    auto r = engine->styleFromText({c.input});
    ASSERT_TRUE(r.ok());
    for (const char* w : c.want)
      EXPECT_NE(r.value().style_prompt_en.find(w), std::string::npos) << c.input << " → " << r.value().style_prompt_en;
    // All six labelled sections must be present for every input, so aspects the description leaves
    // out are still filled, for example Grain: for the neon case.
    for (const char* label : {"Palette: ", "Contrast: ", "Grain: ", "Lens: ", "Lighting: ", "Era: "})
      EXPECT_NE(r.value().style_prompt_en.find(label), std::string::npos);
    // No Cyrillic may remain, so Russian input must be fully converted to English terms.
    EXPECT_FALSE(qtest::hasCyrillic(r.value().style_prompt_en)) << r.value().style_prompt_en;
  }
  // A blank description is refused.
  EXPECT_FALSE(engine->styleFromText({"  "}).ok());
}

TEST(Styles, KeyTermsKeptInBothLanguagesAndDriveEveryLine) {
  auto engine = makeBuiltInEngine();
  struct Case {
    const char* input;
    std::vector<const char*> want;     // kept in the style
    std::vector<const char*> without;  // what would contradict the user's term
  };
  // Each without list holds terms that would contradict the user's own term. Black-and-white
  // removes the natural palette and overrides a warm-light request. Animated and painted media
  // drop 35mm film grain, even when film grain is asked for in the claymation case.
  const Case cases[] = {
      {"black-and-white drama", {"black-and-white, no colour", "Medium: live-action"}, {"natural balanced palette"}},
      {"чёрно-белый фильм, тёплый свет", {"black-and-white, no colour"}, {"warm amber"}},
      {"monochrome city", {"monochrome greys"}, {"natural balanced"}},
      {"сепия", {"sepia-toned monochrome"}, {}},
      {"teal and orange action", {"teal and orange palette"}, {}},
      {"anime look", {"anime, hand-drawn 2D cel animation", "cel-shaded", "no film grain"}, {"35mm", "Grain: fine"}},
      {"аниме, яркие цвета", {"anime", "vivid saturated palette", "no film grain"}, {"35mm"}},
      {"мультфильм", {"2D animation"}, {"35mm"}},
      {"claymation with film grain", {"claymation", "clay texture"}, {"35mm film grain"}},
      {"пластилиновый мир", {"claymation"}, {}},
      {"watercolour", {"watercolour painting", "watercolour paper"}, {"35mm"}},
      {"акварель", {"watercolour painting"}, {}},
      {"3D render", {"3D CG render", "global illumination"}, {"35mm spherical"}},
      {"stop motion", {"stop-motion puppet animation"}, {}},
      {"кукольная анимация", {"stop-motion"}, {}},
      {"триллер 80-х", {"Thriller", "1980s period look"}, {"contemporary"}},
      {"девяностые", {"1990s period look"}, {}},
      {"вестерн", {"Western"}, {}},
      {"cyberpunk", {"Cyberpunk"}, {}},
      {"in the style of silent-era comedies", {"Look: in the style of silent-era comedies."}, {}},
  };
  for (const auto& c : cases) {
    auto r = engine->styleFromText({c.input});
    ASSERT_TRUE(r.ok());
    const std::string& p = r.value().style_prompt_en;
    for (const char* w : c.want) EXPECT_NE(p.find(w), std::string::npos) << c.input << " → " << p;
    for (const char* w : c.without) EXPECT_EQ(p.find(w), std::string::npos) << c.input << " → " << p;
    EXPECT_FALSE(qtest::hasCyrillic(p)) << p;
  }
}

TEST(Idea, PeopleAreNamedOnlyWithNamesAndKeepTheirRoles) {
  auto engine = makeBuiltInEngine();
  struct Case {
    const char* idea;
    const char* language;
    std::vector<const char*> cues;      // speakers the screenplay must have
    std::vector<const char*> notCues;   // place words and adjectives never speak
    std::vector<const char*> mentions;  // the idea's own nouns in the screenplay
  };
  // notCues must never become a speaking cue. mentions check that the idea's own nouns survive
  // somewhere in the screenplay text.
  const Case cases[] = {
      {"A retired fisherman in Maine teaches his granddaughter to sail.", "en", {}, {"MAINE"}, {"fisherman"}},
      {"Two friends drive from New Mexico to Texas.", "en", {}, {"NEW", "MEXICO", "TEXAS"}, {}},
      {"A train driver must decide whether to stop the train for his daughter.",
       "en",
       {},
       {},
       {"train driver", "train"}},
      {"Пожилой машинист везёт последний поезд через Сибирь.", "ru", {}, {"ПОЖИЛОЙ", "СИБИРЬ"}, {"машинист", "поезд"}},
      {"Two brothers, Ivo and Pel, race a train across a desert.", "en", {"IVO", "PEL"}, {}, {"train"}},
      {"Старый рыбак Семён и его внучка Оля живут в деревне у моря.", "ru", {"СЕМЁН", "ОЛЯ"}, {"СТАРЫЙ"}, {"внучка"}},
  };
  for (const auto& c : cases) {
    auto r = engine->ideaToScript({c.idea, "", c.language, 300.0});
    ASSERT_TRUE(r.ok());
    const std::string& s = r.value().content;
    for (const char* n : c.cues) EXPECT_NE(s.find(std::string("\n") + n + "\n"), std::string::npos) << c.idea;
    for (const char* n : c.notCues) {
      // Two cue forms are checked: a bare cue line, and a cue followed by a parenthetical
      // extension.
      EXPECT_EQ(s.find(std::string("\n") + n + "\n"), std::string::npos) << n << " in " << c.idea;
      EXPECT_EQ(s.find(std::string("\n") + n + " ("), std::string::npos) << n << " in " << c.idea;
    }
    for (const char* m : c.mentions) EXPECT_NE(s.find(m), std::string::npos) << m << " in " << s.substr(0, 600);
  }
  // a daughter is named with a woman's name
  auto d = engine->ideaToScript({"A widower tries to win back his daughter.", "", "en", 3600.0}).value().content;
  size_t at = d.find("'s daughter, arrives");
  ASSERT_NE(at, std::string::npos) << d.substr(0, 600);
  // rfind finds the preceding newline and +1 steps past it. If no newline precedes, rfind returns
  // npos, and npos + 1 wraps to 0, the start of the text.
  size_t start = d.rfind('\n', at) + 1;
  std::string daughter = d.substr(start, d.find(',', start) - start);
  for (const char* male :
       {"MARK",  "VICTOR", "DANIEL", "LEO",  "OSKAR", "TOM",  "SAM",   "JACK", "BEN",  "PAUL", "FRANK",  "HENRY",
        "PETER", "JOHN",   "DAVID",  "ADAM", "OWEN",  "HUGO", "FELIX", "MAX",  "NOAH", "ELI",  "WALTER", "ARTHUR"})
    EXPECT_NE(daughter, male) << d.substr(0, 600);
  // The widower, who is unnamed in the idea, keeps his role as an aside after the name he is
  // given.
  EXPECT_NE(d.find(", a widower, is introduced"), std::string::npos) << d.substr(0, 600);
}

TEST(Idea, LinesFollowTheGenre) {
  auto engine = makeBuiltInEngine();
  // All three ideas use the same 3600 s target, so only the idea's wording differs.
  auto lines = [&](const char* idea) { return engine->ideaToScript({idea, "", "en", 3600.0}).value().content; };
  std::string thriller = lines("A detective hunts a killer through the docks.");
  std::string comedy = lines("A clumsy waiter ruins a wedding in the funniest way.");
  std::string drama = lines("A family sells the house where they grew up.");
  // Each genre, read from the idea, brings its own stock lines. The drama line must not appear in
  // the thriller.
  EXPECT_NE(thriller.find("Someone was here before us."), std::string::npos);
  EXPECT_NE(comedy.find("I have half a plan."), std::string::npos);
  EXPECT_NE(drama.find("Did you see that? Something is wrong here."), std::string::npos);
  EXPECT_EQ(thriller.find("Did you see that?"), std::string::npos);
}
