// The quality table: hand-checked expectations per scene of a few real
// screenplays, so a change in who is in frame, the time of day or the mood
// shows as a changed row. Plus the rules behind the rows, as small tables.
#include <gtest/gtest.h>

#include <set>

#include "common.h"
#include "engine.h"

using namespace quillary::engine;

namespace {

struct Row {
  int scene;
  const char* time;
  const char* mood;
  const char* inFrame;  // everyone seen in the scene's shots, sorted, ", " between
};

struct Screenplay {
  std::filesystem::path file;
  const char* language;
  std::vector<Row> rows;
};

std::string joinSet(const std::set<std::string>& s) {
  std::string out;
  for (const auto& x : s) out += (out.empty() ? "" : ", ") + x;
  return out;
}

bool hasWord(const std::string& text, const std::string& w) {
  size_t p = text.find(w);
  return p != std::string::npos;
}

void checkScreenplay(const Screenplay& sp) {
  if (!std::filesystem::exists(sp.file)) GTEST_SKIP() << "no " << sp.file;
  auto engine = makeBuiltInEngine();
  auto scenes = engine->scriptToScenes({qtest::readFile(sp.file), sp.language, std::nullopt});
  ASSERT_TRUE(scenes.ok());
  ASSERT_EQ(scenes.value().size(), sp.rows.size()) << sp.file;
  for (const Row& row : sp.rows) {
    const Scene& scene = scenes.value()[row.scene - 1];
    auto shots = engine->sceneToStoryboard({scene.script_text, sp.language, scene});
    ASSERT_TRUE(shots.ok());
    std::set<std::string> seen;
    for (const Shot& shot : shots.value()) {
      for (const auto& c : shot.characters_visible) seen.insert(c);
      auto p = engine->shotPrompts({shot.storyboard_text, shot, scene});
      ASSERT_TRUE(p.ok());
      const std::string& neg = p.value().negative_prompt;
      const std::string& img = p.value().image_prompt;
      std::string where = sp.file.filename().string() + " scene " + std::to_string(row.scene) + " shot " +
                          std::to_string(shot.shot_number) + ": " + img + " | " + neg;
      // no negative that forbids what the shot shows
      if (!shot.characters_visible.empty())
        EXPECT_FALSE(hasWord(neg, "people in frame") && !hasWord(img, "(a ")) << where;
      if (shot.characters_visible.size() >= 2)
        EXPECT_FALSE(hasWord(neg, "duplicate") || hasWord(neg, "same person")) << where;
      // a picture description: no quoted speech, no screenplay phrasing
      for (const char* bad : {"\u201C", "\u00AB", " says: ", "We come into", "We see ", "We hear"})
        EXPECT_FALSE(hasWord(img, bad)) << bad << " in " << where;
    }
    EXPECT_EQ(scene.time_of_day, row.time) << "scene " << row.scene;
    EXPECT_EQ(scene.mood, row.mood) << "scene " << row.scene;
    EXPECT_EQ(joinSet(seen), row.inFrame) << "scene " << row.scene;
  }
}

}  // namespace

TEST(QualityTable, BrickAndSteel) {
  checkScreenplay({qtest::sharedData() / "screenplays/brick_and_steel.fountain",
                   "en",
                   {
                       {1, "DAY", "comic", "Brick, Steel"},  // the patio: Steel brings beers, both laugh
                       {2, "DAY", "comic", "Dan, Jack"},     // the Boy Band counts the take
                       {3, "DAY", "tense", "Steel"},  // a heated phone call, alone, then through the sniper's scope
                       {4, "DAY", "calm", ""},        // opening titles: nobody
                       {5, "DAY", "tense", "Brick, Cognito, Steel"},  // Brick never speaks, and is there
                       {6, "DAY", "calm", "Brick, Steel"},            // into the Porsche
                       {7, "DAY", "tense", "Handsome Man, Minion"},   // "I want them dead": no grief, a threat
                   }});
}

