// The people, their relations, the central object and the genre of an idea,
// read from its own words, for the built-in screenplay writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::engine::detail {

struct IdeaPerson {
  std::string name;       // display form: "Marta", "Семён"
  char gender = 0;        // 'm', 'f' or 0
  std::string role;       // as the idea says it: "lighthouse keeper", "daughter", "машинист"; may be empty
  bool relation = false;  // the role is a relative of the lead's ("daughter"), not a trade
};
enum class Genre { Drama, Thriller, Comedy, Romance };
struct IdeaReading {
  std::vector<IdeaPerson> people;  // at least two, the idea's own first
  std::string object;              // the central object as written ("train", "письмо"), or empty
  Genre genre = Genre::Drama;
};

// `ru`: the screenplay's language; the idea's words are read only when it is written in it.
IdeaReading readIdea(std::string_view idea, bool ru, bool sameLanguage);
// A capitalised word of the idea that names a person (never a place word or an adjective).
bool isGivenName(std::string_view word);

}  // namespace quillary::engine::detail
