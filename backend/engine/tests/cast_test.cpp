// Who is who: gender from Russian verb endings, and people whose names share
// words keep their own sentences and facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common.h"
#include "engine.h"

using namespace quillary::engine;

namespace {

const Character* byName(const std::vector<Character>& list, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Character& c) { return c.name == name; });
  return it == list.end() ? nullptr : &*it;
}

std::vector<Character> bible(const std::string& screenplay, const char* lang) {
  auto r = makeBuiltInEngine()->extractCharacters({screenplay, lang});
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : std::vector<Character>{};
}

std::set<std::string> inFrame(const std::vector<Shot>& shots, const std::string& words) {
  for (const auto& s : shots)
    if (s.action.find(words) != std::string::npos) return {s.characters_visible.begin(), s.characters_visible.end()};
  ADD_FAILURE() << "no shot shows " << words;
  return {};
}

}  // namespace

TEST(Cast, RussianGenderFromVerbEndings) {
  // the action, then the people of it who speak once each (so each has a bible entry)
  struct Case {
    const char* action;
    const char* cues;
    const char* name;
    const char* gender;
  };
  const Case cases[] = {
      {"Анна вошла и села у окна.", "АННА", "Анна", "Female"},
      {"Сергей вошёл и сел.", "СЕРГЕЙ", "Сергей", "Male"},
      {"В комнату вошла Женя.", "ЖЕНЯ", "Женя", "Female"},  // the verb before the name
      {"Саша тихо улыбнулся.", "САША", "Саша", "Male"},     // an adverb between, a reflexive verb
      {"Саша наконец улыбнулась.", "САША", "Саша", "Female"},
      {"Сергей молчит. Вошла Валя.", "СЕРГЕЙ ВАЛЯ", "Валя", "Female"},          // a sentence that starts with the verb
      {"Сергей молчит. Вошла Валя.", "СЕРГЕЙ ВАЛЯ", "Сергей", ""},              // the next sentence's verb is not his
      {"Сергей и Анна вошли.", "СЕРГЕЙ АННА", "Анна", ""},                      // plural: nobody's
      {"Анна у стола.", "АННА", "Анна", ""},                                    // a noun that ends like a verb
      {"Анна Павловна стоит у окна.", "АННА", "Анна", ""},                      // a patronymic is no verb
      {"Сергей вошёл в комнату, где она сидела.", "СЕРГЕЙ", "Сергей", "Male"},  // the verb beats a later pronoun
      {"ВАЛЯ, девушка лет двадцати, входит. Валя кивнул.", "ВАЛЯ", "Валя", "Female"},  // the introduction says it first
      {"Anna walked in and sat down.", "ANNA", "Anna", ""},                            // English has no such ending
  };
  for (const auto& c : cases) {
    std::string screenplay = std::string("ИНТ. КОМНАТА - ДЕНЬ\n\n") + c.action + "\n\n";
    std::string cues = c.cues;
    for (size_t b = 0, e; b < cues.size(); b = e + 1) {
      e = cues.find(' ', b);
      if (e == std::string::npos) e = cues.size();
      screenplay += cues.substr(b, e - b) + "\nДа.\n\n";
    }
    auto chars = bible(screenplay, "ru");
    const Character* ch = byName(chars, c.name);
    ASSERT_NE(ch, nullptr) << c.action << " has no " << c.name;
    EXPECT_EQ(ch->appearance.gender, c.gender) << c.action << " — " << c.name;
  }
  // the storyboard follows the same reading: "Он" is Сергей, not the woman on stage
  auto shots = makeBuiltInEngine()->sceneToStoryboard(
      {"ИНТ. КУХНЯ - УТРО\n\nТесная кухня.\n\nСергей вошёл. Анна сидит у окна.\n\nАННА\nНу?\n\nОн молча садится.\n",
       "ru", std::nullopt});
  ASSERT_TRUE(shots.ok());
  EXPECT_EQ(inFrame(shots.value(), "Он молча садится"), (std::set<std::string>{"Сергей"}));
}

TEST(Cast, NamesSharingWordsKeepTheirOwnFacts) {
  struct Case {
    const char* screenplay;
    const char* name;
    const char* age;
    const char* gender;
    const char* hair;
    const char* wardrobe;
  };
  const char* bar =
      "INT. BAR - NIGHT\n\nA smoky bar.\n\nPATRON ONE (60s), a bald man in a grey coat, nurses a beer.\n\n"
      "PATRON TWO (20s), a young woman with red hair, plays darts.\n\nPATRON ONE\nAnother.\n\nPATRON TWO\nBullseye!\n";
  const char* kitchen =
      "INT. KITCHEN - DAY\n\nA warm kitchen.\n\nANNA (70s), grey hair in a bun, stirs the soup. She hums.\n\n"
      "YOUNG ANNA (8), in a yellow dress, runs in.\n\nANNA\nSit down.\n\nYOUNG ANNA\nNo!\n";
  const char* dacha =
      "ИНТ. ДАЧА - ВЕЧЕР\n\nСЕРГЕЙ (60 лет), седой, в старом пальто, чинит часы.\n\n"
      "МОЛОДОЙ СЕРГЕЙ (20 лет) в военной форме стоит в дверях.\n\nСЕРГЕЙ\nЗаходи.\n\nМОЛОДОЙ СЕРГЕЙ\nНе могу.\n";
  const Case cases[] = {
      {bar, "Patron One", "60s", "Male", "", "a bald man in a grey coat"},
      {bar, "Patron Two", "20s", "Female", "a young woman with red hair", ""},
      {kitchen, "Anna", "70s", "Female", "grey hair in a bun", ""},
      {kitchen, "Young Anna", "8", "Female", "", "in a yellow dress"},  // Anna at another age
      {dacha, "Сергей", "60", "", "", "в старом пальто"},
      {dacha, "Молодой Сергей", "20", "", "", "в военной форме стоит в дверях"},
  };
  for (const auto& c : cases) {
    auto chars = bible(c.screenplay, "");
    const Character* ch = byName(chars, c.name);
    ASSERT_NE(ch, nullptr) << c.name;
    EXPECT_EQ(ch->appearance.approximate_age, c.age) << c.name;
    EXPECT_EQ(ch->appearance.gender, c.gender) << c.name;
    EXPECT_EQ(ch->appearance.hair, c.hair) << c.name;
    EXPECT_EQ(ch->wardrobe.wardrobe, c.wardrobe) << c.name;
  }
  // in frame: a shared word names nobody else
  auto engine = makeBuiltInEngine();
  auto barShots = engine->sceneToStoryboard({bar, "en", std::nullopt}).value();
  EXPECT_EQ(inFrame(barShots, "plays darts"), (std::set<std::string>{"Patron Two"}));
  auto kitchenShots = engine->sceneToStoryboard({kitchen, "en", std::nullopt}).value();
  EXPECT_EQ(inFrame(kitchenShots, "runs in"), (std::set<std::string>{"Young Anna"}));
  EXPECT_EQ(inFrame(kitchenShots, "She hums"), (std::set<std::string>{"Anna"}));
}
