// Serves a built client folder at "/" with the desktop shell's lookup rules.
#pragma once
#include <optional>
#include <string>

namespace qb {

struct SiteFile {
  std::string key;   // the entry found, e.g. "/index.html"
  std::string path;  // on disk
  std::string content_type;
};

// Resolves a request path (without query) inside `root`; nullopt when even
// "/index.html" is missing. Never leaves `root`.
std::optional<SiteFile> resolve_site_path(const std::string& root, const std::string& request_path);
std::string content_type_for(const std::string& key);

}  // namespace qb
