# Checks the version-sensitive tools of the build before it starts, so a
# missing or old one is named here rather than failing deep inside a build;
# sourced by setup.sh.

version_at_least() {  # <have> <need>
  [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -1)" = "$2" ]
}

# A compiler that takes -std=c++20 but lacks the library parts the code uses
# (GCC before 10, for one) fails here.
CXX20_PROBE='#include <charconv>
#include <compare>
#include <concepts>
#include <span>
template <std::integral T> constexpr T twice(T v) { return v * 2; }
struct P { int a; int b; auto operator<=>(const P&) const = default; };
int main() {
  int xs[] = {1, 2};
  std::span<int> s(xs);
  P p{.a = twice(s[0]), .b = 1};
  return p < P{.a = 3, .b = 0} ? 0 : 1;
}'

check_tools() {
  local problems=() found=() have need cxx out

  need=$(sed -n 's/^ *cmake_minimum_required *( *VERSION *\([0-9.]*\).*/\1/p' CMakeLists.txt | head -1)
  if ! command -v cmake >/dev/null; then
    problems+=("CMake ${need}+ is needed and there is none (Debian: apt-get install cmake)")
  else
    have=$(cmake --version | sed -n 's/^cmake version \([0-9.]*\).*/\1/p')
    if version_at_least "$have" "$need"; then found+=("CMake $have")
    else problems+=("CMake $need or newer is needed, $(command -v cmake) is $have (Debian 12 has 3.25)"); fi
  fi

  cxx=${CXX:-c++}
  if ! command -v "$cxx" >/dev/null; then
    problems+=("a C++20 compiler is needed and there is no $cxx (Debian: apt-get install build-essential)")
  elif out=$(printf '%s\n' "$CXX20_PROBE" | "$cxx" -std=c++20 -fsyntax-only -x c++ - 2>&1); then
    found+=("$cxx $("$cxx" -dumpversion) (C++20)")
  else
    problems+=("$cxx $("$cxx" -dumpversion 2>/dev/null) does not build C++20 (<span>, concepts, <=>); GCC 10+ or Clang 14+ does: $(printf '%s' "$out" | grep -m1 -i error)")
  fi

  if ! command -v pkg-config >/dev/null; then
    problems+=("pkg-config is needed to find WebKitGTK (Debian: apt-get install pkg-config)")
  elif have=$(pkg-config --modversion webkit2gtk-4.1 2>/dev/null) &&
       pkg-config --exists webkit2gtk-web-extension-4.1; then
    found+=("WebKitGTK $have (API 4.1)")
  else
    problems+=("WebKitGTK with the 4.1 API (libsoup 3) is needed for the shell: no webkit2gtk-4.1 found by pkg-config (Debian: apt-get install libwebkit2gtk-4.1-dev)")
  fi

  # The end-to-end tests drive this browser (e2e/support/browser.ts).
  if [ ! -x /usr/bin/chromium ]; then
    problems+=("Chromium at /usr/bin/chromium is needed for the end-to-end tests (Debian: apt-get install chromium)")
  elif have=$(/usr/bin/chromium --version 2>/dev/null | sed -n 's/^Chromium \([0-9.]*\).*/\1/p') && [ -n "$have" ]; then
    found+=("Chromium $have")
  else
    problems+=("/usr/bin/chromium does not run (chromium --version printed no version)")
  fi

  if [ ${#problems[@]} -gt 0 ]; then
    printf 'setup: %s\n' "${problems[@]}" >&2
    return 1
  fi
  local IFS=,
  echo "setup: found ${found[*]}" | sed 's/,/, /g'
}
