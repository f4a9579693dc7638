/*
 * Decides whether a text is Russian or English and renders a text for a prompt in one of the two.
 * detectLanguage and wantsRussian choose the language. foreignWords counts words in the other
 * script, letting each word of a character name pass in its inflected forms through nameWord.
 * inLanguage uses that count to keep a text as it is, to take a term, glossary or ruToEn reading,
 * or to wrap the writer's words with quoteOriginal. withoutOriginals removes those quoted spans
 * again, so quoteOriginal and withoutOriginals have to share the mark constants below.
 */
#include "language.h"

#include <algorithm>
#include <unordered_set>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

// English prompts quote with single marks: double ones there are the writer's speech
constexpr std::string_view kEnOpen = "‘", kEnClose = "’ (in the original Russian)";
// Each close mark carries its label, so a bare ’ or » inside the writer's own words does not end a
// quoted span when withoutOriginals looks for the close.
constexpr std::string_view kRuOpen = "«", kRuClose = "» (в оригинале на английском)";

// Only the ASCII letters count as Latin here; any other code point, accented Latin letters
// included, does not.
bool hasLatin(std::string_view w) {
  for (char32_t c : text::decode(w))
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}
bool hasCyrillic(std::string_view w) {
  for (char32_t c : text::decode(w))
    if (text::isCyrillicCp(c)) return true;
  return false;
}

// A word of a name in any of its forms: "Brick's" of "Brick", "Фёдора" of "Фёдор", "Дяди" of "Дядя".
bool nameWord(const std::string& lowWord, const std::vector<std::string>& nameWords) {
  std::string w = lowWord;
  // A possessive 's is cut before comparing, so "brick's" matches the name word "brick". Latin
  // name words otherwise need an exact match, because the stem rule below is applied only to
  // Cyrillic ones.
  if (text::endsWith(w, "'s")) w.resize(w.size() - 2);
  for (const auto& n : nameWords) {
    if (w == n) return true;
    if (!hasCyrillic(n)) continue;
    // Russian endings: the forms share all but the last two letters of the name
    std::u32string a = text::decode(w), b = text::decode(n);
    // The stem is the name minus two letters from five letters up, minus one below, and never
    // under three. Example: "фёдор" (5) gives 3, and "фёдора" (6 letters, at most 5 + 2) matches;
    // "дядя" (4) also gives 3, so "дяди" matches.
    size_t stem = std::max<size_t>(3, b.size() >= 5 ? b.size() - 2 : b.size() - 1);
    if (a.size() >= stem && b.size() >= stem && a.compare(0, stem, b, 0, stem) == 0 && a.size() <= b.size() + 2)
      return true;
  }
  return false;
}

// Every name is split into lowercase words, so each word of a two-word name is matched on its own.
std::vector<std::string> nameWordsOf(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names)
    for (auto& w : text::words(text::lower(n))) out.push_back(std::move(w));
  return out;
}

}  // namespace

std::string detectLanguage(std::string_view s) {
  static const std::unordered_set<std::string> en = {
      "the", "and", "a",   "an",  "of",   "to",    "in",   "is",   "are",   "was",  "you",  "that",  "it",   "he",
      "she", "his", "her", "him", "with", "on",    "for",  "at",   "we",    "i",    "they", "this",  "from", "into",
      "out", "up",  "but", "not", "what", "there", "then", "back", "their", "have", "just", "don't", "it's"};
  static const std::unordered_set<std::string> ru = {
      "и",   "в",   "не",  "на", "я",   "что",   "он",  "она", "с",   "как",    "а",   "то",  "это", "по",
      "но",  "из",  "у",   "к",  "за",  "мы",    "ты",  "вы",  "они", "его",    "её",  "ее",  "так", "же",
      "все", "всё", "уже", "да", "нет", "когда", "где", "от",  "до",  "только", "ещё", "еще", "тут", "вот"};
  // Common-word tallies use lowered words. The letter tallies keep words written wholly in
  // capitals apart from the rest.
  size_t commonEn = 0, commonRu = 0, lettersEn = 0, lettersRu = 0, capsEn = 0, capsRu = 0;
  for (const auto& w : text::words(s)) {
    std::string low = text::lower(w);
    if (en.count(low)) ++commonEn;
    if (ru.count(low)) ++commonRu;
    // words in capitals are headings, cues and names: they count only when nothing else does
    bool caps = !text::hasLower(w);
    for (char32_t c : text::decode(w)) {
      bool lat = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), cyr = text::isCyrillicCp(c);
      (caps ? capsEn : lettersEn) += lat;
      (caps ? capsRu : lettersRu) += cyr;
    }
  }
  // At least three common words with unequal tallies decide. Otherwise, for example with two of
  // each, the letters decide. Example: "INT. HOUSE - NIGHT" has no listed word and only capital
  // words, so its Latin capitals give "en".
  if (commonEn + commonRu >= 3 && commonEn != commonRu) return commonRu > commonEn ? "ru" : "en";
  if (lettersEn + lettersRu == 0) {
    lettersEn = capsEn;
    lettersRu = capsRu;
  }
  // A text with no letter of either script, such as digits and punctuation or an empty string,
  // gets an empty result.
  if (lettersEn + lettersRu == 0) return {};
  return lettersRu > lettersEn ? "ru" : "en";
}

bool wantsRussian(std::string_view language, std::string_view sample) {
  if (language == "ru") return true;
  if (language == "en") return false;
  return detectLanguage(sample) == "ru";
}

ScriptWords scriptWords(std::string_view s) {
  ScriptWords n;
  for (const auto& w : text::words(s)) {
    n.latin += hasLatin(w);
    n.cyrillic += hasCyrillic(w);
  }
  return n;
}

