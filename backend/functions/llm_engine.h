// An engine that asks a language model (any server speaking the
// chat-completions protocol) for the prose of the tasks it is given, and
// leaves every other task, and the structure of its own (scene split,
// numbering, timing), to the built-in engine it wraps.
#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine.h"

namespace qf {

// The tasks the model can write, in the names of --llm-tasks.
const std::vector<std::string>& llm_task_names();

struct LlmSettings {
  std::string base_url;  // ".../v1"; the request goes to base_url + "/chat/completions"
  std::string model;
  std::string api_key;          // from the environment only; sent as a bearer token, never logged
  std::set<std::string> tasks;  // empty: every task in llm_task_names()
  long timeout_ms = 60'000;     // the whole call, connection to last byte
  int max_tokens = 2048;
};

// nullptr and `error` set when the settings cannot work (no address or
// model, an unknown task).
std::shared_ptr<quillary::engine::Engine> make_llm_engine(LlmSettings settings,
                                                          std::shared_ptr<quillary::engine::Engine> structure,
                                                          std::string& error);

// The JSON in a model's answer text: the whole text when it is JSON, else the
// first object in a fenced code block, else the first object in the prose
// around it (<think> blocks left out). nullopt when there is none.
std::optional<nlohmann::json> answer_json(const std::string& content);

// Checks `value` against the subset of JSON Schema the engine sends (object,
// array, string, integer; properties, required, additionalProperties false,
// items, minLength, minItems, maxItems). Empty on success, else where it fails.
std::string schema_violation(const nlohmann::json& schema, const nlohmann::json& value, const std::string& at = "$");

}  // namespace qf
