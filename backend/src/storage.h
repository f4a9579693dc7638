// File storage (/storage/v1) and the internal API the server functions use to
// keep objects. Bytes live in files under the data folder; the object list in
// the store.
#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "api_error.h"
#include "context.h"
#include "store.h"

namespace qb {

inline constexpr const char* kStyleBucket = "project-style-references";

struct StoredObject {
  std::string id;
  std::string user_id;  // empty: nobody's (put from the command line without --user)
  std::string content_type;
  std::string bytes;
};

class Storage {
 public:
  Storage(Store& store, std::string root_dir, const std::string& secret);

  // Writes (or replaces) an object owned by `user_id`; its id, or the refusal
  // of an unknown bucket or a bad path. Throws std::runtime_error when the
  // disk fails.
  Outcome<std::string> put(const std::string& bucket, const std::string& path, const std::string& user_id,
                           const std::string& content_type, const std::string& bytes);
  // Removes objects; returns how many existed.
  int remove(const std::string& bucket, const std::vector<std::string>& paths);

  void handle(const httplib::Request& req, httplib::Response& res, const std::string& sub_path, const Identity& who);
  // Signed downloads need neither key nor token.
  static bool is_public_request(const httplib::Request& req, const std::string& sub_path);

 private:
  void sign(const httplib::Request& req, httplib::Response& res, const std::string& bucket, const std::string& path,
            const Caller& caller);
  void download(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                const std::string& path);
  std::string token_for(const std::string& url, int64_t exp) const;
  std::optional<StoredObject> get(const std::string& bucket, const std::string& path, bool with_bytes);
  // "/object/sign/<bucket>/<path>?token=…", relative to /storage/v1.
  std::string signed_path(const std::string& bucket, const std::string& path, int64_t seconds) const;
  static bool valid_path(const std::string& path);

  Store& store_;
  std::string root_;
  std::string key_;
};

}  // namespace qb
