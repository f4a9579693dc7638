/*
 * Serves the quillary-frames function, which either draws a picture for a shot, character or
 * location or approves one already drawn. handle reads the body and checks the project before
 * generate or approve runs. generate checks the subject and takes one of the user's few generation
 * slots. It then asks the image service for a base64 picture, checks the picture's type and
 * dimensions from its header bytes, and stores it and records a frames row under run_charged. If
 * the answer is not a success after the file was kept, the stored file is removed. The header
 * readers behind the exported picture_size live here too.
 */
#include "frames.h"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <optional>

#include "json_post.h"
#include "module.h"
#include "query.h"
#include "reference_image.h"
#include "storage.h"
#include "util.h"

namespace qf {
namespace {

namespace eng = quillary::engine;
using qb::json;

// Byte caps on the request body and on the prompt; a longer prompt is answered 413.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr std::size_t kMaxPrompt = 16 * 1024;
// The service's answer holds the picture as base64: a third larger than the
// largest picture accepted, plus room for the JSON around it.
constexpr std::size_t kMaxAnswer = kMaxReferenceBytes / 3 * 4 + 64 * 1024;
const Charge kFrame{"generate_frame", 4, "FRAME_GENERATION_FAILED", "Frame generation"};

// ---- picture headers -------------------------------------------------------

uint32_t be16(const std::string& b, std::size_t at) {
  // Two bytes big-endian from `at`: 0x01 0x2C give 300. Every caller has checked the length before
  // reading.
  return (static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]);
}
// Four bytes big-endian, built from two halves; le16 and le24 read the low byte first, as WEBP
// stores its sizes.
uint32_t be32(const std::string& b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
uint32_t le16(const std::string& b, std::size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t le24(const std::string& b, std::size_t at) { return le16(b, at) | (static_cast<uint8_t>(b[at + 2]) << 16); }

std::optional<PictureSize> png_size(const std::string& b) {
  // The first chunk must be IHDR at offset 12, with the width at 16 and the height at 20. Each is
  // capped at 1<<30 so the cast to int stays positive, and such a size then fails the side limit
  // in checked_picture.
  if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) return std::nullopt;
  return PictureSize{static_cast<int>(std::min<uint32_t>(be32(b, 16), 1u << 30)),
                     static_cast<int>(std::min<uint32_t>(be32(b, 20), 1u << 30))};
}

std::optional<PictureSize> jpeg_size(const std::string& b) {
  // Walks the segments after the two opening bytes until the first frame header. Each step needs
  // four bytes: the marker pair and a length.
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<uint8_t>(b[at]) != 0xFF) return std::nullopt;
    uint8_t marker = static_cast<uint8_t>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers are taken as having no length field, so only their two bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    uint32_t length = be16(b, at + 2);
    // The length counts its own two bytes, so anything under 2 is malformed; a length of 16 at
    // offset 2 moves `at` to 20.
    if (length < 2) return std::nullopt;
    // Markers C0 to CF other than C4, C8 and CC count as a frame header here, holding the height
    // at +5 and the width at +7.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      return PictureSize{static_cast<int>(be16(b, at + 7)), static_cast<int>(be16(b, at + 5))};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PictureSize> webp_size(const std::string& b) {
  // Thirty bytes cover every offset read below, so no branch reads past the end.
  if (b.size() < 30) return std::nullopt;
  std::string chunk = b.substr(12, 4);
  // VP8X stores each side minus one in 24 bits: a stored 1919 gives 1920.
  if (chunk == "VP8X") return PictureSize{static_cast<int>(le24(b, 24) + 1), static_cast<int>(le24(b, 27) + 1)};
  if (chunk == "VP8L") {
    if (static_cast<uint8_t>(b[20]) != 0x2F) return std::nullopt;
    // Two 14-bit fields, width first, each stored minus one; the byte at 20 must match before they
    // are read.
    uint32_t bits = static_cast<uint8_t>(b[21]) | (static_cast<uint8_t>(b[22]) << 8) |
                    (static_cast<uint8_t>(b[23]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[24])) << 24);
    return PictureSize{static_cast<int>((bits & 0x3FFF) + 1), static_cast<int>(((bits >> 14) & 0x3FFF) + 1)};
  }
  if (chunk == "VP8 ") {
    if (b.compare(23, 3, "\x9d\x01\x2a") != 0) return std::nullopt;
    // The sizes are 14-bit fields read after a fixed three-byte check at 23 and taken as stored. A
    // 0 can come out here, and checked_picture refuses it.
    return PictureSize{static_cast<int>(le16(b, 26) & 0x3FFF), static_cast<int>(le16(b, 28) & 0x3FFF)};
  }
  return std::nullopt;
}

