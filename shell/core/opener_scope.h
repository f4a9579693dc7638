#pragma once
// The address scope of the link-opening component.
#include <optional>
#include <string>
#include <string_view>

namespace quillary {

// The scope patterns, in their order of declaration.
inline constexpr std::string_view kOpenerScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// The address as it is handed to the system when it lies inside the scope
// (surrounding blanks and control characters trimmed, tabs and line breaks
// removed, scheme lower-cased), or nothing when it lies outside.
std::optional<std::string> addressInOpenerScope(std::string_view url);

}  // namespace quillary
