// Which engine does the AI work: "builtin" (the default, offline), "llm" (a
// language model for the prose, see llm_engine.h) or, in test builds only
// (QUILLARY_TEST_ENGINE), "test": a tiny deterministic engine whose answers
// tests can drive: any task whose input contains kTestFailMarker fails.
#pragma once
#include <memory>
#include <string>

#include "context.h"
#include "engine.h"

namespace qf {

inline constexpr const char* kTestFailMarker = "[engine:fail]";
// An idea holding this keeps the test engine busy for a minute: a request
// still running when the process is stopped.
inline constexpr const char* kTestHangMarker = "[engine:hang]";

#ifdef QUILLARY_TEST_ENGINE
std::shared_ptr<quillary::engine::Engine> make_test_engine();
#endif

// nullptr and `error` set for an unknown name, and for "test" in a build without it.
std::shared_ptr<quillary::engine::Engine> make_engine(const std::string& name, std::string& error);
// The engine the settings name, the llm engine configured from them.
std::shared_ptr<quillary::engine::Engine> make_engine(const qb::Settings& settings, std::string& error);

}  // namespace qf