// ---- the image service -----------------------------------------------------

struct Picture {
  ReferenceImage image;
  PictureSize size;
};

// libcurl write callback that collects the answer. Returning less than it was handed aborts the
// transfer with CURLE_WRITE_ERROR, which request_picture reports as FRAME_TOO_LARGE.
std::size_t on_answer(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  std::size_t n = size * count;
  if (out->size() + n > kMaxAnswer) return 0;  // stops the transfer: too large
  out->append(data, n);
  return n;
}

// Asks the service for one picture; the error codes name what went wrong
// for the log and the refund reason, never the key.
eng::Result<std::string> request_picture(const qb::Settings& s, const std::string& prompt) {
  json request = {
      {"model", s.image_model}, {"prompt", prompt}, {"size", s.image_size}, {"n", 1}, {"response_format", "b64_json"}};
  std::string body = request.dump(), answer, url = s.image_url + "/images/generations";
  CURL* h = curl_easy_init();
  if (!h) return eng::Error{"IMAGE_SERVICE_UNREACHABLE", "no HTTP client"};
  // JsonPost owns the header list the handle uses, and the handle points at the local `body`; both
  // outlive curl_easy_perform below.
  JsonPost post(h, url, body, s.image_api_key, s.image_timeout_ms);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_answer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  // The transfer result is judged before the HTTP status, since a failed transfer can leave the
  // status at 0.
  if (rc == CURLE_WRITE_ERROR) return eng::Error{"FRAME_TOO_LARGE", "the picture is larger than accepted"};
  if (rc == CURLE_OPERATION_TIMEDOUT) return eng::Error{"IMAGE_SERVICE_TIMEOUT", "the image service took too long"};
  if (rc != CURLE_OK)
    return eng::Error{"IMAGE_SERVICE_UNREACHABLE",
                      std::string("the image service cannot be reached: ") + curl_easy_strerror(rc)};
  // A refusal of the prompt itself gets its own code; any other status but 200 counts as a service
  // failure.
  if (status == 400 || status == 403 || status == 422)
    return eng::Error{"FRAME_REFUSED", "the image service refused the prompt (HTTP " + std::to_string(status) + ")"};
  if (status != 200)
    return eng::Error{"IMAGE_SERVICE_FAILED", "the image service answered HTTP " + std::to_string(status)};
  json parsed;
  // Only the first entry of `data` is read, since the request asked for one picture.
  if (qb::parse_json_body(answer, parsed) != qb::JsonBody::Ok || !parsed.is_object() || !parsed.contains("data") ||
      !parsed["data"].is_array() || parsed["data"].empty() || !parsed["data"][0].is_object() ||
      !parsed["data"][0].contains("b64_json") || !parsed["data"][0]["b64_json"].is_string())
    return eng::Error{"FRAME_BROKEN", "the image service's answer holds no picture"};
  return parsed["data"][0]["b64_json"].get<std::string>();
}

// The picture checked as a reference image is: its type by its bytes, its
// size in bytes, and its dimensions against the memory budget.
eng::Result<Picture> checked_picture(const std::string& base64) {
  // The bare base64 is wrapped as a data URL so the reference-image decoder does the type, size
  // and base64 checks. Its too-large code maps to FRAME_TOO_LARGE, and every other refusal maps to
  // FRAME_BROKEN.
  auto decoded = decode_reference_image("data:image;base64," + base64);
  if (auto* code = std::get_if<std::string>(&decoded))
    return eng::Error{*code == "REFERENCE_IMAGE_TOO_LARGE" ? "FRAME_TOO_LARGE" : "FRAME_BROKEN",
                      "the picture is not a JPEG, PNG or WEBP image within 10 MB"};
  Picture p{std::move(std::get<ReferenceImage>(decoded)), {}};
  auto size = picture_size(p.image.bytes);
  if (!size || size->width <= 0 || size->height <= 0) return eng::Error{"FRAME_BROKEN", "the picture has no size"};
  // Both sides and their product are bounded: 5000 by 4000 passes the side limit, but its
  // 20,000,000 pixels exceed 4096 squared, 16,777,216.
  if (size->width > kMaxFrameSide || size->height > kMaxFrameSide ||
      static_cast<long long>(size->width) * size->height > kMaxFramePixels)
    return eng::Error{"FRAME_TOO_LARGE", "the picture has more pixels than accepted"};
  p.size = *size;
  return p;
}