std::string quoteOriginal(std::string_view t, bool inRussianPrompt) {
  // Trailing stops and spaces are stripped so the close mark sits right after the words. A text of
  // only dots and spaces returns empty rather than empty marks.
  std::string body = text::flatten(t);
  while (!body.empty() && (body.back() == '.' || body.back() == ' ')) body.pop_back();
  if (body.empty()) return {};
  return inRussianPrompt ? std::string(kRuOpen) + body + std::string(kRuClose)
                         : std::string(kEnOpen) + body + std::string(kEnClose);
}

std::string withoutOriginals(std::string_view t) {
  std::string s(t);
  for (auto [open, close] : {std::pair{kEnOpen, kEnClose}, std::pair{kRuOpen, kRuClose}}) {
    // Each pass searches from the start again because the erase shifts the text. If a close mark
    // is missing, the search for that pair of marks ends and the unclosed span stays.
    for (size_t b; (b = s.find(open)) != std::string::npos;) {
      size_t e = s.find(close, b);
      if (e == std::string::npos) break;
      s.erase(b, e + close.size() - b);
    }
  }
  return text::flatten(s);
}

size_t foreignWords(std::string_view t, bool toRu, const std::vector<std::string>& names) {
  std::vector<std::string> nw = nameWordsOf(names);
  size_t n = 0;
  for (const auto& w : text::words(t)) {
    if (!(toRu ? hasLatin(w) : hasCyrillic(w))) continue;
    // A word counts only if it has a letter of the other script and no name word matches it in any
    // of its forms.
    if (!nameWord(text::lower(w), nw)) ++n;
  }
  return n;
}

std::vector<std::string> commaItems(std::string_view list) {
  std::vector<std::string> items;
  // The split is on ", " exactly, so "a,b" stays one item. A trailing ", " leaves an empty last
  // item: "a, b, " gives "a", "b", "". An empty list gives one empty item.
  for (size_t b = 0; b <= list.size();) {
    size_t e = list.find(", ", b);
    items.emplace_back(list.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e == std::string_view::npos) break;
    b = e + 2;
  }
  return items;
}

std::string inLanguage(std::string_view s, bool toRu, const std::vector<std::string>& names, Rendering how) {
  std::string t = text::flatten(s);
  // A text that already reads in the target language comes back flattened and otherwise unchanged.
  if (t.empty() || foreignWords(t, toRu, names) == 0) return t;
  // the engine's own terms, alone or as a comma list
  std::string term = toRu ? termRu(t) : termEn(t);
  // The whole-text term is accepted only when nothing foreign is left in it.
  if (!term.empty() && foreignWords(term, toRu, names) == 0) return term;
  if (toRu && how == Rendering::Terms) {
    // a comma list of known phrases, the longest run of items that names one phrase first
    // unknown items are quoted in runs; a list with no known item is quoted whole below
    std::vector<std::string> items = commaItems(t), out, unknown;
    size_t known = 0;
    auto flushUnknown = [&] {
      if (!unknown.empty()) out.push_back(quoteOriginal(text::join(unknown, ", "), true));
      unknown.clear();
    };
    for (size_t i = 0; i < items.size();) {
      size_t took = 0;
      // Runs are tried longest first, from i to the end down to a single item, so a phrase that
      // spans several items wins over its parts. Example: for "a, b, c" with "a, b" known, that
      // run is taken and "c" is then tried alone.
      for (size_t j = items.size(); j > i && !took; --j) {
        std::vector<std::string> run(items.begin() + i, items.begin() + j);
        std::string phrase = text::join(run, ", ");
        std::string tr = termRu(phrase);
        // A term lookup that returns the phrase unchanged falls back to phraseRu. A phrase with
        // neither translation but already free of Latin words is kept as written.
        if (tr == phrase) tr = phraseRu(phrase);
        if (tr.empty() && foreignWords(phrase, true, names) == 0) tr = phrase;
        if (!tr.empty() && foreignWords(tr, true, names) == 0) {
          flushUnknown();
          out.push_back(tr);
          took = j - i;
          ++known;
        }
      }
      // An item that starts no known run waits among the unknowns. The unknowns are quoted
      // together, in one mark, when the next known item or the end arrives.
      if (!took) {
        unknown.push_back(items[i]);
        took = 1;
      }
      i += took;
    }
    flushUnknown();
    // A list with no known item falls through and is quoted sentence by sentence below.
    if (known > 0) return text::join(out, ", ");
  }
  // sentence by sentence: what the engine reads whole is translated, the rest quoted
  std::vector<std::string> out;
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) out.push_back(quoteOriginal(pending, toRu) + ".");
    pending.clear();
  };
  for (const auto& sen : text::sentences(t)) {
    std::string tr;
    if (foreignWords(sen, toRu, names) == 0)
      tr = sen;
    else if (!toRu && how == Rendering::FreeText) {
      std::string kept = ruToEn(sen, names, false);
      // An English reading is used only when ruToEn gives the same text with its last argument
      // false and true, and no Cyrillic word outside the names remains. Otherwise the sentence is
      // quoted.
      if (kept == ruToEn(sen, names, true) && foreignWords(kept, false, names) == 0) tr = kept;
    }
    if (tr.empty()) {
      // Consecutive unreadable sentences gather into one pending span, so they share a single pair
      // of marks.
      pending += (pending.empty() ? "" : " ") + sen;
      continue;
    }
    flush();
    out.push_back(tr);
  }
  flush();
  std::string res = text::join(out, " ");
  // a single quoted fragment reads as a value, without a stop of its own
  if (out.size() == 1 && !t.empty() && t.back() != '.' && !res.empty() && res.back() == '.') res.pop_back();
  return res;
}

}  // namespace quillary::engine::detail
