// A shot's prompts written with what the whole screenplay knows of its scene.
#pragma once

#include <optional>
#include <string_view>

#include "internal.h"

namespace quillary::engine::detail {

// As `shotPrompts` with the scene's cast, plus its era and its people as they are in it
// (age, gender, look and wardrobe), each prompt field in one language.
ShotPrompts shotPrompts(const Shot& shot, const std::optional<Scene>& scene, std::string_view text,
                        const SceneContext& context);

}  // namespace quillary::engine::detail