// ---- at most a few generations per user ----------------------------------

class Slots {
 public:
  // Counts the generations under way for each user under one mutex. held_[user] creates a zero
  // entry for a new user, and a third take while two are held fails.
  bool take(const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    int& n = held_[user];
    if (n >= kFramesAtOnce) return false;
    ++n;
    return true;
  }
  void give(const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry is erased once the count reaches zero, so the map holds only users with work under
    // way.
    if (--held_[user] <= 0) held_.erase(user);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> held_;
};

// A function-local static, built once on first use even when several threads call it.
Slots& slots() {
  static Slots s;
  return s;
}

// Gives the slot back in its destructor, so every return and any exception after take releases it.
// It is built only after take succeeded.
struct SlotHold {
  std::string user;
  ~SlotHold() { slots().give(user); }
};

// ---- the function ----------------------------------------------------------

// The subject of a picture, owned by the caller and in the project.
bool owned_subject(qb::Store& store, const std::string& user, const std::string& project, const std::string& kind,
                   const std::string& id) {
  // By this point kind is one of shot, character or location, so anything other than a shot reads
  // the locations table. A shot reaches its project through its scene.
  return store.read([&](qb::Tx& tx) {
    if (kind == "shot")
      return !tx.query(
                    "SELECT 1 FROM shots h JOIN scenes s ON s.id = h.scene_id "
                    "WHERE h.id = ? AND s.project_id = ? AND h.user_id = ?",
                    {id, project, user})
                  .empty();
    const char* table = kind == "character" ? "characters" : "locations";
    return !tx.query(std::string("SELECT 1 FROM ") + table + " WHERE id = ? AND project_id = ? AND user_id = ?",
                     {id, project, user})
                .empty();
  });
}

// The checks run in this order: the fields, the prompt size, whether the service is configured
// (503), whether the subject is owned (404) and whether a slot is free (429). All of them pass
// before run_charged is reached.
void generate(Module& m, const qb::FunctionCall& call, httplib::Response& res, const json& body,
              const std::string& project_id) {
  const std::string user = call.caller->user_id;
  const qb::Settings& settings = m.services.settings;
  std::string kind, subject, prompt;
  if (auto f = need_string(body, "subject_kind", kind, "INVALID_SUBJECT")) return reply_error(res, *f);
  if (kind != "shot" && kind != "character" && kind != "location") return reply_error(res, {400, "INVALID_SUBJECT"});
  if (auto f = need_string(body, "subject_id", subject, "INVALID_SUBJECT")) return reply_error(res, *f);
  if (auto f = need_string(body, "prompt", prompt, "EMPTY_INPUT")) return reply_error(res, *f);
  if (prompt.size() > kMaxPrompt) return reply_error(res, {413, "INPUT_TOO_LARGE"});
  if (settings.image_url.empty() || settings.image_model.empty())
    return reply_error(res, {503, "IMAGE_SERVICE_NOT_CONFIGURED"});
  if (!owned_subject(m.services.store, user, project_id, kind, subject))
    return reply_error(res, {404, "FRAME_SUBJECT_NOT_FOUND"});
  if (!slots().take(user)) return reply_error(res, {429, "FRAME_GENERATIONS_BUSY"});
  SlotHold slot{user};

  // The id is made before the work so that the storage path and the frames row share it.
  std::string frame_id = qb::new_uuid();
  std::string path;
  bool stored = false;
  run_charged<Picture>(
      m, res, user, project_id, kFrame,
      [&]() -> eng::Result<Picture> {
        // The service is sent the UTF-8-sanitized prompt; the row keeps the prompt as given.
        auto base64 = request_picture(settings, qb::sanitize_utf8(prompt));
        if (!base64.ok()) return base64.error();
        auto picture = checked_picture(base64.value());
        if (!picture.ok()) return picture;
        // The path is built only here, because the extension comes from the checked picture's
        // bytes.
        path = user + "/" + project_id + "/frames/" + frame_id + "." + picture.value().image.extension;
        auto kept = m.services.storage.put(qb::kStyleBucket, path, user, picture.value().image.content_type,
                                           picture.value().image.bytes);
        if (auto* e = std::get_if<qb::ApiError>(&kept)) return eng::Error{"STORAGE_REFUSED", e->message};
        // Records that a file now exists, so a failure after this point removes it.
        stored = true;
        return picture;
      },
      [&](qb::Tx& tx, Picture& p) -> Saved {
        qb::insert_row(tx, "frames",
                       {{"id", frame_id},
                        {"user_id", user},
                        {"project_id", project_id},
                        {"subject_kind", kind},
                        {"subject_id", subject},
                        {"storage_path", path},
                        {"content_type", p.image.content_type},
                        {"width", p.size.width},
                        {"height", p.size.height},
                        {"prompt", prompt},
                        {"approved", 0},
                        {"created_at", qb::now_iso()}});
        // The new frame's id and path are the saved result handed back.
        return json{{"frame_id", frame_id}, {"storage_path", path}};
      });
  // If the answer is anything other than 200 after the file was kept, as when the charge or the
  // insert fails, the file is removed so storage holds no picture without a row.
  if (res.status != 200 && stored) m.services.storage.remove(qb::kStyleBucket, {path});
}

// Marks one picture of a subject as its approved one (or, with an empty id,
// none): a bible entry's approved picture is the look its shots follow.
void approve(Module& m, const qb::FunctionCall& call, httplib::Response& res, const json& body,
             const std::string& project_id) {
  const std::string user = call.caller->user_id;
  std::string frame_id;
  if (auto f = need_string(body, "frame_id", frame_id, "INVALID_FRAME_ID")) return reply_error(res, *f);
  bool found = m.services.store.write([&](qb::Tx& tx) {
    // Filtering by project and user makes another user's frame a 404, the same as a missing one.
    auto rows = tx.query("SELECT subject_id FROM frames WHERE id = ? AND project_id = ? AND user_id = ?",
                         {frame_id, project_id, user});
    if (rows.empty()) return false;
    std::string subject = rows[0]["subject_id"].get<std::string>();
    // Inside the same write, this user's other approved frames of the subject are cleared before
    // this one is set, leaving it the subject's only approved frame for the user.
    tx.exec("UPDATE frames SET approved = FALSE WHERE subject_id = ? AND user_id = ? AND approved = TRUE AND id <> ?",
            {subject, user, frame_id});
    tx.exec("UPDATE frames SET approved = TRUE WHERE id = ?", {frame_id});
    return true;
  });
  if (!found) return reply_error(res, {404, "FRAME_NOT_FOUND"});
  reply_ok(res, {{"frame_id", frame_id}});
}

void handle(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  // read_body has already answered when it returns nothing.
  auto body = read_body(call, kMaxBody, res);
  if (!body) return;
  std::string action, project_id;
  if (auto f = need_string(*body, "action", action, "INVALID_ACTION")) return reply_error(res, *f);
  if (action != "generate_frame" && action != "approve_frame") return reply_error(res, {400, "INVALID_ACTION"});
  if (auto f = need_string(*body, "project_id", project_id, "INVALID_PROJECT_ID")) return reply_error(res, *f);
  // Both actions need a project owned by the caller, and that is checked before the action's own
  // fields.
  if (!owned_project(m.services.store, call.caller->user_id, project_id))
    return reply_error(res, {404, "PROJECT_NOT_FOUND"});
  if (action == "generate_frame") return generate(m, call, res, *body, project_id);
  approve(m, call, res, *body, project_id);
}

}  // namespace

// The type comes from the bytes themselves and picks the header reader.
std::optional<PictureSize> picture_size(const std::string& bytes) {
  std::string type = sniff_image_type(bytes);
  if (type == "image/png") return png_size(bytes);
  if (type == "image/jpeg") return jpeg_size(bytes);
  if (type == "image/webp") return webp_size(bytes);
  return std::nullopt;
}

void register_frames(Module& m, qb::FunctionRegistry& r) {
  // The handler keeps a reference to m, so the module must outlive every call the registry makes.
  r.add("quillary-frames", [&m](const qb::FunctionCall& call, httplib::Response& res) { handle(m, call, res); });
}

}  // namespace qf