TEST(QualityTable, MyLivingMemory) {
  checkScreenplay({qtest::sharedData() / "screenplays/my_living_memory.fountain",
                   "en",
                   {
                       {1, "DAY", "joyful", "Joe, Matthew"},  // introduced in capitals, nobody speaks
                       {2, "DAY", "joyful", "Joe, Kate"},
                       {3, "DAY", "joyful", "Kate, Matthew"},         // named in ordinary case only
                       {4, "DAY", "tense", "Burton, Kate, Matthew"},  // the answering machine is heard, not seen
                       {5, "DAY", "melancholic", "Betty, Joe, Kate, Matthew"},
                       {6, "DAY", "tense", "Harry, Kate"},  // frantic, a dead man in the picture
                       {7, "DAY", "calm", "Kate"},
                       {8, "DAY", "comic", "Conductor, Kate"},
                       {9, "DAY", "melancholic", "Harry, Kate"},  // a heading without a time keeps the one before
                   }});
}

TEST(QualityTable, Prostokvashino) {
  checkScreenplay({qtest::sharedData() / "screenplays/ru_prostokvashino.txt",
                   "ru",
                   {
                       {1, "УТРО", "грустное", "Матроскин, Шарик"},
                       {2, "ДЕНЬ", "радостное", "Дядя Фёдор, Мурка, Печкин"},  // the cow Мурка is in frame as a cow
                   }});
}

TEST(QualityTable, Dacha) {
  checkScreenplay({qtest::fixtures() / "ru_dacha.fountain",
                   "ru",
                   {
                       {1, "УТРО", "таинственное", "Вера"},  // Павел calls from off screen: heard over Вера
                       {2, "УТРО", "комичное", "Вера, Павел"},
                       {3, "НОЧЬ", "таинственное", "Павел"},
                       {4, "НОЧЬ", "спокойное", "Вера"},  // ПОЗЖЕ keeps the night
                   }});
}

// ---- the rules behind the rows -----------------------------------------------------

namespace {

std::vector<Shot> board(const std::string& scene, const char* lang = "en") {
  auto engine = makeBuiltInEngine();
  auto r = engine->sceneToStoryboard({scene, lang, std::nullopt});
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : std::vector<Shot>{};
}

const Shot* shotWith(const std::vector<Shot>& shots, const std::string& words) {
  for (const auto& s : shots)
    if (s.action.find(words) != std::string::npos) return &s;
  return nullptr;
}

}  // namespace

TEST(Rules, WhoIsInFrame) {
  struct Case {
    const char* scene;
    const char* action;
    std::vector<std::string> who;
  };
  const Case cases[] = {
      // an alias in capitals is the speaker; "his" is his own
      {"INT. ROOM - DAY\n\nA bare room.\n\nDICK STEEL, a retired cop, grabs his hat.\n\nSTEEL\nLet's go.\n",
       "grabs his hat",
       {"Steel"}},
      // a pronoun points at the last-named person of that kind
      {"INT. ROOM - DAY\n\nA bare room.\n\nANNA (30s) sits at her desk. TOM (40s) "
       "reads.\n\nANNA\nWell?\n\nTOM\nNo.\n\nShe stands up.\n",
       "She stands up",
       {"Anna"}},
      {"INT. ROOM - DAY\n\nA bare room.\n\nANNA (30s) sits. TOM (40s), a tired man, reads.\n\nANNA\nWell?\n\nShe slaps "
       "him.\n",
       "She slaps him",
       {"Anna", "Tom"}},
      // present but not speaking: "X and Y share a look" shows both
      {"EXT. YARD - DAY\n\nA yard.\n\nCOGNITO talks.\n\nCOGNITO\nHey!\n\nSTEEL\nWhat?\n\nBrick and Steel share a "
       "look.\n",
       "share a look",
       {"Brick", "Steel"}},
      // "they" is everyone on stage
      {"INT. BAR - NIGHT\n\nA dim bar.\n\nMIA\nCheers.\n\nLEO\nCheers.\n\nThey drink.\n", "They drink", {"Mia", "Leo"}},
      // an animal named after its kind is in frame
      {"НАТ. ДВОР - ДЕНЬ\n\nДвор.\n\nУ забора стоит корова Мурка.\n", "корова Мурка", {"Мурка"}},
  };
  for (const auto& c : cases) {
    auto shots = board(c.scene, qtest::hasCyrillic(c.scene) ? "ru" : "en");
    const Shot* s = shotWith(shots, c.action);
    ASSERT_NE(s, nullptr) << c.action;
    std::set<std::string> got(s->characters_visible.begin(), s->characters_visible.end());
    EXPECT_EQ(got, std::set<std::string>(c.who.begin(), c.who.end())) << c.action;
  }
}

