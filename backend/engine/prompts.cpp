#include <algorithm>
#include <cmath>
#include <cstdio>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

// English form of a text that may be Russian.
std::string en(std::string_view s) {
  std::string t = text::flatten(s);
  if (t.empty() || !text::isCyrillic(t)) return t;
  std::string term = termEn(t);
  return term.empty() ? ruToEn(t) : term;
}
// Russian form of a text that may be English.
std::string ru(std::string_view s) {
  std::string t = text::flatten(s);
  if (t.empty() || text::isCyrillic(t)) return t;
  std::string term = termRu(t);
  return term != t ? term : enToRu(t);
}

// Closing words of a video prompt: `fmt` with the whole seconds (at least 1)
// when the shot has a duration, a bare full stop otherwise.
std::string durationTail(const char* fmt, double dur) {
  if (dur <= 0) return ".";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, std::max(1.0, std::round(dur)));
  return buf;
}

std::string lowerFirst(std::string s) {
  std::u32string u = text::decode(s);
  if (!u.empty() && (u.size() < 2 || !text::isLetterCp(u[1]) || text::upperCp(u[1]) != u[1])) u[0] = text::lowerCp(u[0]);
  return text::encode(u);
}

}  // namespace

ShotPrompts shotPrompts(const Shot& shotIn, const std::optional<Scene>& scene, std::string_view request) {
  Shot shot = shotIn;
  std::string req = text::flatten(request);
  if (shot.action.empty() && shot.storyboard_text.empty()) shot.action = req;
  if (shot.location.empty() && scene) shot.location = scene->title;
  std::string size = en(shot.shot_size.empty() ? "Medium shot" : shot.shot_size);
  std::string angle = en(shot.camera_angle.empty() ? "Eye level" : shot.camera_angle);
  std::string move = en(shot.camera_movement.empty() ? "Static" : shot.camera_movement);
  std::string place = en(shot.location);
  std::string action = en(!shot.action.empty() ? shot.action : shot.storyboard_text);
  std::string light = en(shot.lighting);
  std::string comp = en(shot.composition);
  std::string emotion = en(shot.emotion.empty() && scene ? scene->mood : shot.emotion);
  std::vector<std::string> cast;
  for (const auto& n : shot.characters_visible) cast.push_back(text::isCyrillic(n) ? text::transliterate(n) : n);
  std::string who = text::join(cast, ", ");
  double dur = shot.duration_seconds > 0 ? shot.duration_seconds : 0;

  ShotPrompts p;
  // Visual setup: place, framing, angle.
  std::string img = size + ", " + lowerFirst(angle) + (place.empty() ? "" : ", " + place);
  if (!who.empty()) img += ", featuring " + who;
  img += ". " + text::sentenceEnd(text::clip(action, 260));
  if (!comp.empty()) img += " Composition: " + text::sentenceEnd(comp);
  if (!light.empty()) img += " Lighting: " + text::sentenceEnd(light);
  p.image_prompt = img;
  // Action prompt: performance and camera movement.
  std::string vid = who.empty() ? "The scene plays out: " : who + (cast.size() > 1 ? " perform: " : " performs: ");
  vid += text::sentenceEnd(text::clip(action, 260));
  if (!emotion.empty()) vid += " Emotional tone: " + text::sentenceEnd(lowerFirst(emotion));
  if (!shot.dialogue.empty()) vid += " Lip-sync to the line: " + text::sentenceEnd(text::clip(en(shot.dialogue), 200));
  vid += " Camera: " + lowerFirst(move);
  vid += durationTail(" over about %.0f seconds.", dur);
  p.video_prompt = vid;
  // Negative instructions specific to the shot.
  std::vector<std::string> neg = {"blurry", "low resolution", "watermark", "logo"};
  std::string sl = text::lower(size);
  if (sl.find("title") == std::string::npos && text::lower(action).find("title") == std::string::npos) neg.push_back("on-screen text, subtitles");
  if (sl.find("close") != std::string::npos) neg.insert(neg.end(), {"distorted facial features", "asymmetric eyes", "extra teeth"});
  else if (sl.find("wide") != std::string::npos) neg.insert(neg.end(), {"cluttered frame", "tiny unreadable figures"});
  if (cast.empty()) neg.push_back("people in frame");
  else {
    neg.push_back("extra people beyond " + who);
    neg.insert(neg.end(), {"extra limbs", "duplicate characters"});
  }
  std::string ll = text::lower(light);
  if (ll.find("night") != std::string::npos) neg.push_back("daylight, bright blue sky");
  else if (ll.find("daylight") != std::string::npos || ll.find("sun") != std::string::npos) neg.push_back("night sky, artificial darkness");
  if (move == "Static") neg.push_back("camera shake");
  if (move == "Handheld") neg.push_back("locked-off tripod look");
  p.negative_prompt = text::join(neg, ", ");

  // Russian forms, from the shot's own Russian fields where it has them.
  std::string sizeR = ru(shot.shot_size.empty() ? "Medium shot" : shot.shot_size);
  std::string angleR = ru(shot.camera_angle.empty() ? "Eye level" : shot.camera_angle);
  std::string moveR = ru(shot.camera_movement.empty() ? "Static" : shot.camera_movement);
  std::string actionR = ru(!shot.action.empty() ? shot.action : shot.storyboard_text);
  std::string whoR = text::join(shot.characters_visible, ", ");
  std::string imgR = sizeR + ", " + text::lower(angleR) + (shot.location.empty() ? "" : ", " + ru(shot.location));
  if (!whoR.empty()) imgR += ", в кадре: " + whoR;
  imgR += ". " + text::sentenceEnd(text::clip(actionR, 260));
  if (!comp.empty()) imgR += " Композиция: " + text::sentenceEnd(ru(shot.composition));
  if (!light.empty()) imgR += " Свет: " + text::sentenceEnd(ru(shot.lighting));
  p.image_prompt_ru = imgR;
  std::string vidR = whoR.empty() ? "Действие: " : whoR + ": ";
  vidR += text::sentenceEnd(text::clip(actionR, 260));
  if (!emotion.empty()) vidR += " Эмоция: " + text::sentenceEnd(ru(shot.emotion.empty() && scene ? scene->mood : shot.emotion));
  if (!shot.dialogue.empty()) vidR += " Синхрон реплики: " + text::sentenceEnd(text::clip(shot.dialogue, 200));
  vidR += " Камера: " + text::lower(moveR);
  vidR += durationTail(", около %.0f с.", dur);
  p.video_prompt_ru = vidR;
  p.negative_prompt_ru = enToRu(p.negative_prompt);
  return p;
}

}  // namespace quillary::engine::detail
