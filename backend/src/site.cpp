#include "site.h"

#include <sys/stat.h>

#include "util.h"

namespace qb {

std::string content_type_for(const std::string& key) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html"},     {".js", "text/javascript"},   {".css", "text/css"},
      {".svg", "image/svg+xml"},  {".json", "application/json"}, {".txt", "text/plain"},
      {".png", "image/png"},      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},    {".ico", "image/x-icon"},      {".xml", "application/xml"},
      {".woff2", "font/woff2"},   {".woff", "font/woff"},        {".map", "application/json"},
      {".webmanifest", "application/manifest+json"}, {".dmg", "application/x-apple-diskimage"}};
  auto dot = key.rfind('.');
  auto slash = key.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = to_lower(key.substr(dot));
    for (auto& [e, t] : types)
      if (ext == e) return t;
  }
  return "application/octet-stream";
}

namespace {
// A key names a file inside root only if no segment is empty, "." or "..".
bool safe_key(const std::string& key) {
  if (key.empty() || key[0] != '/') return false;
  if (key.find('\0') != std::string::npos || key.find('\\') != std::string::npos) return false;
  std::size_t s = 1;
  for (;;) {
    auto e = key.find('/', s);
    std::string seg = key.substr(s, e == std::string::npos ? std::string::npos : e - s);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (e == std::string::npos) return true;
    s = e + 1;
  }
}

bool is_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::optional<SiteFile> resolve_site_path(const std::string& root, const std::string& request_path) {
  std::string p = request_path;
  if (!p.empty() && p.back() == '/') p.pop_back();
  p = sanitize_utf8(percent_decode(p, false));
  if (p.empty()) p = "index.html";
  else if (p[0] == '/') p = p.substr(1);
  std::string key = "/" + p;
  for (const std::string& k : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (!safe_key(k)) continue;
    std::string path = root + k;
    if (is_file(path)) return SiteFile{k, path, content_type_for(k)};
  }
  return std::nullopt;
}

}  // namespace qb
