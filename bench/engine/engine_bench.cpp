// Whole built-in pipeline on a feature-length screenplay: breakdown, both bibles,
// the storyboard of every scene and prompts for every shot, each with the whole
// screenplay and the character bible as the server functions send them.
// Usage: quillary_engine_bench <screenplay files…>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"

using namespace quillary::engine;

static std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Drops a title page and numbers every heading "#N#" so the joined script reads as one.
static std::string renumber(const std::string& s, int& n) {
  std::istringstream in(s);
  std::string line, out;
  bool titlePage = true, first = true;
  static const std::regex heading(R"(^\s*((INT|EXT|EST|I/E|ИНТ|НАТ)[./ ]|\.[A-Za-zА-Яа-я]))", std::regex::icase);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (titlePage) {
      if (first && line.find(':') != std::string::npos && line.find(':') < 20 && line.rfind("FADE", 0) != 0) {
        first = false;
        continue;
      }
      if (!first && !line.empty() && line != " ") continue;
      titlePage = false;
      if (!first) continue;
    }
    if (std::regex_search(line, heading)) line += " #" + std::to_string(++n) + "#";
    out += line + "\n";
  }
  return out;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s screenplay…\n", argv[0]);
    return 2;
  }
  auto engine = makeBuiltInEngine();
  std::string script;
  int n = 0;
  // Concatenate until the breakdown says about 120 minutes (about 120 pages).
  double minutes = 0;
  while (minutes < 120) {
    for (int i = 1; i < argc; ++i) script += renumber(readFile(argv[i]), n) + "\n";
    auto scenes = engine->scriptToScenes({script, "en", std::nullopt});
    if (!scenes) return 1;
    minutes = scenes.value().empty() ? 0 : scenes.value().back().end_seconds / 60.0;
  }
  const auto whole = std::make_shared<const std::string>(script);
  auto cpuMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  };
  std::vector<double> times, cpu;
  size_t sceneCount = 0, shotCount = 0, characters = 0, locations = 0;
  for (int run = 0; run < 7; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuMs();
    auto scenes = engine->scriptToScenes({script, "en", std::nullopt});
    // the bible first: the storyboard and prompts get it with the whole screenplay, as the server passes them
    auto chars = engine->extractCharacters({script, "en"});
    auto locs = engine->extractLocations({script, "en"});
    shotCount = 0;
    StoryboardRequest board{"", "en", std::nullopt, whole, chars.value()};
    ShotPromptsRequest prompt{"", std::nullopt, std::nullopt, whole, chars.value()};
    for (const auto& sc : scenes.value()) {
      board.text = sc.script_text;
      board.scene = sc;
      prompt.scene = sc;
      auto shots = engine->sceneToStoryboard(board);
      for (auto& sh : shots.value()) {
        prompt.text = sh.storyboard_text;
        prompt.shot = sh;
        auto p = engine->shotPrompts(prompt);
        if (!p) return 1;
        ++shotCount;
      }
    }
    auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    cpu.push_back(cpuMs() - c0);
    sceneCount = scenes.value().size();
    characters = chars.value().size();
    locations = locs.value().size();
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "screenplay: %zu bytes, %.0f minutes by page count, %zu scenes, %zu shots, %zu characters, %zu locations\n",
      script.size(), minutes, sceneCount, shotCount, characters, locations);
  std::printf("pipeline: median %.1f ms, best %.1f ms over %zu runs (goal < 200 ms)\n", times[times.size() / 2],
              times.front(), times.size());
  std::printf("pipeline CPU time: median %.1f ms, best %.1f ms\n", cpu[cpu.size() / 2], cpu.front());
  std::printf("peak memory (max RSS): %.1f MiB\n", ru.ru_maxrss / 1024.0);
  return 0;
}
