// quillary-legal/terms and /privacy: the public site's legal documents,
// built in from site/ with the deployment's site address and support e-mail
// filled in and root links pointing at the public site.
#include <cstdlib>

#include "http_util.h"
#include "module.h"

namespace qf {

// Generated from site/terms and site/privacy at build time (legal_docs.cpp).
extern const char* const kLegalTerms;
extern const char* const kLegalPrivacy;
extern const char* const kLegalIcon;
extern const char* const kDefaultSiteUrl;
extern const char* const kDefaultSupportEmail;

namespace {

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string setting(const char* env, const char* fallback) {
  const char* v = std::getenv(env);
  return v && *v ? v : fallback;
}

std::string fill(const char* doc) {
  std::string site = setting("QUILLARY_SITE_URL", kDefaultSiteUrl);
  if (site.empty() || site.back() != '/') site += '/';
  std::string s = replace_all(doc, "%QUILLARY_SITE_URL%", site);
  s = replace_all(s, "%QUILLARY_SUPPORT_EMAIL%", setting("QUILLARY_SUPPORT_EMAIL", kDefaultSupportEmail));
  // The logo travels inside the page, so it shows even offline.
  if (*kLegalIcon) s = replace_all(s, "\"/favicon.svg\"", "\"data:image/svg+xml," + qb::url_encode(kLegalIcon) + "\"");
  // Served from the backend, root links would point at the backend itself.
  s = replace_all(s, "href=\"/", "href=\"" + site);
  s = replace_all(s, "src=\"/", "src=\"" + site);
  return s;
}

}  // namespace

void register_legal(Module&, qb::FunctionRegistry& r) {
  static const std::string terms = fill(kLegalTerms);
  static const std::string privacy = fill(kLegalPrivacy);
  r.add(
      "quillary-legal",
      [](const qb::FunctionCall& call, httplib::Response& res) {
        std::string which = call.sub_path;
        if (which.size() > 1 && which.back() == '/') which.pop_back();
        const std::string* doc = which == "/terms" ? &terms : which == "/privacy" ? &privacy : nullptr;
        if (call.req.method != "GET" && call.req.method != "HEAD") return reply_error(res, {405, "METHOD_NOT_ALLOWED"});
        if (!doc) return reply_error(res, {404, "DOCUMENT_NOT_FOUND"});
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_content(*doc, "text/html; charset=utf-8");
      },
      qb::FunctionOptions{false, false});
}

}  // namespace qf