TEST(Rules, CameraDirectionsAndInserts) {
  struct Case {
    const char* paragraph;
    const char* size;
    const char* move;
  };
  const Case cases[] = {
      {"TIGHT ON the revolver on the desk.", "Insert", "Static"},
      {"INSERT - the letter, torn in half.", "Insert", "Static"},
      {"ANGLE ON MAX as he waits.", "Medium shot", ""},
      {"MAX'S POV: the door opens slowly.", "Point of view", ""},
      {"PUSH IN on Max, who does not move.", "", "Push in"},
      {"The camera moves to the window, where Max waits.", "", "Tracking"},
      {"We RUSH IN on a BORED BOY at the window.", "", "Push in"},
      // capitals alone are no insert
      {"The BIG RED TRUCK rolls past.", "Wide shot", ""},
      {"A phone rings.", "Insert", ""},
  };
  for (const auto& c : cases) {
    std::string scene = std::string("INT. FLAT - NIGHT\n\nA small flat.\n\nMAX\nHello?\n\n") + c.paragraph + "\n";
    auto shots = board(scene);
    const Shot& s = shots.back();
    if (*c.size) EXPECT_EQ(s.shot_size, c.size) << c.paragraph;
    if (*c.move) EXPECT_EQ(s.camera_movement, c.move) << c.paragraph;
  }
  // "FREEZE FRAME." on its own stops the shot before it
  auto frozen = board("INT. FLAT - NIGHT\n\nA small flat.\n\nMax laughs.\n\nFREEZE FRAME.\n");
  EXPECT_EQ(frozen.back().camera_movement, "Freeze frame");
  EXPECT_NE(frozen.back().action.find("Max laughs"), std::string::npos);
}

TEST(Rules, EstablishingVoiceOverAndLongScenes) {
  // shot 2 never repeats the establishing text
  auto shots =
      board("EXT. FIELD - DAY\n\nA wide field under snow. Wind.\n\nANNA walks across it, slowly. She stops.\n");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shots[0].action, "A wide field under snow. Wind.");
  EXPECT_TRUE(shots[0].characters_visible.empty());
  EXPECT_EQ(shots[1].action.find("A wide field"), std::string::npos);
  // a voice-over is laid over the picture before it, never an empty shot of its own, never lip-synced
  auto vo =
      board("EXT. FIELD - DAY\n\nA wide field under snow.\n\nANNA (V.O.)\nI was nine that winter.\n\nANNA walks on.\n");
  for (const auto& s : vo) EXPECT_EQ(s.action.find("speaks"), std::string::npos) << s.action;
  EXPECT_NE(vo[0].audio_notes.find("I was nine that winter."), std::string::npos);
  EXPECT_EQ(vo[0].dialogue, "");
  // a long scene: fewer, longer shots, and its last line is still there
  std::string longScene = "INT. HALL - DAY\n\nA hall.\n\n";
  for (int k = 0; k < 80; ++k)
    longScene += std::string(k % 2 ? "BEN" : "ANNA") + "\nLine number " + std::to_string(k) + " here.\n\n";
  longScene += "ANNA\nThe key line at the very end.\n";
  auto many = board(longScene);
  EXPECT_LE(many.size(), 60u);
  std::string all;
  for (const auto& s : many) all += s.dialogue + "\n";
  for (int k = 0; k < 80; ++k)
    EXPECT_NE(all.find("Line number " + std::to_string(k) + " here."), std::string::npos) << k;
  EXPECT_NE(all.find("The key line at the very end."), std::string::npos);
}

