/*
 * Sets a curl handle up for one JSON POST and owns the header list the handle points at. The list
 * is freed with the object, so the object must outlive curl_easy_perform.
 */
#include "json_post.h"

#include <algorithm>

namespace qf {

JsonPost::JsonPost(CURL* h, const std::string& url, const std::string& body, const std::string& apiKey, long timeoutMs,
                   std::initializer_list<const char*> extraHeaders) {
  headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const char* header : extraHeaders) headers_ = curl_slist_append(headers_, header);
  if (!apiKey.empty()) {
    std::string bearer = "Authorization: Bearer " + apiKey;
    headers_ = curl_slist_append(headers_, bearer.c_str());
    std::fill(bearer.begin(), bearer.end(), '\0');  // the list keeps its own copy
  }
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
  // curl does not copy POSTFIELDS, which is why the body must outlive the transfer.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // The connect deadline is capped at ten seconds: 60000 gives 10000, and 3000 stays 3000.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 10'000L));
}

JsonPost::~JsonPost() { curl_slist_free_all(headers_); }

}  // namespace qf
