/*
 * Parses MAJOR.MINOR.PATCH[-pre][+build] strings into Version and orders them, and any malformed
 * part makes the whole parse empty. comparePrecedence ranks the core numbers, then the pre-release
 * identifiers, and compare adds build metadata as the last tie-break.
 */
#include "semver.h"

#include <algorithm>

namespace quillary::semver {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }
bool isIdentChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// Leading zeros are refused except for "0" itself. Before each step the test v > (UINT64_MAX - d)
// / 10 catches a value that would pass UINT64_MAX, so one past the maximum fails instead of
// wrapping.
std::optional<std::uint64_t> parseNumber(std::string_view s) {
    if (!allDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Each dot-separated identifier must be non-empty and use only ASCII letters, digits and '-', so
// "a..b" or a trailing dot fails. Only pre-release identifiers forbid leading zeros on numbers,
// which lets build metadata such as "0042" through.
std::optional<std::vector<std::string>> parseIdentifiers(std::string_view s, bool preRelease) {
    std::vector<std::string> ids;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty() || !std::all_of(id.begin(), id.end(), isIdentChar)) return std::nullopt;
        if (preRelease && allDigits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        ids.emplace_back(id);
        if (dot == std::string_view::npos) return ids;
        start = dot + 1;
    }
}

// Numeric comparison of digit strings of any length.
int compareDigits(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view s) {
        size_t i = s.find_first_not_of('0');
        return i == std::string_view::npos ? std::string_view{} : s.substr(i);
    };
    // Numbers are never converted, so values past 64 bits still order. After stripping zeros a
    // longer string is larger, and equal lengths compare bytewise, which for digits is numeric
    // order: "007" and "7" tie.
    std::string_view x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareIdentifierLists(const std::vector<std::string>& a, const std::vector<std::string>& b, bool build) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        bool na = allDigits(a[i]), nb = allDigits(b[i]);
        int c = 0;
        if (na && nb) {
            c = compareDigits(a[i], b[i]);
            // Equal values: the shorter spelling (fewer leading zeros) first.
            if (c == 0 && build && a[i].size() != b[i].size()) c = a[i].size() < b[i].size() ? -1 : 1;
        } else if (na != nb) {
            c = na ? -1 : 1;
        } else {
            int r = a[i].compare(b[i]);
            c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        if (c != 0) return c;
    }
    // All shared positions tie, so the longer list wins: [beta] < [beta, 1].
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <typename T>
int cmp(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::optional<Version> parse(std::string_view text) {
    Version v;
    // Build metadata is split off first, so a '-' inside it is not read as a pre-release:
    // "1.0.0+a-b" has build [a-b] and no pre-release. The first '-' after that opens the
    // pre-release, so "1.0.0-a-b" has pre-release [a-b].
    size_t plus = text.find('+');
    std::string_view head = text.substr(0, plus);
    if (plus != std::string_view::npos) {
        auto build = parseIdentifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
    }
    size_t dash = head.find('-');
    std::string_view core = head.substr(0, dash);
    if (dash != std::string_view::npos) {
        auto pre = parseIdentifiers(head.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.preRelease = std::move(*pre);
    }
    size_t d1 = core.find('.');
    if (d1 == std::string_view::npos) return std::nullopt;
    size_t d2 = core.find('.', d1 + 1);
    if (d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
    auto major = parseNumber(core.substr(0, d1));
    auto minor = parseNumber(core.substr(d1 + 1, d2 - d1 - 1));
    auto patch = parseNumber(core.substr(d2 + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major, v.minor = *minor, v.patch = *patch;
    return v;
}

int comparePrecedence(const Version& a, const Version& b) {
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A pre-release orders before the release itself.
    if (a.preRelease.empty() != b.preRelease.empty()) return a.preRelease.empty() ? 1 : -1;
    return compareIdentifierLists(a.preRelease, b.preRelease, false);
}

int compare(const Version& a, const Version& b) {
    if (int c = comparePrecedence(a, b)) return c;
    // This is the opposite of the pre-release rule: 1.0.0 sorts before 1.0.0+x. With spelling
    // length also ranked below, only identically spelled versions compare 0.
    if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
    return compareIdentifierLists(a.build, b.build, true);
}

}  // namespace quillary::semver
