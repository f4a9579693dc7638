// quillary-style: style options from a description or a reference image,
// approval of one option, deletion of options with their stored images.
#include <set>

#include "module.h"
#include "reference_image.h"
#include "storage.h"
#include "query.h"
#include "util.h"

namespace qf {
namespace {

namespace eng = quillary::engine;
using qb::json;

// A 10 MB image is about 14 MB of base64; the server's own body limit is the
// cap, so anything up to it is answered with the image codes.
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;
// The largest body allowed for set_active and delete. It is checked against the raw body after the
// 64 MiB read (see handle).
constexpr std::size_t kMaxOther = 1024 * 1024;
const Charge kStyle{"generate_project_style", 2, "STYLE_GENERATION_FAILED", "Project style generation"};

// Removes control characters, DEL, '/' and '\\', trims the result and keeps at most 255 bytes;
// "a/b\tc.png" becomes "abc.png". An empty result is replaced by the caller.
std::string clean_file_name(std::string name) {
  name = qb::sanitize_utf8(name);
  std::string out;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '/' && c != '\\') out += c;
  out = qb::trim(out);
  if (out.size() > 255) out.resize(255);  // may cut a character; sanitize again
  return qb::sanitize_utf8(out);
}

void generate(Module& m, const qb::FunctionCall& call, httplib::Response& res, const json& body,
              const std::string& project_id) {
  const std::string user = call.caller->user_id;
  std::string source, input;
  if (auto f = need_string(body, "source_type", source, "INVALID_SOURCE_TYPE")) return reply_error(res, *f);
  if (source != "text" && source != "reference") return reply_error(res, {400, "INVALID_SOURCE_TYPE"});
  if (auto f = opt_string(body, "input_text", input, "INVALID_INPUT_TEXT")) return reply_error(res, *f);
  // Caps the description at 64 KiB of bytes, whichever source is used.
  if (input.size() > 64 * 1024) return reply_error(res, {400, "INVALID_INPUT_TEXT"});

  std::optional<ReferenceImage> image;
  std::string file_name;
  if (source == "text") {
    // Only the text source needs a non-blank description; for a reference image it is optional.
    if (qb::trim(input).empty()) return reply_error(res, {400, "STYLE_INPUT_REQUIRED"});
  } else {
    auto it = body.find("reference_image");
    // A missing key, null or the empty string count as "no image". Any other value that is not a
    // string is malformed.
    if (it == body.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
      return reply_error(res, {400, "REFERENCE_IMAGE_REQUIRED"});
    if (!it->is_string()) return reply_error(res, {400, "INVALID_REFERENCE_IMAGE"});
    auto decoded = decode_reference_image(it->get<std::string>());
    if (auto* code = std::get_if<std::string>(&decoded))
      return reply_error(res, {*code == "REFERENCE_IMAGE_TOO_LARGE" ? 413 : 400, *code});
    image = std::move(std::get<ReferenceImage>(decoded));
    if (auto f = opt_string(body, "reference_file_name", file_name, "INVALID_REFERENCE_FILE_NAME"))
      return reply_error(res, *f);
    file_name = clean_file_name(file_name);
    // With no usable name, the decoded type supplies one, for example "reference.png".
    if (file_name.empty()) file_name = "reference." + image->extension;
  }

  // The id is made before the call so that the stored image's path and the row share it.
  std::string style_id = qb::new_uuid();
  // The image path is user/project/style.ext; it stays empty for text styles.
  std::string path = image ? user + "/" + project_id + "/" + style_id + "." + image->extension : "";
  bool stored_image = false;
  run_charged<eng::StyleResult>(
      m, res, user, project_id, kStyle,
      [&]() -> eng::Result<eng::StyleResult> {
        auto r = image ? m.engine->styleFromImage({image->bytes, input}) : m.engine->styleFromText({input});
        if (!r.ok()) return r;
        if (qb::trim(r.value().style_prompt_en).empty()) return eng::Error{"EMPTY_RESULT", "the style is empty"};
        // The image is stored only after the model has given a non-empty style. stored_image
        // records the upload so that it can be removed if the call does not end in 200.
        if (image) {
          auto kept = m.services.storage.put(qb::kStyleBucket, path, user, image->content_type, image->bytes);
          if (auto* e = std::get_if<qb::ApiError>(&kept)) return eng::Error{"STORAGE_REFUSED", e->message};
          stored_image = true;
        }
        return r;
      },
      [&](qb::Tx& tx, eng::StyleResult& s) {
        std::string now = qb::now_iso();
        // New options are saved unapproved (is_active 0); only set_active approves one.
        qb::insert_row(tx, "project_styles",
                       {{"id", style_id},
                        {"user_id", user},
                        {"project_id", project_id},
                        {"source_type", source},
                        {"input_text", input},
                        {"style_prompt_en", s.style_prompt_en},
                        {"reference_path", image ? json(path) : json(nullptr)},
                        {"reference_file_name", image ? json(file_name) : json(nullptr)},
                        {"is_active", 0},
                        {"created_at", now},
                        {"updated_at", now}});
        return json{{"style_id", style_id}};
      });
  // Any reply other than 200 after an upload deletes the stored image, so no file outlives its
  // failed call.
  if (res.status != 200 && stored_image) m.services.storage.remove(qb::kStyleBucket, {path});
}

void set_active(Module& m, const qb::FunctionCall& call, httplib::Response& res, const json& body,
                const std::string& project_id) {
  const std::string user = call.caller->user_id;
  std::string style_id;
  // The empty text removes the approval; null or a missing id is refused.
  if (auto f = need_string(body, "style_id", style_id, "INVALID_STYLE_ID", true)) return reply_error(res, *f);
  // The existence check, the clearing of the old approval and the new approval happen in one write
  // transaction. An empty style_id skips the check and only clears.
  bool found = m.services.store.write([&](qb::Tx& tx) {
    if (!style_id.empty() && tx.query("SELECT 1 FROM project_styles WHERE id = ? AND project_id = ? AND user_id = ?",
                                      {style_id, project_id, user})
                                 .empty())
      return false;
    std::string now = qb::now_iso();
    // "id <> ?" leaves the chosen row alone when it is already approved, so its updated_at does
    // not change.
    tx.exec(
        "UPDATE project_styles SET is_active = FALSE, updated_at = ? WHERE project_id = ? AND user_id = ? AND "
        "is_active = TRUE AND id <> ?",
        {now, project_id, user, style_id});
    if (!style_id.empty())
      tx.exec("UPDATE project_styles SET is_active = TRUE, updated_at = ? WHERE id = ? AND is_active = FALSE",
              {now, style_id});
    return true;
  });
  if (!found) return reply_error(res, {404, "STYLE_NOT_FOUND"});
  reply_ok(res, {{"active_style_id", style_id.empty() ? json(nullptr) : json(style_id)}});
}

void remove(Module& m, const qb::FunctionCall& call, httplib::Response& res, const json& body,
            const std::string& project_id) {
  const std::string user = call.caller->user_id;
  auto it = body.find("style_ids");
  // The list may hold up to 1000 entries; an empty list is accepted and deletes nothing.
  if (it == body.end() || !it->is_array() || it->size() > 1000) return reply_error(res, {400, "INVALID_STYLE_IDS"});
  std::set<std::string> ids;
  for (const auto& v : *it) {
    if (!v.is_string() || v.get<std::string>().empty()) return reply_error(res, {400, "INVALID_STYLE_IDS"});
    // The set drops repeated ids, so ["a","a"] deletes one row and reports 1.
    ids.insert(v.get<std::string>());
  }
  std::vector<std::string> paths;
  bool found = m.services.store.write([&](qb::Tx& tx) {
    for (const auto& id : ids) {
      auto rows = tx.query("SELECT reference_path FROM project_styles WHERE id = ? AND project_id = ? AND user_id = ?",
                           {id, project_id, user});
      if (rows.empty()) return false;  // rolled back: all or nothing
      // Only rows that have a reference image carry a path; text styles hold NULL.
      if (rows[0]["reference_path"].is_string()) paths.push_back(rows[0]["reference_path"]);
      tx.exec("DELETE FROM project_styles WHERE id = ?", {id});
    }
    return true;
  });
  if (!found) return reply_error(res, {404, "STYLE_NOT_FOUND"});
  // The rows are gone; an image left behind by a failed unlink is harmless.
  try {
    if (!paths.empty()) m.services.storage.remove(qb::kStyleBucket, paths);
  } catch (const std::exception& e) {
    qb::log_line(std::string("functions: removing style images failed: ") + e.what());
  }
  // The count is given both at the top level and under "data".
  reply_ok_fields(res, {{"deleted", ids.size()}, {"data", {{"deleted", ids.size()}}}});
}

void handle(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  // The body is read with the 64 MiB limit that generate needs; the stricter limit for the other
  // actions follows once the action is known.
  auto body = read_body(call, kMaxBody, res);
  if (!body) return;
  std::string action, project_id;
  if (auto f = need_string(*body, "action", action, "INVALID_ACTION")) return reply_error(res, *f);
  if (action != "generate" && action != "set_active" && action != "delete")
    return reply_error(res, {400, "INVALID_ACTION"});
  // Compares the raw body size, so a set_active or delete body over 1 MiB gets 413 even though it
  // parsed.
  if (action != "generate" && call.req.body.size() > kMaxOther) return reply_error(res, {413, "REQUEST_TOO_LARGE"});
  if (auto f = need_string(*body, "project_id", project_id, "INVALID_PROJECT_ID")) return reply_error(res, *f);
  if (!owned_project(m.services.store, call.caller->user_id, project_id))
    return reply_error(res, {404, "PROJECT_NOT_FOUND"});
  // Ownership of the project is settled before any action runs.
  if (action == "generate") return generate(m, call, res, *body, project_id);
  if (action == "set_active") return set_active(m, call, res, *body, project_id);
  remove(m, call, res, *body, project_id);
}

}  // namespace

void register_style(Module& m, qb::FunctionRegistry& r) {
  r.add("quillary-style", [&m](const qb::FunctionCall& call, httplib::Response& res) { handle(m, call, res); });
}

}  // namespace qf
