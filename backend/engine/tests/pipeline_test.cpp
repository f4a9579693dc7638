/*
 * Exercises the built-in engine end to end on screenplay fixtures. It covers scene breakdown with
 * and without a target runtime, character and location bibles, the storyboard of one scene, and
 * shot prompts. Most tests chain the stages: a Scene from scriptToScenes goes into
 * sceneToStoryboard, and a Shot plus its Scene go into shotPrompts, so a failure in an early stage
 * also fails the later checks. Each test builds its own engine with makeBuiltInEngine and re-reads
 * fixtures through the qtest helpers, so nothing is shared between tests. English and Russian
 * inputs go through the same calls, with the language passed as a field of each request.
 */
#include <gtest/gtest.h>

#include <set>

#include <cmath>

#include "common.h"
#include "engine.h"
#include "text.h"

using namespace quillary::engine;

namespace {

// Reads the fixture from disk on every call rather than caching it. The library script is the
// English fixture that most tests below use.
std::string library() { return qtest::readFile(qtest::fixtures() / "the_library_freak-out.fountain"); }
std::string dacha() { return qtest::readFile(qtest::fixtures() / "ru_dacha.fountain"); }

// Every character master prompt must contain each of these labels. The bibles test checks them by
// substring search, so renaming a label breaks that test.
const char* kCharacterLabels[] = {
    "Gender:", "Age:", "Appearance:", "Clothing:", "Activity:", "Distinguishing features:", "Style:"};
// Labels every location master prompt must contain. "Space INT/EXT:" is also checked together with
// its value in both the English and Russian tests.
const char* kLocationLabels[] = {"Space INT/EXT:", "Time of day:", "Weather:", "Atmosphere:", "Details:",
                                 "Season:",        "Lighting:",    "Angle:",   "Style:"};

}  // namespace

// Prepends the runtime instruction block a client sends to the library script, for a short, a
// medium and a feature-length target. Scenes must tile the timeline: each starts where the
// previous one ended, within 0.02 s, and the durations sum to the target within 1%. For 600 s,
// that means a total between 594 and 606 s.
TEST(Breakdown, RuntimeScalingAsTheClientSendsIt) {
  auto engine = makeBuiltInEngine();
  for (double target : {45.0, 600.0, 5400.0}) {
    // The cast to int makes 45.0 print as "45" rather than the "45.000000" that std::to_string
    // gives for a double.
    std::string text = "TARGET FINISHED RUNTIME: " + std::to_string(static_cast<int>(target)) +
                       " seconds.\nScale scene start times and durations so the complete screenplay approximately fits "
                       "this intended finished runtime. Preserve the screenplay story and dialogue; do not rewrite or "
                       "remove major story beats solely to hit the number.\n\nSCREENPLAY:\n" +
                       library();
    // The optional third field is left as nullopt because here the target reaches the engine only
    // inside the text.
    auto r = engine->scriptToScenes({text, "en", std::nullopt});
    ASSERT_TRUE(r.ok());
    const auto& scenes = r.value();
    ASSERT_EQ(scenes.size(), 3u);  // neither the instruction nor the writer's note becomes a scene
    // at holds where the next scene should begin, starting from zero.
    double sum = 0, at = 0;
    for (const auto& s : scenes) {
      EXPECT_NEAR(s.start_seconds, at, 0.02);
      EXPECT_NEAR(s.end_seconds, s.start_seconds + s.duration_seconds, 0.02);
      EXPECT_GT(s.duration_seconds, 0);
      sum += s.duration_seconds;
      at = s.end_seconds;
    }
    // The tolerance is relative: 0.45 s for 45 s and 54 s for 5400 s. The target is streamed so a
    // failure shows which run broke.
    EXPECT_NEAR(sum, target, target * 0.01) << target;
    EXPECT_EQ(scenes[0].title, "EXT. LIBRARY--DAY");
    EXPECT_EQ(scenes[0].time_of_day, "DAY");
  }
  // Without a target: about a minute a page, in eighths (7.5 s steps); the long library scene is longest.
  auto plain = engine->scriptToScenes({library(), "en", std::nullopt});
  ASSERT_TRUE(plain.ok());
  // A multiple of 7.5, such as 37.5 = 5 × 7.5, gives an exact zero from fmod, so EXPECT_DOUBLE_EQ
  // can demand 0.0.
  for (const auto& s : plain.value()) EXPECT_DOUBLE_EQ(std::fmod(s.duration_seconds, 7.5), 0.0);
  // Index 1 is the long scene inside the library; it must last more than four times as long as the
  // opening scene.
  EXPECT_GT(plain.value()[1].duration_seconds, 4 * plain.value()[0].duration_seconds);
}

