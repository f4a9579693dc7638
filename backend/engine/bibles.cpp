// The character bible: each person of the screenplay once, with role, looks,
// personality and wardrobe as the text gives them, and a labelled prompt for
// the character sheet.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

#include "capitals.h"
#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

const char* kSheet =
    "Character sheet in a grid with 3 full-body views of the same character: front view, strict side profile view, and "
    "back view, all full-length in a neutral pose. Include one close-up head portrait, strict front view. Pure white "
    "background, no gradient, no stripes, no glare.";

int countWords(const std::string& low, std::initializer_list<std::string_view> ws) {
  int n = 0;
  for (const auto& w : text::words(low))
    for (auto x : ws)
      if (w == x) ++n;
  return n;
}

std::string findAge(const std::string& s) {
  static const std::regex paren(R"(\((\d{1,2})s?\))");
  static const std::regex yearsOld(R"((\d{1,2})[ -]years?[ -]old)");
  static const std::regex commaNum(R"((?:,|\band)\s*(\d{1,2})(s)?\s*[,.(])");
  static const std::regex ruAge(R"((\d{1,2})\s*-?\s*(летн|лет|год))");
  std::smatch m;
  if (std::regex_search(s, m, paren)) return m[1].str() + (m[0].str().find('s') != std::string::npos ? "s" : "");
  if (std::regex_search(s, m, yearsOld)) return m[1].str();
  if (std::regex_search(s, m, ruAge)) return m[1].str();
  if (std::regex_search(s, m, commaNum)) return m[1].str() + (m[2].matched ? "s" : "");
  return {};
}

// The Russian word for an animal kind the cast names in English; the kind itself where none is known.
std::string animalRu(const std::string& kind) {
  static const std::pair<std::string_view, std::string_view> names[] = {
      {"cat", "кот"},       {"kitten", "котёнок"}, {"dog", "собака"},     {"puppy", "щенок"},  {"horse", "лошадь"},
      {"cow", "корова"},    {"bird", "птица"},     {"parrot", "попугай"}, {"owl", "сова"},     {"crow", "ворона"},
      {"jackdaw", "галка"}, {"fox", "лиса"},       {"wolf", "волк"},      {"bear", "медведь"}, {"hare", "заяц"},
      {"rabbit", "кролик"}, {"mouse", "мышь"},     {"goat", "коза"},      {"pig", "свинья"},   {"unicorn", "единорог"}};
  for (const auto& [en, ru] : names)
    if (kind == en) return std::string(ru);
  return kind;
}

// Whether the text before a keyword ends in a possessive: "steel's ", "his ", "their ".
bool ownedPart(std::string_view before) {
  if (before.empty() || before.back() != ' ') return false;
  std::string_view w = before.substr(0, before.size() - 1);
  if (text::endsWith(w, "'s") || text::endsWith(w, "\u2019s")) return true;
  size_t sp = w.find_last_of(" (,");
  w = sp == std::string_view::npos ? w : w.substr(sp + 1);
  return w == "his" || w == "her" || w == "their" || w == "its" || w == "my" || w == "your";
}

std::string phraseFrom(const std::string& sentence, std::initializer_list<std::string_view> keys) {
  std::string low = text::lower(sentence);
  for (auto k : keys) {
    // the keyword must start a word and end within two letters ("eyes", "shoes")
    size_t p = 0;
    while ((p = low.find(k, p)) != std::string::npos) {
      bool start = p == 0 || low[p - 1] == ' ' || low[p - 1] == '(' || low[p - 1] == ',';
      // "Steel's face FILLS the scope", "runs a hand through his hair": the part named, not described
      if (start && p > 0 && ownedPart(std::string_view(low).substr(0, p))) start = false;
      size_t e = p + k.size(), extra = 0;
      while (e < low.size() &&
             (std::isalpha(static_cast<unsigned char>(low[e])) || (static_cast<unsigned char>(low[e]) & 0x80))) {
        ++e;
        ++extra;
      }
      // English keys are whole words (a plural at most): "watching" is no watch; Russian keeps its endings
      std::string_view tail = std::string_view(low).substr(p + k.size(), extra);
      bool ok = text::isCyrillic(k) ? extra <= 4 : (extra == 0 || tail == "s" || tail == "es");
      if (start && ok) break;
      p += k.size();
    }
    if (p == std::string::npos) continue;
    // the whole clause around the keyword: from the previous comma or bracket to the next
    size_t b = sentence.find_last_of(",;()", p);
    b = b == std::string::npos ? 0 : b + 1;
    size_t e = sentence.find_first_of(",.;)", p);
    std::string clause = text::trim(sentence.substr(b, e == std::string::npos ? std::string::npos : e - b));
    return text::length(clause) > 90
               ? text::trim(sentence.substr(p, e == std::string::npos ? std::string::npos : e - p))
               : clause;
  }
  return {};
}

