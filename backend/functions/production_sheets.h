// The production breakdown as the configured engine writes it; apart from
// production.h so that the language model's engine can define it without the
// server functions' types.
#pragma once
#include <string>
#include <vector>

#include "engine.h"
#include "production_breakdown.h"

namespace qf {

// The sheets of `scenes` as `engine` writes them: the language model's engine
// names the elements itself where it is given the task, every other engine
// leaves them to the built-in breakdown.
quillary::engine::Result<std::vector<quillary::engine::BreakdownSheet>> production_sheets(
    quillary::engine::Engine& engine, const std::vector<quillary::engine::BreakdownScene>& scenes,
    const std::string& language);

}  // namespace qf
