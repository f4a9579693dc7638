// Helpers shared by the engine tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qtest {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::filesystem::path fixtures() { return QUILLARY_ENGINE_FIXTURES; }

// The team's shared test material, read in place; absent in a fresh clone.
inline std::filesystem::path sharedData() {
  if (const char* env = std::getenv("QUILLARY_SHARED_DATA")) return env;
  return QUILLARY_SHARED_DATA;
}

inline bool hasCyrillic(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(s[i]);
    if (a == 0xD0 || a == 0xD1) return true;
  }
  return false;
}

}  // namespace qtest