struct CharInfo {
  std::string key, display;
  int words = 0, lines = 0, questions = 0, exclaims = 0;
  size_t firstScene = 0;
  std::vector<size_t> scenes;
  std::vector<std::pair<std::string, int>> spellings;  // as written, with counts, first seen first
};

// The part of a sentence that is about one cast member: from the member's name up to the
// next other person named, so "YOUNG ELSIE (10) polishes the lens beside her FATHER" gives
// FATHER nothing of Elsie's age or pronoun. Empty when the sentence does not name the member.
std::string clauseOf(const std::string& lowSentence, const Cast& cast, size_t member) {
  auto hits = cast.positions(lowSentence);
  size_t start = std::string::npos;
  for (const auto& h : hits)
    if (h.second == member) {
      start = h.first;
      break;
    }
  if (start == std::string::npos) return {};
  // the name itself, which may hold another member's name ("young elsie")
  auto spanAt = [&](size_t m, size_t at, bool* full) {
    size_t span = 0;
    for (const auto& f : cast.members[m].forms)
      if (lowSentence.compare(at, f.size(), f) == 0 && f.size() > span) {
        span = f.size();
        *full = &f == &cast.members[m].forms[0];
      }
    return span;
  };
  bool full = false;
  const size_t span = spanAt(member, start, &full);
  for (const auto& h : hits) {
    if (h.first != start || h.second == member) continue;
    // "сергей" names СЕРГЕЙ, not МОЛОДОЙ СЕРГЕЙ; "молодой сергей" the other way round
    bool otherFull = false;
    size_t other = spanAt(h.second, start, &otherFull);
    if (other > span || (other == span && otherFull && !full)) return {};
  }
  // Names listed together share what follows them: "CHALF, NAR, and YOR, each male and 15".
  size_t cursor = start + std::max<size_t>(span, 1);
  size_t end = lowSentence.size();
  for (const auto& h : hits) {
    if (h.second == member || h.first < cursor) continue;
    // a capitalised word the cast guessed at ("a brown Unicorn mare") ends no clause
    if (!cast.members[h.second].speaks && !cast.members[h.second].introduced) continue;
    std::string_view between = std::string_view(lowSentence).substr(cursor, h.first - cursor);
    bool listed = true;
    for (const auto& w : text::words(between)) listed &= w == "and" || w == "or" || w == "и";
    for (char c : between)
      listed &=
          c == ',' || c == ' ' || std::isalpha(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80);
    if (!listed) {
      end = h.first;
      break;
    }
    bool f = false;
    cursor = h.first + std::max<size_t>(spanAt(h.second, h.first, &f), 1);
  }
  return lowSentence.substr(start, end - start);
}

