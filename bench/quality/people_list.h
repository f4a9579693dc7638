// Hand-made lists of the people of a screenplay, for the quality reports.
//
// One file per screenplay, fixtures/<file stem>.people:
//   # comment
//   scenes: 9                      (the scenes a reader counts, where master headings alone mislead)
//   THOMAS / THOMAS HALVERSON | m | 40s
// A line is a person: the names the screenplay gives them (" / " between), gender
// (m, f or - where the text does not say) and age at their introduction (- where none).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "names.h"

struct ListedPerson {
  std::vector<std::string> names;
  std::string gender, age;  // empty where the list says "-"
  bool matches(const std::string& name) const {
    const std::string k = quillary::engine::characterKey(name);
    for (const auto& n : names)
      if (quillary::engine::characterKey(n) == k) return true;
    return false;
  }
};

struct PeopleList {
  int scenes = 0;
  std::vector<ListedPerson> people;
  const ListedPerson* find(const std::string& name) const {
    for (const auto& p : people)
      if (p.matches(name)) return &p;
    return nullptr;
  }
};

inline PeopleList readPeopleList(const std::string& textOfFile) {
  auto trim = [](std::string s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  auto split = [&](const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    for (size_t b = 0;;) {
      size_t e = s.find(sep, b);
      out.push_back(trim(s.substr(b, e == std::string::npos ? std::string::npos : e - b)));
      if (e == std::string::npos) return out;
      b = e + sep.size();
    }
  };
  PeopleList list;
  std::istringstream in(textOfFile);
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("scenes:", 0) == 0) {
      list.scenes = std::atoi(line.c_str() + 7);
      continue;
    }
    std::vector<std::string> f = split(line, "|");
    ListedPerson p;
    p.names = split(f[0], " / ");
    if (f.size() > 1 && f[1] != "-") p.gender = f[1];
    if (f.size() > 2 && f[2] != "-") p.age = f[2];
    list.people.push_back(std::move(p));
  }
  return list;
}
