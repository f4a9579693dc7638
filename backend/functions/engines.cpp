/*
 * Builds the engine that does the AI work, either from a bare name or from the settings. For
 * "llm", the settings' comma-separated task list becomes the engine's task set, and the built-in
 * engine is handed to it as well.
 */
#include "engines.h"

#include "llm_engine.h"

#include <cctype>
#include <sstream>

namespace qf {

using namespace quillary::engine;

std::shared_ptr<Engine> make_engine(const std::string& name, std::string& error) {
  if (name.empty() || name == "builtin" || name == "built-in") return makeBuiltInEngine();
#ifdef QUILLARY_TEST_ENGINE
  if (name == "test") return make_test_engine();
  error = "unknown engine \"" + name + "\" (use builtin, llm or test)";
#else
  if (name == "test")
    error = "the test engine is not part of this build (use builtin or llm)";
  else
    error = "unknown engine \"" + name + "\" (use builtin or llm)";
#endif
  return nullptr;
}

std::shared_ptr<Engine> make_engine(const qb::Settings& s, std::string& error) {
  if (s.engine != "llm") return make_engine(s.engine, error);
  LlmSettings l{s.llm_url, s.llm_model, s.llm_api_key, {}, s.llm_timeout_ms, s.llm_max_tokens};
  std::stringstream tasks(s.llm_tasks);
  // Splits on commas, trims each piece and drops empty ones: " outline , scene ," gives
  // {"outline", "scene"}.
  for (std::string t; std::getline(tasks, t, ',');) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    t.erase(0, t.find_first_not_of(" \t"));
    if (!t.empty()) l.tasks.insert(t);
  }
  return make_llm_engine(std::move(l), makeBuiltInEngine(), error);
}

}  // namespace qf
