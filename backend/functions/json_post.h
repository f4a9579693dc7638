// A JSON POST to a model or image service, set up the one way both speak to
// them: http(s) only, no redirects, the key as a bearer token, a deadline for
// the whole call and a shorter one for connecting.
#pragma once

#include <curl/curl.h>

#include <initializer_list>
#include <string>

namespace qf {

class JsonPost {
 public:
  // `body` must outlive the transfer; the headers live as long as this object.
  JsonPost(CURL* handle, const std::string& url, const std::string& body, const std::string& apiKey, long timeoutMs,
           std::initializer_list<const char*> extraHeaders = {});
  ~JsonPost();
  JsonPost(const JsonPost&) = delete;
  JsonPost& operator=(const JsonPost&) = delete;

 private:
  curl_slist* headers_ = nullptr;
};

}  // namespace qf