// On the Russian fixture, checks the scene count, titles, time continuity, and a Cyrillic synopsis
// and mood. It also checks that voice-over and continuation marks create no extra characters, and
// that a place revisited later is one location.
TEST(Breakdown, RussianFixture) {
  auto engine = makeBuiltInEngine();
  auto r = engine->scriptToScenes({dacha(), "ru", std::nullopt});
  ASSERT_TRUE(r.ok());
  const auto& s = r.value();
  ASSERT_EQ(s.size(), 4u);  // the boneyard heading is not a scene, the opening ЗТМ no prologue
  EXPECT_EQ(s[0].title, "НАТ. ДАЧА У ОЗЕРА - УТРО");
  EXPECT_EQ(s[3].time_of_day, "НОЧЬ");  // ПОЗЖЕ continues the previous scene's time
  EXPECT_TRUE(qtest::hasCyrillic(s[0].synopsis));
  EXPECT_TRUE(qtest::hasCyrillic(s[0].mood));
  auto chars = engine->extractCharacters({dacha(), "ru"});
  ASSERT_TRUE(chars.ok());
  ASSERT_EQ(chars.value().size(), 2u);  // (З.К.) and (ПРОД.) do not make new characters
  // The order of the result is not asserted, so the two characters are picked by name; with
  // exactly two, the one that is not Вера becomes pavel.
  const Character& vera = chars.value()[0].name == "Вера" ? chars.value()[0] : chars.value()[1];
  const Character& pavel = chars.value()[0].name == "Вера" ? chars.value()[1] : chars.value()[0];
  EXPECT_EQ(vera.appearance.approximate_age, "40");
  EXPECT_EQ(vera.appearance.gender, "Female");
  EXPECT_EQ(pavel.appearance.gender, "Male");
  // Searching for a word stem lets any inflected form match, for example сапоги or сапогах.
  EXPECT_NE(vera.wardrobe.wardrobe.find("пальто"), std::string::npos);
  EXPECT_NE(vera.wardrobe.footwear.find("сапог"), std::string::npos);
  auto locs = engine->extractLocations({dacha(), "ru"});
  ASSERT_TRUE(locs.ok());
  ASSERT_EQ(locs.value().size(), 3u);  // ДАЧА - КУХНЯ at night and later is one place
  for (const auto& l : locs.value())
    if (text::upper(l.name) == "ДАЧА - КУХНЯ") {
      EXPECT_EQ(l.time_of_day, "НОЧЬ");
      EXPECT_NE(l.master_prompt.find("Space INT/EXT: INT\n"), std::string::npos);
    }
}

// The English fixture must give nine characters ranked by how much they speak, with sort_order
// equal to the position. It must also give a single location whose prompt reports both interior
// and exterior.
TEST(Bibles, RolesAppearanceAndLabelledPrompts) {
  auto engine = makeBuiltInEngine();
  auto chars = engine->extractCharacters({library(), "en"});
  ASSERT_TRUE(chars.ok());
  const auto& c = chars.value();
  ASSERT_EQ(c.size(), 9u);
  EXPECT_EQ(c[0].name, "Chalf");  // most dialogue
  EXPECT_EQ(c[0].role, "lead");
  EXPECT_EQ(c.back().role, "minor");
  for (size_t i = 0; i < c.size(); ++i) {
    // sort_order must equal the index, so the ranking and the stored order cannot drift apart.
    EXPECT_EQ(c[i].sort_order, static_cast<int>(i));
    for (const char* label : kCharacterLabels)
      EXPECT_NE(c[i].master_prompt.find(label), std::string::npos) << c[i].name;
  }
  struct Want {
    const char* name;
    const char* gender;
    const char* age;
  };
  // Ages are compared as strings, so "6" must come out with no unit or words added.
  for (const Want& w : {Want{"Charya", "Female", "30"}, Want{"Thrain", "Female", "6"}, Want{"Chalf", "Male", "15"}}) {
    auto it = std::find_if(c.begin(), c.end(), [&](const Character& x) { return x.name == w.name; });
    ASSERT_NE(it, c.end());
    EXPECT_EQ(it->appearance.gender, w.gender) << w.name;
    EXPECT_EQ(it->appearance.approximate_age, w.age) << w.name;
  }
  // This result is not checked against end() because the loop above already asserted that Charya
  // is present.
  auto charya = std::find_if(c.begin(), c.end(), [](const Character& x) { return x.name == "Charya"; });
  EXPECT_NE(charya->wardrobe.wardrobe.find("black robe"), std::string::npos);
  auto locs = engine->extractLocations({library(), "en"});
  ASSERT_TRUE(locs.ok());
  ASSERT_EQ(locs.value().size(), 1u);
  const Location& lib = locs.value()[0];
  EXPECT_EQ(lib.name, "Library");
  EXPECT_EQ(lib.time_of_day, "DAY");
  for (const char* label : kLocationLabels) EXPECT_NE(lib.master_prompt.find(label), std::string::npos);
  // The library appears under both INT and EXT headings, so the merged location names both.
  EXPECT_NE(lib.master_prompt.find("Space INT/EXT: INT and EXT"), std::string::npos);
}

