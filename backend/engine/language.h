// Which language a text is written in, and texts made to read in one language:
// translated where the engine reads every word, otherwise the writer's own words
// quoted and marked as the original (never a word-by-word mix, never a transliteration).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::engine::detail {

// "ru" or "en" by common words first and letters second, so names, headings in
// capitals and a few words of the other language do not decide; "" without letters.
std::string detectLanguage(std::string_view text);
// A request's language: "ru" and "en" as given; anything else ("auto", empty) detected from `sample`.
bool wantsRussian(std::string_view language, std::string_view sample);

// Words of a text by script (words with a letter of both scripts count as both).
struct ScriptWords {
  size_t latin = 0, cyrillic = 0;
};
ScriptWords scriptWords(std::string_view text);

// The marks around the writer's own words left in the other language.
std::string quoteOriginal(std::string_view text, bool inRussianPrompt);
// `text` without the quoted originals: what a reader of the prompt's language
// checks for stray words of the other one.
std::string withoutOriginals(std::string_view text);

// Words of the other script in `text` that are not words of `names` ("Фёдора" counts as
// a form of "Дядя Фёдор"). Zero means the text reads in the prompt's language.
size_t foreignWords(std::string_view text, bool toRu, const std::vector<std::string>& names);

enum class Rendering {
  Terms,     // whole terms the engine knows (lighting, framing, palette words), item by item
  FreeText,  // screenplay sentences: read word by word into English, quoted whole into Russian
};
// `text` for a prompt in one language: as it is when it already reads so; the
// engine's translation where every word is known; else quoted as the original,
// sentence by sentence.
std::string inLanguage(std::string_view text, bool toRu, const std::vector<std::string>& names,
                       Rendering how = Rendering::Terms);

// "a, b, c" -> {"a", "b", "c"}: the items of a list the engine writes with ", ".
std::vector<std::string> commaItems(std::string_view list);

// A whole English phrase the engine's glossary knows, in Russian; empty otherwise.
std::string phraseRu(std::string_view en);

}  // namespace quillary::engine::detail