// A name in capitals that is no one person: a crowd ("MANY OTHER PATRONS", "Six PASSENGERS")
// or a thing the text calls "the MARGARET ANN".
bool crowdOrThing(const std::string& upperName, const std::string& actionText) {
  std::vector<std::string> ws = text::words(text::lower(upperName));
  if (ws.empty()) return true;
  static const std::initializer_list<std::string_view> crowd = {"many",  "other", "others", "several", "some", "all",
                                                                "crowd", "group", "people", "extras",  "men",  "women",
                                                                "толпа", "люди",  "все",    "группа"};
  for (const auto& w : ws)
    if (std::find(crowd.begin(), crowd.end(), w) != crowd.end()) return true;
  const std::string& last = ws.back();
  if (text::endsWith(last, "s") && !text::endsWith(last, "ss") && last.size() > 3 &&
      (personWord(std::string_view(last).substr(0, last.size() - 1)) ||
       personWord(std::string_view(last).substr(0, last.size() - 2))))
    return true;
  size_t p = actionText.find(upperName);
  if (p != std::string::npos && p > 0) {
    // the word before the introduction: "the MARGARET ANN" is a thing, "Six PASSENGERS" a crowd
    std::string_view head = std::string_view(actionText).substr(0, p);
    std::vector<std::string> before = text::words(text::lower(head.substr(head.size() > 24 ? head.size() - 24 : 0)));
    static const std::initializer_list<std::string_view> counts = {
        "the",    "two",     "three", "four",  "five",   "six", "seven", "eight", "nine",      "ten",  "eleven",
        "twelve", "several", "few",   "dozen", "dozens", "two", "двое",  "трое",  "несколько", "много"};
    if (!before.empty() && (std::find(counts.begin(), counts.end(), before.back()) != counts.end() ||
                            std::isdigit(static_cast<unsigned char>(before.back()[0]))))
      return true;
  }
  return false;
}

std::string toEnglish(const std::string& s) { return text::isCyrillic(s) ? ruToEn(s) : s; }

}  // namespace