// Storyboards the long library scene under a 600 s target. Shots must be numbered from 1, have
// contiguous times that span the scene exactly, and cover it with at least one two-shot, one
// over-the-shoulder shot with dialogue and one reaction shot.
TEST(Storyboard, CoverageAndTimingOfAScene) {
  auto engine = makeBuiltInEngine();
  auto scenes = engine->scriptToScenes({library(), "en", 600.0});
  ASSERT_TRUE(scenes.ok());
  const Scene& scene = scenes.value()[1];  // the long conversation inside the library
  auto r = engine->sceneToStoryboard({scene.script_text, "en", scene});
  ASSERT_TRUE(r.ok());
  const auto& shots = r.value();
  ASSERT_GE(shots.size(), 10u);
  EXPECT_EQ(shots[0].shot_size, "Wide shot");  // establishing an interior
  double at = scene.start_seconds;
  // The flags accumulate with |=, so each kind of coverage only has to appear once anywhere in the
  // list.
  bool twoShot = false, ots = false, reaction = false;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    EXPECT_EQ(s.shot_number, static_cast<int>(i + 1));
    EXPECT_NEAR(s.start_seconds, at, 0.02);
    at = s.end_seconds;
    EXPECT_FALSE(s.storyboard_text.empty());
    EXPECT_EQ(s.location, "Library (interior, day)");
    // A two-shot counts only when exactly two characters are listed as visible.
    twoShot |= s.shot_size == "Two-shot" && s.characters_visible.size() == 2;
    ots |= s.shot_size == "Over-the-shoulder" && !s.dialogue.empty();
    reaction |= s.action.find("reacts to") != std::string::npos;
  }
  EXPECT_NEAR(at, scene.end_seconds, 0.02);  // the shots divide the scene's span exactly
  EXPECT_TRUE(twoShot);
  EXPECT_TRUE(ots);
  EXPECT_TRUE(reaction);

  // Russian storyboard terms, and an off-screen voice shown on the listener.
  auto ru = engine->scriptToScenes({dacha(), "ru", std::nullopt});
  auto rs = engine->sceneToStoryboard({ru.value()[0].script_text, "ru", ru.value()[0]});
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs.value()[0].shot_size, "Сверхобщий план");
  EXPECT_EQ(rs.value().back().characters_visible, std::vector<std::string>{"Вера"});
  EXPECT_NE(rs.value().back().audio_notes.find("(З.К.)"), std::string::npos);
}

