// Style texts beyond the plain image statistics: the picture's medium, and the
// Russian of the phrases a style is written in.
#pragma once

#include <string>
#include <string_view>

#include "internal.h"
#include "picture_medium.h"

namespace quillary::engine::detail {

std::string styleFromImage(const ImageStats& stats, const PictureTraits& traits, std::string_view direction);
// A phrase the style writer uses, in Russian; empty for any other text.
std::string stylePhraseRu(std::string_view en);

}  // namespace quillary::engine::detail
