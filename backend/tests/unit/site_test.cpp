/*
 * Maps request paths to files under a temporary site root and checks content types by extension.
 * SetUp writes each file with its own path as content and adds a sibling folder outside the root,
 * a dotfile, a .git folder and a link to the dotfile. Every path that must not resolve is expected
 * to fall back to /index.html, not to fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "site.h"

namespace fs = std::filesystem;

class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name depends only on the process id, so the tests of one run reuse the same root, which
    // TearDown removes between them.
    root = fs::temp_directory_path() / ("qb-site-" + std::to_string(::getpid()));
    fs::create_directories(root / "docs");
    fs::create_directories(root / "assets");
    for (auto p : {"index.html", "terms.html", "docs/index.html", "assets/app.js", "assets/a b.css", "robots.txt"})
      std::ofstream(root / p) << p;
    fs::create_directories(root.parent_path() / "qb-site-outside");
    std::ofstream(root.parent_path() / "qb-site-outside" / "secret.txt") << "x";
    fs::create_directories(root / ".git");
    std::ofstream(root / ".env") << "SECRET=1";
    std::ofstream(root / ".git" / "config") << "x";
    // The link target is relative, so env.txt reaches .env while its own name has no leading dot.
    fs::create_symlink(".env", root / "env.txt");
  }
  void TearDown() override { fs::remove_all(root); }
  std::string key(const std::string& path) {
    auto f = qb::resolve_site_path(root.string(), path);
    return f ? f->key : "<none>";
  }
  fs::path root;
};

TEST_F(SiteTest, LookupRulesAndFallbacks) {
  struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/terms", "/terms.html"},
      {"/terms/", "/terms.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/a%20b.css", "/assets/a b.css"},
      {"/robots.txt", "/robots.txt"},
      {"/missing/page", "/index.html"},
      {"/assets", "/index.html"},  // a folder without index.html is no file
      {"/../qb-site-outside/secret.txt", "/index.html"},
      {"/%2e%2e/qb-site-outside/secret.txt", "/index.html"},
      {"/assets/..%2f..%2fqb-site-outside/secret.txt", "/index.html"},
      // Dotfiles, named or reached through a link, are never served.
      {"/.env", "/index.html"},
      {"/%2eenv", "/index.html"},
      {"/.git/config", "/index.html"},
      {"/env.txt", "/index.html"},
  };
  for (auto& c : cases) EXPECT_EQ(key(c.path), c.key) << c.path;
}

TEST_F(SiteTest, ContentTypes) {
  EXPECT_EQ(qb::content_type_for("/a.html"), "text/html");
  EXPECT_EQ(qb::content_type_for("/a.js"), "text/javascript");
  EXPECT_EQ(qb::content_type_for("/a.css"), "text/css");
  EXPECT_EQ(qb::content_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(qb::content_type_for("/a.json"), "application/json");
  EXPECT_EQ(qb::content_type_for("/a.txt"), "text/plain");
  // Any extension missing from the table falls back to application/octet-stream.
  EXPECT_EQ(qb::content_type_for("/a.unknownext"), "application/octet-stream");
}