// Prompts for two shots of the same scene must differ. The English parts must contain no Cyrillic
// while the _ru variants must contain it, and a request with nothing in it is rejected with
// EMPTY_INPUT.
TEST(Prompts, SpecificEnglishPartsWithRussianForms) {
  auto engine = makeBuiltInEngine();
  auto scenes = engine->scriptToScenes({library(), "en", std::nullopt});
  const Scene& scene = scenes.value()[1];
  auto shots = engine->sceneToStoryboard({scene.script_text, "en", scene}).value();
  auto a = engine->shotPrompts({shots[0].storyboard_text, shots[0], scene});
  auto b = engine->shotPrompts({shots[3].storyboard_text, shots[3], scene});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value().image_prompt, b.value().image_prompt);
  EXPECT_NE(a.value().negative_prompt, b.value().negative_prompt.empty() ? "x" : "");
  // rfind(prefix, 0) returns 0 only when the string starts with prefix, so this is a starts-with
  // check.
  EXPECT_EQ(a.value().image_prompt.rfind("Wide shot, eye level, Library (interior, day)", 0), 0u)
      << a.value().image_prompt;
  EXPECT_NE(b.value().video_prompt.find("Camera: "), std::string::npos);
  EXPECT_FALSE(qtest::hasCyrillic(a.value().image_prompt + a.value().video_prompt + a.value().negative_prompt));
  EXPECT_TRUE(qtest::hasCyrillic(a.value().image_prompt_ru));
  EXPECT_TRUE(qtest::hasCyrillic(a.value().negative_prompt_ru));

  // A Russian shot still gets English prompt parts.
  auto ru = engine->scriptToScenes({dacha(), "ru", std::nullopt}).value();
  auto rshots = engine->sceneToStoryboard({ru[0].script_text, "ru", ru[0]}).value();
  auto rp = engine->shotPrompts({rshots[0].storyboard_text, rshots[0], ru[0]});
  ASSERT_TRUE(rp.ok());
  EXPECT_FALSE(qtest::hasCyrillic(rp.value().image_prompt)) << rp.value().image_prompt;
  // The Russian extreme wide shot is worded in English in the prompt, together with its high
  // angle.
  EXPECT_EQ(rp.value().image_prompt.rfind("Extreme wide shot, high angle", 0), 0u) << rp.value().image_prompt;

  // There is no storyboard text, no shot and no scene, so the engine has nothing to build a prompt
  // from.
  auto bad = engine->shotPrompts({"", std::nullopt, std::nullopt});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, "EMPTY_INPUT");
}

// Facts come from the clause that names the person, never from a neighbour's.
TEST(Bibles, FactsFromTheNamingClauseAndSilentCast) {
  // Each row names a fixture, a character and the exact gender, age and body type expected. An
  // empty string means the field must stay blank, which shows that a fact from a neighbouring
  // clause was not borrowed.
  auto engine = makeBuiltInEngine();
  struct Fact {
    const char* file;
    const char* name;
    const char* gender;
    const char* age;
    const char* body;
  };
  const Fact facts[] = {
      {"en_night_ferry.fountain", "Father", "Male", "", ""},  // not YOUNG ELSIE's (10)
      {"en_night_ferry.fountain", "Young Elsie", "Female", "10", ""},
      {"en_night_ferry.fountain", "Amos", "", "", ""},              // "grabs the Girl before she slides" is the girl's
      {"ru_parom.fountain", "Сергей", "", "50", ""},                // "укрывает её" is Маша
      {"ru_parom.fountain", "Молодой Сергей", "", "", ""},          // nothing of the older Сергей
      {"the_library_freak-out.fountain", "Nar", "Male", "15", ""},  // "CHALF, NAR, and YOR, each male and 15"
      {"the_library_freak-out.fountain", "Thrain", "Female", "6", "animal: unicorn"},
  };
  for (const auto& f : facts) {
    // The language is passed empty, and both English and Russian fixtures must still parse
    // successfully.
    auto chars = engine->extractCharacters({qtest::readFile(qtest::fixtures() / f.file), ""});
    ASSERT_TRUE(chars.ok()) << f.file;
    auto it =
        std::find_if(chars.value().begin(), chars.value().end(), [&](const Character& c) { return c.name == f.name; });
    ASSERT_NE(it, chars.value().end()) << f.name;
    EXPECT_EQ(it->appearance.gender, f.gender) << f.name;
    EXPECT_EQ(it->appearance.approximate_age, f.age) << f.name;
    EXPECT_EQ(it->appearance.body_type, f.body) << f.name;
  }

  // three people introduced in one sentence each keep their own line
  auto lib = engine->extractCharacters({library(), "en"});
  ASSERT_TRUE(lib.ok());
  // Distinct descriptions are counted with a set; a size of three means no two of the three
  // characters share a line.
  std::set<std::string> descriptions;
  for (const auto& c : lib.value())
    if (c.name == "Chalf" || c.name == "Nar" || c.name == "Yor") descriptions.insert(c.description);
  EXPECT_EQ(descriptions.size(), 3u);

  // Only Anna speaks. The nurse must be kept as a silent character, while the ship name and the
  // six passengers must not become characters. The dog named Rex becomes a character with body
  // type "animal: dog".
  const std::string s =
      "INT. WARD - NIGHT\n\nA NURSE (30s) checks the chart beside ANNA. Six PASSENGERS wait outside.\n\n"
      "The MARGARET ANN sails past the window. A dog named Rex sleeps under the bed.\n\n"
      "ANNA\nIs it morning?\n\nThe nurse shakes her head.\n";
  auto chars = engine->extractCharacters({s, "en"});
  ASSERT_TRUE(chars.ok());
  std::vector<std::string> names;
  for (const auto& c : chars.value()) names.push_back(c.name);
  // The speaking Anna comes first, ahead of both silent characters.
  EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Nurse", "Rex"}));
  const Character& nurse = chars.value()[1];
  EXPECT_EQ(nurse.appearance.approximate_age, "30s");
  EXPECT_EQ(nurse.role, "minor");
  // For a silent character, activity counts scenes instead of lines.
  EXPECT_EQ(nurse.personality.activity, "appears in 1 scene, never speaks");
  EXPECT_NE(nurse.master_prompt.find("Age: 30s"), std::string::npos);
  EXPECT_EQ(chars.value()[2].appearance.body_type, "animal: dog");
}