TEST(Rules, PromptsDescribeThePicture) {
  auto engine = makeBuiltInEngine();
  std::string text =
      "INT. DINER - NIGHT (1973)\n\nA greasy diner.\n\nBRICK (50s), a retired detective in a leather jacket, drinks "
      "coffee.\n\n"
      "BRICK\nAnother one.\n";
  Scene scene;
  scene.title = "INT. DINER - NIGHT (1973)";
  scene.script_text = text;
  auto shots = engine->sceneToStoryboard({text, "en", scene}).value();
  const Shot* drink = shotWith(shots, "drinks coffee");
  ASSERT_NE(drink, nullptr);
  auto p = engine->shotPrompts({drink->storyboard_text, *drink, scene}).value();
  EXPECT_NE(p.image_prompt.find("1973"), std::string::npos) << p.image_prompt;
  EXPECT_NE(p.image_prompt.find("Brick (50s, a retired detective in a leather jacket)"), std::string::npos)
      << p.image_prompt;
  EXPECT_EQ(p.negative_prompt.find("people in frame"), std::string::npos);
  const Shot& line = shots.back();
  auto q = engine->shotPrompts({line.storyboard_text, line, scene}).value();
  EXPECT_EQ(q.image_prompt.find("Another one"), std::string::npos) << q.image_prompt;  // speech is for the video prompt
  EXPECT_NE(q.video_prompt.find("Another one"), std::string::npos);
}

TEST(Rules, RussianIsTranslatedOrKeptNeverTransliterated) {
  auto engine = makeBuiltInEngine();
  Shot shot;
  shot.shot_size = "Общий план";
  shot.location = "Кухня (интерьер, утро)";
  shot.action = "Маленькая кухня панельного дома. За окном идёт снег. Шарик шуршит газетой.";
  shot.characters_visible = {"Шарик"};
  auto p = engine->shotPrompts({shot.action, shot, std::nullopt}).value();
  // known words translated, the clause it cannot read kept as written, no Latin spelling of Russian
  EXPECT_NE(p.image_prompt.find("Wide shot"), std::string::npos);
  EXPECT_NE(p.image_prompt.find("snow"), std::string::npos) << p.image_prompt;
  EXPECT_NE(p.image_prompt.find("Шарик шуршит газетой"), std::string::npos) << p.image_prompt;
  for (const char* translit : {"Sharik", "sneg", "Malenkaya", "panelnogo", "shurshit"})
    EXPECT_EQ(p.image_prompt.find(translit), std::string::npos) << translit << " in " << p.image_prompt;
  // the other direction: an English clause it cannot read stays English
  auto t = engine->translatePrompt({"Where: Wide shot, kitchen, the zeppelin hovers ominously.", std::nullopt}).value();
  EXPECT_NE(t.final_prompt_ru.find("Общий план"), std::string::npos) << t.final_prompt_ru;
  EXPECT_NE(t.final_prompt_ru.find("the zeppelin hovers ominously"), std::string::npos) << t.final_prompt_ru;
}

TEST(Rules, MoodsAndStyles) {
  auto engine = makeBuiltInEngine();
  auto scenes = engine->scriptToScenes(
      {"INT. WARD - DAY\n\nSun on the sheets. Grandfather dies, smiling at the window.\n", "en", std::nullopt});
  ASSERT_TRUE(scenes.ok());
  EXPECT_EQ(scenes.value()[0].mood, "melancholic");
  auto noir = engine->styleFromText({"1940s noir"}).value().style_prompt_en;
  EXPECT_EQ(noir.find("contemporary"), std::string::npos) << noir;
  EXPECT_NE(noir.find("1940s"), std::string::npos) << noir;
}

TEST(Rules, BibleKeywordsAreWholeWords) {
  auto engine = makeBuiltInEngine();
  auto c = engine->extractCharacters(
      {"INT. ROOM - DAY\n\nMAX (30s) sits watching the rain, a watch on his wrist.\n\nMAX\nHi.\n", "en"});
  ASSERT_TRUE(c.ok());
  ASSERT_EQ(c.value().size(), 1u);
  EXPECT_EQ(c.value()[0].wardrobe.accessories, "a watch on his wrist");
}
