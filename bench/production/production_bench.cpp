// The production breakdown of a feature-length screenplay: every scene's
// sheet from the stored scene texts, as the server function runs it.
// Usage: quillary_production_bench <screenplay files…>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "production_breakdown.h"

using namespace quillary::engine;

static std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

static double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s screenplay…\n", argv[0]);
    return 2;
  }
  auto engine = makeBuiltInEngine();
  std::string script;
  std::vector<Scene> scenes;
  // Joined until the scene breakdown counts about 120 pages (a page is about a minute).
  for (double minutes = 0; minutes < 120;) {
    for (int i = 1; i < argc; ++i) script += readFile(argv[i]) + "\n\n";
    auto r = engine->scriptToScenes({script, "en", std::nullopt});
    if (!r || r.value().empty()) return 1;
    scenes = r.value();
    minutes = scenes.back().end_seconds / 60.0;
  }
  std::vector<BreakdownScene> input;
  for (const auto& s : scenes) input.push_back({s.scene_number, s.script_text});
  std::vector<double> times;
  size_t elements = 0;
  int eighths = 0;
  for (int run = 0; run < 9; ++run) {
    double c0 = cpuMs();
    auto sheets = productionBreakdown(input);
    times.push_back(cpuMs() - c0);
    elements = 0;
    eighths = 0;
    for (const auto& s : sheets) {
      elements += s.elements.size();
      eighths += s.eighths;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("screenplay: %zu bytes, %zu scenes, %.1f pages by the sheets, %zu elements\n", script.size(),
              input.size(), eighths / 8.0, elements);
  std::printf("production breakdown: median %.1f ms, best %.1f ms CPU over %zu runs (goal < 300 ms)\n",
              times[times.size() / 2], times.front(), times.size());
  return 0;
}