// A stored shot's size, angle, movement and mood are read in either language and any
// case, and worded in the prompt's own language; words that name no term stay text.
TEST(Prompts, StoredTermsInEitherLanguage) {
  // Each row sets a shot's stored size, angle, movement and emotion. It then gives the expected
  // opening of the English and Russian image prompts and a fragment of each video prompt.
  auto engine = makeBuiltInEngine();
  struct Case {
    const char *size, *angle, *move, *emotion, *image, *video, *imageRu, *videoRu;
  };
  // The second row shows English terms kept in their stored case in the English prompt but mapped
  // to standard Russian wording. The last row shows words that match no term being quoted in the
  // Russian prompt with a note that they are English.
  const Case cases[] = {
      {"Крупный план", "Нижний ракурс", "Ручная камера", "напряжённое", "Close-up, low angle, ", "Camera: handheld",
       "Крупный план, нижний ракурс, ", "Камера: ручная камера"},
      {"close-up", "LOW ANGLE", "handheld", "Tense", "close-up, LOW ANGLE, ", "Camera: handheld",
       "Крупный план, нижний ракурс, ", "Камера: ручная камера"},
      {"Двойной план", "Через плечо", "Статика", "грустное", "Two-shot, over-the-shoulder, ", "Camera: static",
       "Двойной план, через плечо, ", "Камера: статика"},
      // not terms: quoted as the original, never mixed into the other language
      {"Very tight", "Eye level", "Slow drift", "", "Very tight, eye level, ", "Camera: slow drift",
       "«Very tight» (в оригинале на английском), на уровне глаз, ",
       "Камера: «slow drift» (в оригинале на английском)"},
  };
  for (const auto& c : cases) {
    Shot shot;
    shot.shot_size = c.size;
    shot.camera_angle = c.angle;
    shot.camera_movement = c.move;
    shot.emotion = c.emotion;
    shot.location = "Kitchen";
    shot.action = "Anna waits by the window.";
    shot.characters_visible = {"Anna"};
    // With no storyboard text and no scene, the prompt is built from the Shot fields alone.
    auto p = engine->shotPrompts({"", shot, std::nullopt});
    ASSERT_TRUE(p.ok()) << c.size;
    EXPECT_EQ(p.value().image_prompt.rfind(c.image, 0), 0u) << p.value().image_prompt;
    EXPECT_NE(p.value().video_prompt.find(c.video), std::string::npos) << p.value().video_prompt;
    EXPECT_EQ(p.value().image_prompt_ru.rfind(c.imageRu, 0), 0u) << p.value().image_prompt_ru;
    EXPECT_NE(p.value().video_prompt_ru.find(c.videoRu), std::string::npos) << p.value().video_prompt_ru;
    // *c.emotion is false for an empty string, so the Cyrillic check runs only for rows that set
    // an emotion.
    if (*c.emotion) {
      EXPECT_EQ(p.value().video_prompt.find("Эмоция"), std::string::npos);
      EXPECT_FALSE(qtest::hasCyrillic(p.value().video_prompt)) << p.value().video_prompt;
    }
  }
}