std::vector<Character> extractCharacters(const ParsedScript& script, bool ru) {
  std::map<std::string, CharInfo> info;
  std::vector<std::string> order;
  std::vector<std::string> actions;  // every action paragraph, in order
  CharInfo* cur = nullptr;
  for (size_t si = 0; si < script.scenes.size(); ++si) {
    for (const auto& e : script.scenes[si].elements) {
      if (e.kind == Kind::Action) {
        actions.push_back(e.text);
        cur = nullptr;
      }
      if (e.kind == Kind::Cue) {
        // "ADULT THOMAS AND ELAINE": each of them speaks the line
        std::vector<std::string> speakers = cueSpeakers(e.name);
        for (auto sk = speakers.rbegin(); sk != speakers.rend(); ++sk) {
          std::string written = unifyScript(*sk);
          std::string key = characterKey(written);
          if (key.empty()) key = written;
          auto [it, fresh] = info.try_emplace(key);
          if (fresh) {
            it->second.key = written;
            it->second.firstScene = si;
            order.push_back(key);
          }
          cur = &it->second;
          auto sp = std::find_if(cur->spellings.begin(), cur->spellings.end(),
                                 [&](const auto& p) { return p.first == written; });
          if (sp == cur->spellings.end())
            cur->spellings.emplace_back(written, 1);
          else
            ++sp->second;
          cur->lines++;
          if (cur->scenes.empty() || cur->scenes.back() != si) cur->scenes.push_back(si);
        }
      }
      if (e.kind == Kind::Dialogue && cur) {
        cur->words += static_cast<int>(text::words(e.text).size());
        if (!e.text.empty() && e.text.back() == '?') cur->questions++;
        if (!e.text.empty() && e.text.back() == '!') cur->exclaims++;
      }
    }
  }
  std::string allActionText;
  for (const auto& a : actions) allActionText += a + "\n";
  // People introduced in capitals and named animals who never speak belong to the bible too.
  std::vector<const ParsedScene*> all;
  for (const auto& s : script.scenes) all.push_back(&s);
  const Cast cast = buildCast(all);
  std::vector<std::pair<size_t, CharInfo*>> silent;  // cast member, its bible entry
  for (size_t mi = 0; mi < cast.members.size(); ++mi) {
    const CastMember& m = cast.members[mi];
    if (m.speaks || !m.introduced || m.kind == "device") continue;
    std::string written = unifyScript(text::upper(m.name));
    if (crowdOrThing(written, allActionText)) continue;
    std::string key = characterKey(written);
    if (key.empty()) key = written;
    auto [it, fresh] = info.try_emplace(key);
    if (!fresh) continue;
    it->second.key = written;
    it->second.spellings.emplace_back(written, 1);
    order.push_back(key);
    silent.emplace_back(mi, &it->second);
  }
  if (!silent.empty()) {
    for (size_t si = 0; si < script.scenes.size(); ++si) {
      for (const auto& e : script.scenes[si].elements) {
        if (e.kind != Kind::Action) continue;
        const std::string low = text::lower(e.text);
        for (auto& [mi, ci] : silent) {
          if (!ci->scenes.empty() && ci->scenes.back() == si) continue;
          auto hits = cast.positions(low);
          if (std::any_of(hits.begin(), hits.end(), [&](const auto& h) { return h.second == mi; }))
            ci->scenes.push_back(si);
        }
      }
    }
    for (auto& [mi, ci] : silent) ci->firstScene = ci->scenes.empty() ? script.scenes.size() : ci->scenes.front();
  }
  int total = 0;
  for (auto& [k, c] : info) {
    if (c.lines > 0) total += std::max(1, c.words);
    // the spelling used most names the character, the first one on a tie
    const std::pair<std::string, int>* best = &c.spellings.front();
    for (const auto& sp : c.spellings)
      if (sp.second > best->second) best = &sp;
    c.display = displayName(best->first);
  }
  std::vector<CharInfo*> ranked;
  for (const auto& k : order) ranked.push_back(&info[k]);
  std::stable_sort(ranked.begin(), ranked.end(), [](const CharInfo* a, const CharInfo* b) {
    if (a->words != b->words) return a->words > b->words;
    return a->firstScene < b->firstScene;
  });

  std::vector<std::string> written;  // as the text writes them, for finding the names in action
  for (const auto& k : order) written.push_back(info[k].key);
  const auto forms = nameForms(written);
  // Each action paragraph with the people it names; its sentences are split when first needed.
  struct Para {
    const std::string* text;
    std::string low;
    std::vector<NameHit> hits;
    bool split = false;
    std::vector<std::string> sents;
    std::vector<std::vector<NameHit>> sentHits;
  };
  std::vector<Para> paras;
  paras.reserve(actions.size());
  for (const auto& a : actions) {
    Para p{&a, text::lower(a), {}, false, {}, {}};
    p.hits = nameHits(p.low, forms);
    paras.push_back(std::move(p));
  }
  auto names = [](const std::vector<NameHit>& hits, size_t who) {
    return std::any_of(hits.begin(), hits.end(), [&](const NameHit& h) { return h.person == who; });
  };
  std::vector<Character> out;
  for (size_t r = 0; r < ranked.size(); ++r) {
    const CharInfo& ci = *ranked[r];
    Character ch;
    ch.name = ci.display;
    double share = static_cast<double>(std::max(1, ci.words)) / std::max(1, total);
    if (ci.lines == 0 && r > 0)
      ch.role =
          ci.scenes.size() >= 3 ? (ru ? "роль второго плана" : "supporting") : (ru ? "эпизодическая роль" : "minor");
    else if (r == 0 || share >= 0.2)
      ch.role = ru ? "главная роль" : "lead";
    else if (share >= 0.05 || ci.scenes.size() >= 3)
      ch.role = ru ? "роль второго плана" : "supporting";
    else
      ch.role = ru ? "эпизодическая роль" : "minor";

    // The introducing action: prefer the paragraph where the name is in capitals.
    const size_t self = static_cast<size_t>(std::find(written.begin(), written.end(), ci.key) - written.begin());
    std::vector<std::string> about;  // sentences that name the character
    std::vector<std::vector<NameHit>> aboutHits;
    std::vector<std::string> primary;  // sentences where the character is named first, and the one after
    std::string intro, introOwn;       // introOwn: only the sentence that names the person
    for (auto& para : paras) {
      if (!names(para.hits, self)) continue;
      if (!para.split) {
        para.sents = text::sentences(*para.text);
        for (const auto& sen : para.sents) para.sentHits.push_back(nameHits(text::lower(sen), forms));
        para.split = true;
      }
      const auto& ss = para.sents;
      for (size_t k = 0; k < ss.size(); ++k) {
        const auto& hits = para.sentHits[k];
        if (!names(hits, self)) continue;
        about.push_back(ss[k]);
        aboutHits.push_back(hits);
        // named first and near the start: the sentence is about this character
        if (hits.front().person == self && hits.front().pos < 24) {
          primary.push_back(ss[k]);
          if (k + 1 < ss.size() && para.sentHits[k + 1].empty()) primary.push_back(ss[k + 1]);
        }
      }
      // the name in capitals as written, not inside someone else's longer name
      const std::string& a = *para.text;
      bool caps = false;
      for (const auto& h : para.hits)
        caps |= h.person == self && h.form == 0 &&
                (para.low.size() == a.size() ? a.compare(h.pos, ci.key.size(), ci.key) == 0
                                             : a.find(ci.key) != std::string::npos);
      if (intro.empty() && caps) {
        for (size_t k = 0; k < ss.size(); ++k) {
          if (!names(para.sentHits[k], self)) continue;
          intro = ss[k];
          // "YOUNG THOMAS (8) … grips the hand of his father, WALTER (30s), broad-shouldered":
          // Walter's introduction starts at his name
          const auto& hs = para.sentHits[k];
          auto own = std::find_if(hs.begin(), hs.end(), [&](const NameHit& h) { return h.person == self; });
          if (own != hs.end() && own != hs.begin() && own->pos < intro.size() &&
              text::lower(intro).size() == intro.size())
            intro = text::upperFirst(intro.substr(own->pos));
          introOwn = intro;
          // a short introduction goes on into the next sentence, unless that one is about someone else
          if (k + 1 < ss.size() && text::length(intro) < 60 &&
              std::all_of(para.sentHits[k + 1].begin(), para.sentHits[k + 1].end(),
                          [&](const NameHit& h) { return h.person == self; }))
            intro += " " + ss[k + 1];
          break;
        }
      }
      if (about.size() > 12) break;
    }
    if (intro.empty() && !about.empty()) intro = introOwn = about.front();
    const size_t inScenes = ci.scenes.size();
    ch.description = !intro.empty() ? text::clip(intro, 320)
                     : ru           ? "Говорящий персонаж: " + text::countedRu(ci.lines, "реплика", "реплики", "реплик") + " в " +
                                text::countedRu(inScenes, "сцене", "сценах", "сценах") + "."
                          : "Speaking character: " + text::counted(ci.lines, "line", "lines") + " in " +
                                text::counted(inScenes, "scene", "scenes") + ".";

    // Gender and age only from what is said about this person: the cast's reading of the
    // introduction first, then the clauses that name the person.
    const size_t member = cast.find(ci.key);
    const CastMember* cm = member == Cast::npos ? nullptr : &cast.members[member];
    // "Young Thomas" is Thomas at another age: the entry says so, so both are cast alike
    if (cm && !cm->sameAs.empty())
      ch.description = text::sentenceEnd(ch.description) +
                       (ru ? " Тот же персонаж в другом возрасте: " : " The same person as ") + cm->sameAs +
                       (ru ? "." : " at another age.");
    std::vector<std::string> clauses;
    if (cm) {
      if (!introOwn.empty()) {
        // the sentence that names the person: "ДЯДЯ ФЁДОР чинит велосипед." and not the dog that barks after it
        std::string c = clauseOf(text::lower(introOwn), cast, member);
        if (!c.empty()) clauses.push_back(c);
      }
      for (const auto& s : about) {
        if (clauses.size() >= 5) break;
        std::string c = clauseOf(text::lower(s), cast, member);
        if (!c.empty() && std::find(clauses.begin(), clauses.end(), c) == clauses.end()) clauses.push_back(c);
      }
    }
    // An introduction shared with others ("CHALF, NAR, and YOR, each male and 15") gets the
    // person's own first sentence, so no two people read the same.
    if (cm && !intro.empty()) {
      bool shared = false;
      for (const auto& h : cast.positions(text::lower(intro)))
        shared |= h.second != member && (cast.members[h.second].speaks || cast.members[h.second].introduced);
      if (shared)
        for (const auto& p : primary) {
          if (intro.find(p) != std::string::npos) continue;
          ch.description = text::clip(intro + " " + p, 400);
          break;
        }
    }
    std::string near = text::lower(ci.key);
    for (const auto& c : clauses) near += " " + c;
    int male = countWords(near, {"he", "his", "himself"}) +
               3 * countWords(near, {"man", "boy", "father", "husband", "son", "brother", "guy", "male", "mr",
                                     "мужчина", "парень", "отец", "муж", "сын", "брат", "дядя"}) +
               countWords(near, {"он"});
    int female =
        countWords(near, {"she", "herself"}) +
        3 * countWords(near, {"woman", "girl", "mother", "wife", "daughter", "sister", "lady", "female", "mare", "mrs",
                              "ms", "женщина", "девушка", "мать", "жена", "дочь", "сестра", "тётя", "тетя"}) +
        countWords(near, {"она"});
    if (cm && cm->gender == 'm')
      ch.appearance.gender = "Male";
    else if (cm && cm->gender == 'f')
      ch.appearance.gender = "Female";
    else if (male > female)
      ch.appearance.gender = "Male";
    else if (female > male)
      ch.appearance.gender = "Female";
    if (cm && !cm->age.empty()) ch.appearance.approximate_age = cm->age;
    for (const auto& c : clauses) {
      if (!ch.appearance.approximate_age.empty()) break;
      ch.appearance.approximate_age = findAge(c);
    }
    // An animal is recorded as one: the cast's kind, or the kind its own clause names
    // ("THRAIN, a brown Unicorn mare"); a talking animal keeps its place in the story.
    std::string kind = cm && cm->kind != "device" ? cm->kind : "";
    if (kind.empty() && !clauses.empty()) {
      for (const auto& w : text::words(clauses.front())) {
        if (!(kind = animalKind(w)).empty()) break;
        if (w == "unicorn" || w == "единорог") {
          kind = "unicorn";
          break;
        }
        if (w == "mare" || w == "stallion" || w == "pony") {
          kind = "horse";
          break;
        }
      }
    }
    if (!kind.empty()) ch.appearance.body_type = ru ? "животное: " + animalRu(kind) : "animal: " + kind;
    std::string hair, eyes, body, face, features;
    for (const auto& s : about) {
      if (hair.empty()) hair = phraseFrom(s, {"hair", "mane", "волос", "причёск"});
      if (eyes.empty()) eyes = phraseFrom(s, {"eyes", "глаз"});
      if (body.empty())
        body = phraseFrom(s, {"large", "tall", "short", "thin", "heavy", "big", "высок", "худ", "полн", "крупн"});
      if (features.empty())
        features = phraseFrom(s, {"scar", "tattoo", "horn", "beard", "glasses", "шрам", "татуир", "борода", "очки"});
      if (face.empty()) face = phraseFrom(s, {"face", "expression", "лицо", "лиц"});
    }
    ch.appearance.hair = hair;
    ch.appearance.eyes = eyes;
    if (ch.appearance.body_type.empty()) ch.appearance.body_type = body;
    ch.appearance.face = face;
    ch.appearance.distinguishing_features = features;

    std::string wardrobe, footwear, accessories;
    for (const auto& s : about) {
      if (wardrobe.empty())
        wardrobe =
            phraseFrom(s, {"dressed", "wearing", "wears", "robe", "shirt", "jacket", "suit", "coat", "dress", "pants",
                           "uniform", "одет", "платье", "рубашк", "пиджак", "куртк", "пальто", "костюм", "форм"});
      if (footwear.empty())
        footwear = phraseFrom(s, {"shoes", "boots", "sneakers", "sandals", "сапог", "ботин", "туфл", "кроссов"});
      if (accessories.empty())
        accessories = phraseFrom(s, {"beanie", "hat", "glasses", "gloves", "watch", "scarf", "bag", "шапк", "очки",
                                     "перчат", "часы", "шарф", "сумк"});
    }
    ch.wardrobe = {wardrobe, footwear, accessories};

    std::vector<std::string> traits;
    static const std::vector<std::string_view> lex = {
        "clever",   "stern",        "bossy",     "chipper", "flighty", "spunky",    "cheery", "nice",
        "friendly", "shy",          "nervous",   "grumpy",  "retired", "cynical",   "brave",  "kind",
        "weird",    "enthusiastic", "skeptical", "serious", "urgent",  "perplexed", "weary",  "tired",
        "angry",    "calm",         "умн",       "строг",   "весел",   "добр",      "сердит", "хитр",
        "ленив",    "упрям",        "застенчив", "храбр",   "спокойн", "нервн"};
    for (const auto& s : about) {
      for (const auto& w : text::words(text::lower(s))) {
        for (auto t : lex) {
          if (text::startsWith(w, t) && std::find(traits.begin(), traits.end(), w) == traits.end()) traits.push_back(w);
        }
      }
    }
    if (ci.questions * 3 > ci.lines && ci.lines >= 3) traits.push_back(ru ? "любопытный" : "inquisitive");
    if (ci.exclaims * 3 > ci.lines && ci.lines >= 3) traits.push_back(ru ? "эмоциональный" : "excitable");
    if (traits.size() > 6) traits.resize(6);
    ch.personality.traits = text::join(traits, ", ");
    std::string activity;
    for (size_t k = 0; k < about.size(); ++k) {
      const auto& hits = aboutHits[k];
      if (hits.front().person == self && hits.front().pos == 0 && about[k] != intro && about[k] != introOwn) {
        activity = text::clip(about[k], 140);
        break;
      }
    }
    const size_t sceneCount = std::max<size_t>(1, ci.scenes.size());
    const std::string countedEn = ci.lines == 0
                                      ? "appears in " + text::counted(sceneCount, "scene", "scenes") + ", never speaks"
                                      : "speaks in " + text::counted(sceneCount, "scene", "scenes") + ", " +
                                            text::counted(ci.lines, "line", "lines");
    if (activity.empty())
      activity = !ru ? countedEn
                 : ci.lines == 0
                     ? "появляется в " + text::countedRu(sceneCount, "сцене", "сценах", "сценах") + ", без реплик"
                     : "говорит в " + text::countedRu(sceneCount, "сцене", "сценах", "сценах") + ", " +
                           text::countedRu(ci.lines, "реплика", "реплики", "реплик");
    ch.personality.activity = activity;
    ch.sort_order = static_cast<int>(r);

    // Stored master prompt: every label, English, the style line left for the client.
    std::vector<std::string> looks;
    // the writer's words for the person ("retired police detective"), never the action of the
    // sentence that brings them in ("The SCREEN DOOR slides open…"), which a character sheet would draw
    const std::string* described = cm && !cm->descriptor.empty() ? &cm->descriptor : nullptr;
    const std::array<const std::string*, 6> lookFields = {described,           &ch.appearance.body_type,
                                                          &ch.appearance.face, &ch.appearance.hair,
                                                          &ch.appearance.eyes, &ch.appearance.skin};
    for (const std::string* v : lookFields)
      if (v && !v->empty() && std::find(looks.begin(), looks.end(), *v) == looks.end()) looks.push_back(toEnglish(*v));
    std::vector<std::string> clothes;
    for (const auto* v : {&ch.wardrobe.wardrobe, &ch.wardrobe.footwear, &ch.wardrobe.accessories})
      if (!v->empty()) clothes.push_back(toEnglish(*v));
    std::string nameEn = ch.name;  // a name is never transliterated
    std::string roleEn = toEnglish(ch.role);
    if (ru) roleEn = ch.role == "главная роль" ? "lead" : (ch.role == "роль второго плана" ? "supporting" : "minor");
    ch.master_prompt = std::string(kSheet) + "\nCharacter: " + nameEn + "\nGender: " + ch.appearance.gender +
                       "\nAge: " + ch.appearance.approximate_age + "\nAppearance: " + text::join(looks, "; ") +
                       "\nClothing: " + text::join(clothes, "; ") + "\nActivity: " + roleEn + "; " +
                       (text::isCyrillic(ch.personality.activity) ? countedEn : ch.personality.activity) +
                       "\nDistinguishing features: " + toEnglish(ch.appearance.distinguishing_features) + "\nStyle:";
    out.push_back(std::move(ch));
  }
  return out;
}

}  // namespace quillary::engine::detail
