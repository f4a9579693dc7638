#pragma once
// Semantic Versioning 2.0.0: strict parsing and a total order in which build
// metadata breaks ties between versions of equal precedence.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::semver {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> preRelease;
    std::vector<std::string> build;
};

// Exactly MAJOR.MINOR.PATCH[-pre][+build]; no prefix, no surrounding blanks.
std::optional<Version> parse(std::string_view text);

// <0, 0, >0 by precedence alone (build metadata ignored).
int comparePrecedence(const Version& a, const Version& b);

// <0, 0, >0 by precedence, then by build metadata.
int compare(const Version& a, const Version& b);

}  // namespace quillary::semver
