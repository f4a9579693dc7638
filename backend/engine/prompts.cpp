#include <algorithm>
#include <cmath>
#include <cstdio>

#include "internal.h"
#include "text.h"
#include "vocab.h"

namespace quillary::engine::detail {
namespace {

// English form of a text that may be Russian; what cannot be translated stays as written.
std::string en(std::string_view s, const std::vector<std::string>& names = {}) {
  std::string t = text::flatten(s);
  if (t.empty() || !text::isCyrillic(t)) return t;
  std::string term = termEn(t);
  return term.empty() ? ruToEn(t, names) : term;
}
// Russian form of a text that may be English.
std::string ru(std::string_view s) {
  std::string t = text::flatten(s);
  if (t.empty() || text::isCyrillic(t)) return t;
  std::string term = termRu(t);
  return term != t ? term : enToRu(t);
}

// A stored term of the vocabulary (size, angle, movement, mood) in English or
// Russian: as written in its own language, the label in the other; words that
// name no term are translated like any other text.
template <class E>
std::string termIn(std::string_view written, bool toRu) {
  std::string t = text::flatten(written);
  if (t.empty() || text::isCyrillic(t) == toRu) return t;
  if (auto v = vocabOf<E>(t)) return label(*v, toRu);
  return toRu ? ru(t) : en(t);
}

bool anyWord(std::string_view low, std::initializer_list<std::string_view> list) {
  for (const auto& w : text::words(low))
    if (std::find(list.begin(), list.end(), w) != list.end()) return true;
  return false;
}

// People in a text even when no name is given: pronouns, "a man", "children".
bool peopleIn(std::string_view low) {
  for (const auto& w : text::words(low))
    if (pronounGender(w) || personWord(w)) return true;
  return anyWord(low, {"people",   "crowd", "children", "kids", "kid",    "person", "someone", "somebody",
                       "everyone", "we",    "i",        "you",  "men",    "women",  "guests",  "patrons",
                       "audience", "люди",  "толпа",    "дети", "кто-то", "все"});
}

// A shot's action as a picture: no quoted speech, no screenplay phrasing
// ("We come into…", "CUT TO"), shouted capitals in ordinary case.
std::string pictureText(std::string_view action, const Cast& cast) {
  std::string t = text::flatten(action);
  // quoted speech
  std::string out;
  for (size_t i = 0; i < t.size();) {
    auto quoteAt = [&](std::string_view open, std::string_view close) -> bool {
      if (t.compare(i, open.size(), open) != 0) return false;
      size_t e = t.find(close, i + open.size());
      if (e == std::string::npos || e - i > 400) return false;
      i = e + close.size();
      return true;
    };
    if (quoteAt("\u201C", "\u201D") || quoteAt("\u00AB", "\u00BB") || quoteAt("\"", "\"")) continue;
    out.push_back(t[i++]);
  }
  std::vector<std::string> kept;
  for (auto sen : text::sentences(out)) {
    std::string low = text::lower(sen);
    // the audience's point of view is the camera's: drop the phrasing, keep what is seen
    static const std::initializer_list<std::string_view> leads = {
        "we come into ",    "we come in on ", "we see ",        "we find ",       "we open on ",
        "we are in ",       "we rush in on ", "we push in on ", "we move in on ", "we pull back to reveal ",
        "we pull back to ", "we follow ",     "we track ",      "angle on ",      "tight on ",
        "close on ",        "wide on ",       "insert ",        "pov ",           "back to scene",
        "мы видим ",        "мы в "};
    bool hear = text::startsWith(low, "we hear") || text::startsWith(low, "мы слышим");
    if (hear) continue;
    for (auto l : leads)
      if (text::startsWith(low, l)) {
        sen = text::upperFirst(text::trim(sen.substr(l.size())));
        break;
      }
    for (auto l : {"cut to", "fade in", "fade out", "smash cut", "dissolve to", "склейка", "затемнение"})
      if (text::startsWith(low, l)) sen.clear();
    if (!text::trim(sen).empty()) kept.push_back(sen);
  }
  std::string j = text::join(kept, " ");
  // words in capitals: names in their usual form, the rest in lower case
  std::string res;
  std::u32string u = text::decode(j);
  size_t i = 0;
  while (i < u.size()) {
    if (!text::isLetterCp(u[i])) {
      if (u[i] == '-' && i + 1 < u.size() && u[i + 1] == '-') {
        res += ",";
        i += 2;
        continue;
      }
      text::append(res, u[i++]);
      continue;
    }
    size_t k = i;
    while (k < u.size() && (text::isLetterCp(u[k]) || u[k] == '\'')) ++k;
    // a run of words in capitals is read together: "BRICK BRADDOCK" is one name
    auto capsWord = [&](size_t a, size_t& e) {
      e = a;
      while (e < u.size() && (text::isLetterCp(u[e]) || u[e] == '\'')) ++e;
      std::string w = text::encode(u.substr(a, e - a));
      return e > a && text::length(w) >= 2 && !text::hasLower(w) && text::hasLetter(w);
    };
    size_t e1 = k;
    if (capsWord(i, e1)) {
      while (k + 1 < u.size() && u[k] == ' ') {
        size_t e2;
        if (!capsWord(k + 1, e2)) break;
        k = e2;
      }
    }
    std::string w = text::encode(u.substr(i, k - i));
    if (text::length(w) >= 2 && !text::hasLower(w) && text::hasLetter(w)) {
      std::string low = text::lower(w);
      bool name = !cast.named(low).empty();
      w = name ? text::titleCase(w) : low;
      // a sentence keeps its capital
      size_t back = res.find_last_not_of(' ');
      if (back == std::string::npos || res[back] == '.' || res[back] == '!' || res[back] == '?')
        w = text::upperFirst(w);
    }
    res += w;
    i = k;
  }
  // "(?)", "(beat)" and empty brackets are the writer's asides
  for (auto aside : {" (?)", "(?)", " (beat)", " ()"}) {
    size_t p;
    while ((p = res.find(aside)) != std::string::npos) res.erase(p, std::string_view(aside).size());
  }
  while (!res.empty() && (res.back() == ':' || res.back() == ' ')) res.pop_back();
  res = text::flatten(res);
  for (size_t p; (p = res.find(" , ")) != std::string::npos;) res.erase(p, 1);
  return res;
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
  if (!u.empty() && (u.size() < 2 || !text::isLetterCp(u[1]) || text::upperCp(u[1]) != u[1]))
    u[0] = text::lowerCp(u[0]);
  return text::encode(u);
}

}  // namespace

ShotPrompts shotPrompts(const Shot& shotIn, const std::optional<Scene>& scene, std::string_view request,
                        const Cast* known) {
  Shot shot = shotIn;
  std::string req = text::flatten(request);
  if (shot.action.empty() && shot.storyboard_text.empty()) shot.action = req;
  if (shot.location.empty() && scene) shot.location = scene->title;
  // The scene's own introductions describe its people: age, looks, wardrobe, kind.
  // The shots of one scene are prompted one after another: the scene's cast is
  // kept per thread for the last scene text seen, so each shot does not re-read it.
  thread_local std::string castText;
  thread_local Cast castOfText;
  if (!known && scene && !scene->script_text.empty() && scene->script_text != castText) {
    ParsedScript ps = parseScreenplay(scene->script_text);
    std::vector<const ParsedScene*> all;
    for (const auto& sc : ps.scenes) all.push_back(&sc);
    castOfText = buildCast(all);
    castText = scene->script_text;
  }
  static const Cast none;
  const Cast& cast = known ? *known : scene && !scene->script_text.empty() ? castOfText : none;
  std::vector<std::string> names = shot.characters_visible;
  // a shot row without a size, angle or movement is a static medium shot at eye level
  std::string sizeText = shot.shot_size.empty() ? label(ShotSize::Medium, false) : shot.shot_size;
  std::string angleText = shot.camera_angle.empty() ? label(Angle::EyeLevel, false) : shot.camera_angle;
  std::string moveText = shot.camera_movement.empty() ? label(Movement::Static, false) : shot.camera_movement;
  std::string moodText = shot.emotion.empty() && scene ? scene->mood : shot.emotion;
  std::string size = termIn<ShotSize>(sizeText, false);
  std::string angle = termIn<Angle>(angleText, false);
  std::string move = termIn<Movement>(moveText, false);
  std::string place = en(shot.location, names);
  std::string rawAction = !shot.action.empty() ? shot.action : shot.storyboard_text;
  std::string action = pictureText(en(rawAction, names), cast);
  std::string light = en(shot.lighting);
  std::string comp = en(shot.composition);
  if (text::startsWith(shot.composition, "через плечо: ") && !shot.characters_visible.empty())
    comp = "over " + shot.characters_visible.back() + "'s shoulder, speaker on the third line";
  std::string emotion = termIn<Mood>(moodText, false);
  std::vector<std::string> cast_, castR;
  size_t animals = 0;
  for (const auto& n : shot.characters_visible) {
    size_t i = cast.find(n);
    std::vector<std::string> d, dR;
    if (i != Cast::npos) {
      const CastMember& m = cast.members[i];
      if (!m.kind.empty() && m.kind != "device") {
        d.push_back("a " + m.kind);
        ++animals;
      }
      if (!m.age.empty()) d.push_back(m.age + (text::endsWith(m.age, "s") ? "" : " years old"));
      if (!m.descriptor.empty()) {
        d.push_back(en(m.descriptor, names));
        dR.push_back(m.descriptor);
      }
      if (!m.age.empty()) dR.insert(dR.begin(), m.age + (text::endsWith(m.age, "s") ? "" : " лет"));
    }
    cast_.push_back(d.empty() ? n : n + " (" + text::join(d, ", ") + ")");
    castR.push_back(dR.empty() ? n : n + " (" + text::join(dR, ", ") + ")");
  }
  std::string who = text::join(cast_, ", ");
  std::string whoNames = text::join(shot.characters_visible, ", ");
  double dur = shot.duration_seconds > 0 ? shot.duration_seconds : 0;

  ShotPrompts p;
  // Visual setup: place, framing, angle, who with their looks, what the frame shows.
  std::string img = size + ", " + lowerFirst(angle) + (place.empty() ? "" : ", " + place);
  if (!who.empty()) img += ", featuring " + who;
  img += ". " + (action.empty() ? std::string() : text::sentenceEnd(text::clip(action, 320)));
  if (!comp.empty()) img += " Composition: " + text::sentenceEnd(comp);
  if (!light.empty()) img += " Lighting: " + text::sentenceEnd(light);
  p.image_prompt = text::flatten(img);
  // Action prompt: performance and camera movement.
  std::string vid = whoNames.empty() ? "The scene plays out: "
                                     : whoNames + (shot.characters_visible.size() > 1 ? " perform: " : " performs: ");
  vid += text::sentenceEnd(text::clip(action.empty() ? en(rawAction, names) : action, 320));
  if (!emotion.empty()) vid += " Emotional tone: " + text::sentenceEnd(lowerFirst(emotion));
  if (!shot.dialogue.empty())
    vid += " Lip-sync to the line: " + text::sentenceEnd(text::clip(en(shot.dialogue, names), 300));
  vid += " Camera: " + lowerFirst(move);
  vid += durationTail(" over about %.0f seconds.", dur);
  p.video_prompt = vid;
  // Negative instructions: what this shot must not show, never what it does.
  std::vector<std::string> neg = {"blurry", "low resolution", "watermark", "logo"};
  std::string sl = text::lower(size);
  std::string al = text::lower(action + " " + rawAction);
  bool written = sl.find("title") != std::string::npos || sl.find("insert") != std::string::npos ||
                 anyWord(al, {"title", "sign", "letter", "note", "screen", "card", "text", "message", "newspaper",
                              "book", "page", "display", "titles", "титр", "надпись", "письмо", "записка", "экран"});
  if (!written) neg.push_back("on-screen text, subtitles");
  size_t humans = shot.characters_visible.size() - animals;
  if (sl.find("close") != std::string::npos && humans > 0)
    neg.insert(neg.end(), {"distorted facial features", "asymmetric eyes", "extra teeth"});
  else if (sl.find("wide") != std::string::npos)
    neg.push_back("cluttered frame");
  bool crowd = anyWord(al, {"crowd", "children", "kids", "people", "patrons", "guests", "audience", "everyone",
                            "others", "толпа", "дети", "люди", "гости"});
  if (humans == 0) {
    if (!peopleIn(al)) neg.push_back("people in frame");
  } else {
    if (!crowd) neg.push_back("extra people beyond " + whoNames);
    if (humans > 0) neg.push_back("extra limbs");
    if (shot.characters_visible.size() == 1 && humans == 1) neg.push_back("the same person twice");
  }
  std::string ll = text::lower(light);
  if (ll.find("night") != std::string::npos)
    neg.push_back("daylight, bright blue sky");
  else if (ll.find("daylight") != std::string::npos || ll.find("sun") != std::string::npos)
    neg.push_back("night sky, artificial darkness");
  // by the prompt's own words: a movement described freely ("static-ish") is no term
  if (move == label(Movement::Static, false) || move == label(Movement::FreezeFrame, false))
    neg.push_back("camera shake");
  if (move == label(Movement::Handheld, false)) neg.push_back("locked-off tripod look");
  p.negative_prompt = text::join(neg, ", ");

  // Russian forms, from the shot's own Russian fields where it has them.
  std::string sizeR = termIn<ShotSize>(sizeText, true);
  std::string angleR = termIn<Angle>(angleText, true);
  std::string moveR = termIn<Movement>(moveText, true);
  std::string rawR = text::isCyrillic(rawAction) ? rawAction : ru(action);
  std::string actionR = text::isCyrillic(rawAction) ? pictureText(rawR, cast) : rawR;
  std::string whoR = text::join(castR, ", ");
  std::string imgR = sizeR + ", " + text::lower(angleR) + (shot.location.empty() ? "" : ", " + ru(shot.location));
  if (!whoR.empty()) imgR += ", в кадре: " + whoR;
  imgR += ". " + text::sentenceEnd(text::clip(actionR, 320));
  if (!comp.empty()) imgR += " Композиция: " + text::sentenceEnd(ru(shot.composition));
  if (!light.empty()) imgR += " Свет: " + text::sentenceEnd(ru(shot.lighting));
  p.image_prompt_ru = imgR;
  std::string vidR = whoNames.empty() ? "Действие: " : whoNames + ": ";
  vidR += text::sentenceEnd(text::clip(actionR, 320));
  if (!emotion.empty()) vidR += " Эмоция: " + text::sentenceEnd(termIn<Mood>(moodText, true));
  if (!shot.dialogue.empty()) vidR += " Синхрон реплики: " + text::sentenceEnd(text::clip(shot.dialogue, 300));
  vidR += " Камера: " + text::lower(moveR);
  vidR += durationTail(", около %.0f с.", dur);
  p.video_prompt_ru = vidR;
  p.negative_prompt_ru = enToRu(p.negative_prompt);
  return p;
}

}  // namespace quillary::engine::detail
