// quillary-production: the production breakdown sheet of every scene of the
// current screenplay, a paid step; the user's own edits of the elements are
// plain table writes and cost nothing.
#pragma once
#include <string>
#include <vector>

#include "module.h"
#include "production_sheets.h"

namespace qf {

// Writes the sheets of a breakdown. Each sheet replaces the scene's old one
// and the engine's old elements; the user's elements (added, moved or hidden)
// stay, and an engine element the user already has under any category or
// has hidden is not added again. Sheets of scenes that went meanwhile are
// skipped. Answers how many sheets were written.
std::size_t store_production_sheets(qb::Tx& tx, const std::string& user, const std::string& project,
                                    const std::vector<std::string>& scene_ids,
                                    const std::vector<quillary::engine::BreakdownSheet>& sheets);

void register_production(Module& m, qb::FunctionRegistry& r);

}  // namespace qf
