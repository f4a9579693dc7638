#include "site.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "site_paths.h"
#include "text_helpers.h"
#include "util.h"

namespace qb {

std::string content_type_for(const std::string& key) {
  // Beyond the client build's own kinds, the other files a site folder holds.
  static const std::pair<const char*, const char*> more_types[] = {{".png", "image/png"},
                                                                   {".jpg", "image/jpeg"},
                                                                   {".jpeg", "image/jpeg"},
                                                                   {".webp", "image/webp"},
                                                                   {".ico", "image/x-icon"},
                                                                   {".xml", "application/xml"},
                                                                   {".woff2", "font/woff2"},
                                                                   {".woff", "font/woff"},
                                                                   {".map", "application/json"},
                                                                   {".webmanifest", "application/manifest+json"},
                                                                   {".dmg", "application/x-apple-diskimage"}};
  std::string ext = to_lower(quillary::extensionOf(key));
  if (auto t = quillary::namedContentType(ext)) return std::string(*t);
  for (auto& [e, t] : more_types)
    if (ext == e) return t;
  return "application/octet-stream";
}

namespace {
// A key names a file inside root only if no segment is empty, "." or "..".
bool safe_key(const std::string& key) {
  return key.size() > 1 && key[0] == '/' && quillary::text::isPlainRelativePath(std::string_view(key).substr(1));
}

// Dotfiles (.env, .git/…) are kept out of what a site folder serves.
bool hidden(std::string_view path) {
  for (std::size_t at = 0; (at = path.find('/', at)) != std::string_view::npos; ++at)
    if (at + 1 < path.size() && path[at + 1] == '.') return true;
  return false;
}

bool is_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file's real location, when it lies inside the site folder: a link
// inside the folder must not serve what lies outside it.
std::optional<std::string> inside(const std::string& root, const std::string& path) {
  char real_root[PATH_MAX], real_path[PATH_MAX];
  if (!::realpath(root.c_str(), real_root) || !::realpath(path.c_str(), real_path)) return std::nullopt;
  std::string r = real_root, p = real_path;
  if (r.back() != '/') r += '/';
  if (p.compare(0, r.size(), r) != 0 || hidden(std::string_view(p).substr(r.size() - 1))) return std::nullopt;
  return p;
}
}  // namespace

std::optional<SiteFile> resolve_site_path(const std::string& root, const std::string& request_path) {
  for (const std::string& k : quillary::lookupCandidates(request_path)) {
    if (!safe_key(k) || hidden(k)) continue;
    std::string path = root + k;
    if (!is_file(path)) continue;
    if (auto real = inside(root, path)) return SiteFile{k, *real, content_type_for(k)};
  }
  return std::nullopt;
}

}  // namespace qb