// The mood of an action paragraph picks its angle the same way in both languages.
TEST(Storyboard, MoodPicksTheAngleInEitherLanguage) {
  // Each scene has an establishing paragraph followed by one emotional paragraph. The tense one
  // must pick a low angle and the sad one a high angle, in both languages.
  auto engine = makeBuiltInEngine();
  struct Case {
    const char *lang, *scene, *mood, *angle;
  };
  const Case cases[] = {
      {"en", "INT. CELLAR - NIGHT\n\nThe door is shut.\n\nAnna grabs the knife. Panic, fear, blood on the floor.\n",
       "tense", "Low angle"},
      {"ru", "ИНТ. ПОДВАЛ - НОЧЬ\n\nДверь закрыта.\n\nАнна хватает нож. Паника, страх, кровь на полу.\n", "напряжённое",
       "Нижний ракурс"},
      {"en", "EXT. PIER - DAY\n\nThe sea is grey.\n\nAnna sighs, alone and sad, and cries.\n", "melancholic",
       "High angle"},
      {"ru", "НАТ. ПРИЧАЛ - ДЕНЬ\n\nМоре серое.\n\nАнна вздыхает, одинокая и грустная, и плачет.\n", "грустное",
       "Верхний ракурс"},
  };
  for (const auto& c : cases) {
    auto shots = engine->sceneToStoryboard({c.scene, c.lang, std::nullopt});
    ASSERT_TRUE(shots.ok()) << c.scene;
    // the paragraph's shot, after the establishing one
    const Shot& s = shots.value().back();
    EXPECT_EQ(s.emotion, c.mood) << s.action;
    EXPECT_EQ(s.camera_angle, c.angle) << s.action;
  }
}

// A character sheet draws the person as the writer describes them, not the action around
// their first line, and counts read as words do in each language.
TEST(Bibles, TheSheetDescribesThePersonNotTheScene) {
  // Uses three small scripts. An English appositive must become the appearance without the
  // surrounding action. A Russian speaker with two lines must be counted in Russian wording. A
  // named cow must become a character with a Russian body type.
  auto engine = makeBuiltInEngine();
  const std::string en =
      "EXT. PATIO - DAY\n\nThe SCREEN DOOR slides open and DICK STEEL, his former partner, emerges with two beers.\n\n"
      "STEEL\nBeer's ready!\n\nSteel's face FILLS the rifle scope.\n";
  auto steel = engine->extractCharacters({en, "en"});
  ASSERT_TRUE(steel.ok());
  ASSERT_EQ(steel.value().size(), 1u);
  const Character& s = steel.value()[0];
  // The trailing newline in the expected text shows that nothing after the appositive was added to
  // the appearance line.
  EXPECT_NE(s.master_prompt.find("Appearance: his former partner\n"), std::string::npos) << s.master_prompt;
  EXPECT_EQ(s.master_prompt.find("SCREEN DOOR"), std::string::npos) << s.master_prompt;
  // The face stays empty even though the script mentions Steel's face filling a rifle scope.
  EXPECT_EQ(s.appearance.face, "");

  const std::string ru =
      "НАТ. ДВОР - ДЕНЬ\n\nДЯДЯ ФЁДОР чинит велосипед. Где-то далеко лает собака.\n\n"
      "ДЯДЯ ФЁДОР\nГотово.\n\nДЯДЯ ФЁДОР\nПоехали.\n";
  auto fyodor = engine->extractCharacters({ru, "ru"});
  ASSERT_TRUE(fyodor.ok());
  ASSERT_EQ(fyodor.value().size(), 1u);
  const Character& f = fyodor.value()[0];
  EXPECT_EQ(f.appearance.body_type, "") << "the dog that barks is not him";
  // The activity field is worded in Russian, while the master prompt below uses English labels and
  // wording for the same counts.
  EXPECT_EQ(f.personality.activity, "говорит в 1 сцене, 2 реплики");
  EXPECT_NE(f.master_prompt.find("Activity: lead; speaks in 1 scene, 2 lines\n"), std::string::npos) << f.master_prompt;

  auto yard = engine->extractCharacters(
      {"НАТ. ДВОР - ДЕНЬ\n\nСолнечный двор. У забора стоит корова Мурка. ФЁДОР чинит велосипед.\n\nФЁДОР\nПривет, "
       "Мурка.\n",
       "ru"});
  ASSERT_TRUE(yard.ok());
  auto cow =
      std::find_if(yard.value().begin(), yard.value().end(), [](const Character& c) { return c.name == "Мурка"; });
  ASSERT_NE(cow, yard.value().end());
  EXPECT_EQ(cow->appearance.body_type, "животное: корова");
}
