/*
 * Reads an idea for its people, their trades and family ties, the object the story turns on and
 * its genre, all by matching words against the fixed name and stem lists below. readIdea first
 * takes names from capitalised words, sentence by sentence. It then scans every lower-cased word
 * for roles and hands them out by position: the lead's trade first, then relatives, then other
 * trades. Only an idea in the screenplay's own language is read this way. In every case the result
 * is padded to two people and cut to four, and each nameless person gets a name from the
 * screenplay language's list, picked by a hash of the idea.
 */
#include "idea_people.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "text.h"

namespace quillary::engine::detail {
namespace {

// A given name with its gender, 'f' or 'm'. readIdea copies it to people it recognises and uses it
// to match invented names to roles.
struct Given {
  std::string_view name;
  char gender;
};
// Given names the writer can use and recognises, per language.
const std::vector<Given>& namesEn() {
  static const std::vector<Given> n = {
      {"Anna", 'f'},  {"Marta", 'f'}, {"Lena", 'f'}, {"Sofia", 'f'}, {"Iris", 'f'},   {"Clara", 'f'},  {"Rose", 'f'},
      {"Lily", 'f'},  {"Nora", 'f'},  {"Maya", 'f'}, {"Ella", 'f'},  {"Grace", 'f'},  {"Kate", 'f'},   {"Emma", 'f'},
      {"Lucy", 'f'},  {"Alice", 'f'}, {"Jane", 'f'}, {"Mary", 'f'},  {"Sarah", 'f'},  {"Julia", 'f'},  {"Ruth", 'f'},
      {"Helen", 'f'}, {"Lou", 'f'},   {"Eva", 'f'},  {"Mark", 'm'},  {"Victor", 'm'}, {"Daniel", 'm'}, {"Leo", 'm'},
      {"Oskar", 'm'}, {"Tom", 'm'},   {"Sam", 'm'},  {"Jack", 'm'},  {"Ben", 'm'},    {"Paul", 'm'},   {"Frank", 'm'},
      {"Henry", 'm'}, {"Peter", 'm'}, {"John", 'm'}, {"David", 'm'}, {"Adam", 'm'},   {"Owen", 'm'},   {"Hugo", 'm'},
      {"Felix", 'm'}, {"Max", 'm'},   {"Noah", 'm'}, {"Eli", 'm'},   {"Walter", 'm'}, {"Arthur", 'm'},
  };
  return n;
}
const std::vector<Given>& namesRu() {
  static const std::vector<Given> n = {
      {"Анна", 'f'},  {"Лена", 'f'},   {"Софья", 'f'},  {"Ирина", 'f'}, {"Оля", 'f'},   {"Ольга", 'f'},
      {"Мария", 'f'}, {"Маша", 'f'},   {"Вера", 'f'},   {"Надя", 'f'},  {"Катя", 'f'},  {"Нина", 'f'},
      {"Таня", 'f'},  {"Галина", 'f'}, {"Зоя", 'f'},    {"Лиза", 'f'},  {"Даша", 'f'},  {"Полина", 'f'},
      {"Марк", 'm'},  {"Виктор", 'm'}, {"Даниил", 'm'}, {"Лев", 'm'},   {"Семён", 'm'}, {"Иван", 'm'},
      {"Пётр", 'm'},  {"Павел", 'm'},  {"Андрей", 'm'}, {"Миша", 'm'},  {"Фёдор", 'm'}, {"Борис", 'm'},
      {"Олег", 'm'},  {"Гриша", 'm'},  {"Степан", 'm'}, {"Илья", 'm'},  {"Костя", 'm'}, {"Артём", 'm'},
  };
  return n;
}

// A role is matched as a prefix of a word at most four characters longer. Gender 0 means the word
// says nothing of gender, leaving it to the pronouns or to the person's name.
struct Role {
  std::string_view stem;  // a word start; Russian forms share it
  char gender;
  bool relation;  // a relative of the lead rather than a trade
};
// The first stem that fits a word wins. Longer forms therefore come before their shorter stems:
// "учительниц" before "учител" and "студентк" before "студент" keep the female forms.
const std::vector<Role>& roles() {
  static const std::vector<Role> r = {
      {"daughter", 'f', true},      {"son", 'm', true},         {"mother", 'f', true},      {"mom", 'f', true},
      {"father", 'm', true},        {"dad", 'm', true},         {"wife", 'f', true},        {"husband", 'm', true},
      {"sister", 'f', true},        {"brother", 'm', true},     {"grandmother", 'f', true}, {"grandfather", 'm', true},
      {"granddaughter", 'f', true}, {"grandson", 'm', true},    {"girlfriend", 'f', true},  {"boyfriend", 'm', true},
      {"aunt", 'f', true},          {"uncle", 'm', true},       {"friend", 0, true},        {"stranger", 0, false},
      {"дочь", 'f', true},          {"дочк", 'f', true},        {"дочер", 'f', true},       {"сын", 'm', true},
      {"мать", 'f', true},          {"матер", 'f', true},       {"мам", 'f', true},         {"отец", 'm', true},
      {"отц", 'm', true},           {"пап", 'm', true},         {"жена", 'f', true},        {"жену", 'f', true},
      {"муж", 'm', true},           {"сестр", 'f', true},       {"брат", 'm', true},        {"бабушк", 'f', true},
      {"дед", 'm', true},           {"внучк", 'f', true},       {"внук", 'm', true},        {"друг", 'm', true},
      {"подруг", 'f', true},        {"незнаком", 0, false},     {"driver", 0, false},       {"keeper", 0, false},
      {"detective", 0, false},      {"teacher", 0, false},      {"doctor", 0, false},       {"nurse", 'f', false},
      {"chef", 0, false},           {"baker", 0, false},        {"fisherman", 'm', false},  {"farmer", 0, false},
      {"pilot", 0, false},          {"soldier", 0, false},      {"writer", 0, false},       {"painter", 0, false},
      {"student", 0, false},        {"journalist", 0, false},   {"scientist", 0, false},    {"engineer", 0, false},
      {"musician", 0, false},       {"watchmaker", 0, false},   {"widower", 'm', false},    {"widow", 'f', false},
      {"машинист", 'm', false},     {"водител", 'm', false},    {"смотрител", 'm', false},  {"сыщик", 'm', false},
      {"следовател", 'm', false},   {"учительниц", 'f', false}, {"учител", 'm', false},     {"врач", 0, false},
      {"медсестр", 'f', false},     {"повар", 'm', false},      {"рыбак", 'm', false},      {"фермер", 'm', false},
      {"лётчи", 'm', false},        {"летчи", 'm', false},      {"солдат", 'm', false},     {"писател", 'm', false},
      {"художни", 'm', false},      {"студентк", 'f', false},   {"студент", 'm', false},    {"журналист", 'm', false},
      {"учён", 'm', false},         {"инженер", 'm', false},    {"музыкант", 'm', false},   {"часовщик", 'm', false},
      {"пекар", 'm', false},
  };
  return r;
}

// Things a story can turn on, and the form our sentences use.
struct Thing {
  std::string_view stem, word;
};
// Earlier entries win within a word, so "photographs" is caught by "photograph" before "photo" is
// tried. Both give the same word.
const std::vector<Thing>& things() {
  static const std::vector<Thing> t = {
      {"train", "train"},
      {"letter", "letter"},
      {"key", "key"},
      {"map", "map"},
      {"photograph", "photograph"},
      {"photo", "photograph"},
      {"ring", "ring"},
      {"box", "box"},
      {"suitcase", "suitcase"},
      {"phone", "phone"},
      {"car", "car"},
      {"boat", "boat"},
      {"gun", "gun"},
      {"book", "book"},
      {"diary", "diary"},
      {"money", "money"},
      {"painting", "painting"},
      {"clock", "clock"},
      {"watch", "watch"},
      {"bicycle", "bicycle"},
      {"violin", "violin"},
      {"piano", "piano"},
      {"bread", "bread"},
      {"ashes", "ashes"},
      {"поезд", "поезд"},
      {"письм", "письмо"},
      {"ключ", "ключ"},
      {"карт", "карта"},
      {"фотографи", "фотография"},
      {"кольц", "кольцо"},
      {"шкатулк", "шкатулка"},
      {"чемодан", "чемодан"},
      {"телефон", "телефон"},
      {"лодк", "лодка"},
      {"пистолет", "пистолет"},
      {"книг", "книга"},
      {"дневник", "дневник"},
      {"деньг", "деньги"},
      {"картин", "картина"},
      {"часы", "часы"},
      {"часов", "часы"},
      {"велосипед", "велосипед"},
      {"скрипк", "скрипка"},
      {"пианино", "пианино"},
  };
  return t;
}

// Lower-case words that are capitalised at a sentence start, or as a day or holiday, but never
// name a person. readIdea checks them before any name lookup.
const std::unordered_set<std::string>& notNames() {
  static const std::unordered_set<std::string> s = {
      "the",       "a",      "an",     "in",    "at",   "on",    "when",    "after",     "but",    "and",   "or",
      "if",        "as",     "one",    "two",   "his",  "her",   "their",   "this",      "that",   "then",  "there",
      "he",        "she",    "they",   "it",    "we",   "i",     "you",     "every",     "each",   "while", "before",
      "during",    "years",  "now",    "once",  "soon", "later", "finally", "meanwhile", "target", "user",  "idea",
      "christmas", "monday", "sunday", "в",     "на",   "но",    "и",       "а",         "он",     "она",   "они",
      "его",       "её",     "когда",  "после", "это",  "там",   "однажды", "теперь",    "потом",  "мы",    "я",
      "ты",        "вы",     "каждый", "пока",  "до",   "во",    "из",      "по",        "новый",  "год"};
  return s;
}

bool startsAny(const std::string& low, std::initializer_list<std::string_view> stems) {
  for (auto s : stems)
    if (text::startsWith(low, s)) return true;
  return false;
}

// Title case in code points: "Anna" passes, while "NASA", "anna" and the one-letter "I" do not.
// This keeps acronyms and single capitals out of the name search.
bool capitalised(const std::string& w) {
  std::u32string u = text::decode(w);
  return u.size() >= 2 && text::isLetterCp(u[0]) && text::upperCp(u[0]) == u[0] && text::lowerCp(u[1]) == u[1];
}

// Russian adjective endings: "Пожилой", "Молодая", "Старые" describe, never name.
bool russianAdjective(const std::string& low) {
  // Only words longer than four letters count, so short words such as "мой" are not taken for
  // adjectives.
  for (std::string_view e : {"ый", "ий", "ой", "ая", "яя", "ое", "ее", "ые", "ие", "ого", "его", "ому", "ую"})
    if (text::endsWith(low, e) && text::length(low) > 4) return true;
  return false;
}

// Searches the English list, then the Russian one, and returns the first entry that matches. A
// word matches exactly, case aside. For Cyrillic names of three letters or more, it also matches
// when it starts with the name minus its last letter and is at most two letters longer: "Семёна"
// finds "Семён" through "семё".
const Given* knownName(const std::string& w) {
  std::string low = text::lower(w);
  for (const auto* list : {&namesEn(), &namesRu()})
    for (const auto& g : *list) {
      std::string n = text::lower(g.name);
      // Russian forms: "Оли", "Семёна"
      if (low == n || (text::isCyrillic(n) && text::length(low) <= text::length(n) + 2 && text::length(n) >= 3 &&
                       text::startsWith(low, text::encode(text::decode(n).substr(0, text::length(n) - 1)))))
        return &g;
    }
  return nullptr;
}

}  // namespace

// A yes-or-no form of knownName for callers that need no gender.
bool isGivenName(std::string_view word) { return knownName(std::string(word)) != nullptr; }

// With sameLanguage false, only the padding and naming at the end run: every person is invented,
// and object and genre stay as IdeaReading is constructed.
IdeaReading readIdea(std::string_view idea, bool ru, bool sameLanguage) {
  IdeaReading r;
  std::string low = text::lower(idea);
  std::vector<std::string> lows = text::words(low);
  if (sameLanguage) {
    // people named in the idea, sentence by sentence so a sentence's first word is known
    for (const auto& sen : text::sentences(idea)) {
      std::vector<std::string> ws = text::words(sen);
      for (size_t i = 0; i < ws.size(); ++i) {
        const std::string& w = ws[i];
        if (!capitalised(w)) continue;
        std::string lw = text::lower(w);
        if (notNames().count(lw)) continue;
        const Given* g = knownName(w);
        std::string prev = i > 0 ? text::lower(ws[i - 1]) : std::string();
        // A word right after "named", "called", "имени" or "зовут" is taken as a name even when
        // the lists do not know it.
        bool named = prev == "named" || prev == "called" || prev == "имени" || prev == "зовут";
        static const std::unordered_set<std::string> placePrepositions = {
            "in", "at", "from", "to", "near",  "across", "into", "of",    "through",
            "в",  "во", "на",   "из", "через", "под",    "у",    "около", "возле"};
        // Capitalised neighbours mark a multi-word proper name such as a town. prevCap starts at i
        // > 1 because the first word of a sentence is capitalised anyway.
        bool nextCap = i + 1 < ws.size() && capitalised(ws[i + 1]);
        bool prevCap = i > 1 && capitalised(ws[i - 1]);
        bool ok = g || named;
        if (!ok && !placePrepositions.count(prev) && !nextCap && !prevCap && !russianAdjective(lw) && i > 0)
          ok = true;  // a capitalised word mid-sentence, on its own: a name the lists do not know
        if (!ok) continue;
        bool dup = false;
        // Duplicates are compared by the list's own form, so "Оли" and "Оля" in one idea give a
        // single person, Оля.
        for (const auto& p : r.people) dup = dup || text::lower(p.name) == (g ? text::lower(g->name) : lw);
        if (dup) continue;
        // a Russian name in another case is named in its own form
        r.people.push_back({g ? std::string(g->name) : w, g ? g->gender : char(0), "", false});
      }
    }
    // roles and relations, in order: the first trade is the lead's, relations are the others
    std::string lastWord;
    struct Hit {
      std::string said;
      char gender;
      bool relation;
    };
    std::vector<Hit> trades, relations;
    // Every word of the whole idea is tried against the roles. A word counts once, for the first
    // stem that fits with at most four extra characters.
    for (size_t i = 0; i < lows.size(); ++i) {
      for (const auto& role : roles()) {
        if (!text::startsWith(lows[i], role.stem) || text::length(lows[i]) > text::length(role.stem) + 4) continue;
        std::string said = lows[i];
        // "train driver", "lighthouse keeper": the word before belongs to the trade
        static const std::unordered_set<std::string> before = {"a",     "an",      "the", "his", "her", "their", "old",
                                                               "young", "retired", "shy", "my",  "its", "и",     "с"};
        // For English ideas only, a trade takes the word before it, unless that word is in
        // `before`: "the lighthouse keeper" gives "lighthouse keeper", but "an old doctor" gives
        // just "doctor".
        if (!role.relation && i > 0 && !before.count(lows[i - 1]) && text::isCyrillic(lows[i - 1]) == ru &&
            !russianAdjective(lows[i - 1]) && !ru)
          said = lows[i - 1] + " " + said;
        (role.relation ? relations : trades).push_back({said, role.gender, role.relation});
        break;
      }
    }
    // The first of "he", "his", "him", "she" or "her" in the text fixes the lead's gender. Later
    // pronouns do not change it.
    char leadGender = 0;
    for (const auto& w : lows) {
      if (w == "his" || w == "he" || w == "him") leadGender = leadGender ? leadGender : 'm';
      if (w == "her" || w == "she") leadGender = leadGender ? leadGender : 'f';
    }
    // A lead's trade that names no gender takes the pronoun's gender.
    if (!trades.empty() && !trades.front().gender) trades.front().gender = leadGender;
    // the roles go to the named people in order, then new people are made for the rest
    // the lead first, with their trade when the idea gives one; then the relations
    std::vector<Hit> all = {trades.empty() ? Hit{"", leadGender, false} : trades.front()};
    all.insert(all.end(), relations.begin(), relations.end());
    for (size_t k = 1; k < trades.size(); ++k) all.push_back(trades[k]);
    // Roles go to people by position, four at most. A named person keeps a role already set and
    // takes a gender only if it had none. Each hit past the named people becomes a new, nameless
    // person.
    for (size_t k = 0; k < all.size() && k < 4; ++k) {
      if (k < r.people.size()) {
        if (r.people[k].role.empty() && !all[k].said.empty()) {
          r.people[k].role = all[k].said;
          r.people[k].relation = all[k].relation;
        }
        if (!r.people[k].gender) r.people[k].gender = all[k].gender;
      } else {
        r.people.push_back({"", all[k].gender, all[k].said, all[k].relation});
      }
    }
    // The object is the first word, in text order, that fits any thing stem with at most three
    // extra characters.
    for (const auto& w : lows) {
      for (const auto& t : things())
        if (text::startsWith(w, t.stem) && text::length(w) <= text::length(t.stem) + 3) {
          r.object = std::string(t.word);
          break;
        }
      if (!r.object.empty()) break;
    }
    // The first word that hits any genre stem decides. Within one word, thriller stems are tested
    // before comedy and romance. An idea with no hit is Drama.
    auto genreOf = [&]() {
      for (const auto& w : lows) {
        if (startsAny(w, {"murder", "kill", "police", "detective", "crime", "chase", "spy", "ghost", "monster", "haunt",
                          "убий", "полиц", "сыщик", "следовател", "преступ", "погон", "шпион", "призрак", "монстр"}))
          return Genre::Thriller;
        if (startsAny(w, {"funny", "comedy", "prank", "clumsy", "absurd", "комед", "смешн", "нелеп", "розыгрыш"}))
          return Genre::Comedy;
        if (startsAny(w, {"love", "romance", "wedding", "kiss", "любов", "любит", "влюб", "свадьб", "поцелу"}))
          return Genre::Romance;
      }
      return Genre::Drama;
    };
    r.genre = genreOf();
  }
  // unnamed people get names of the screenplay's language that fit their gender
  const auto& pool = ru ? namesRu() : namesEn();
  // std::hash of the idea makes the invented names repeat for the same idea on the same build. `h`
  // changes only after a person who needed a name.
  size_t h = std::hash<std::string>{}(std::string(idea));
  while (r.people.size() < 2) r.people.push_back({"", 0, "", false});
  if (r.people.size() > 4) r.people.resize(4);
  for (auto& p : r.people) {
    if (!p.name.empty()) continue;
    // The search steps by 7 from the hashed start. Both lists have sizes with no factor of 7 (48
    // and 36), so each entry is visited once. A name already in use, or of the wrong gender when
    // the person has one, is skipped. A person with no gender takes the gender of the name found.
    for (size_t k = 0; k < pool.size(); ++k) {
      const Given& g = pool[(h + k * 7) % pool.size()];
      if (p.gender && g.gender != p.gender) continue;
      bool taken = false;
      for (const auto& q : r.people) taken = taken || q.name == g.name;
      if (taken) continue;
      p.name = std::string(g.name);
      if (!p.gender) p.gender = g.gender;
      break;
    }
    h = h * 31 + 17;
  }
  return r;
}

}  // namespace quillary::engine::detail
