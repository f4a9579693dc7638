#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>

#include "internal.h"
#include "language.h"
#include "names.h"
#include "prompts.h"
#include "text.h"
#include "vocab.h"

namespace quillary::engine::detail {
namespace {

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

// The values of one prompt language: the engine's own terms where it decided them,
// the writer's words read in that language (or quoted as the original) elsewhere.
struct Writer {
  bool ru;
  std::vector<std::string> names;  // kept as written in either language
  std::string say(std::string_view t, Rendering how = Rendering::Terms) const { return inLanguage(t, ru, names, how); }
  template <class E>
  std::string term(std::string_view written) const {
    // as the row writes it when that already reads in this language
    if (foreignWords(written, ru, names) == 0) return text::flatten(written);
    if (auto v = vocabOf<E>(written)) return label(*v, ru);
    return say(written);
  }
};

// "NIGHT", "НОЧЬ" as a word of the prompt's language; continuity times say nothing.
std::string timeWord(std::string_view time, const Writer& w) {
  if (time.empty() || isContinuityTime(time)) return {};
  if (text::isCyrillic(time) == w.ru) return text::lower(time);
  struct Word {
    std::string_view cls, en, ru;
  };
  static constexpr Word words[] = {{"night", "night", "ночь"},
                                   {"dusk", "dusk", "сумерки"},
                                   {"dawn", "dawn", "рассвет"},
                                   {"morning", "morning", "утро"},
                                   {"day", "day", "день"}};
  std::string_view cls = timeClass(time);
  for (const auto& x : words)
    if (cls == x.cls) return std::string(w.ru ? x.ru : x.en);
  return w.say(text::lower(time));
}

// "Kitchen (interior, night, 1973)": the heading's place, inside or out, time and period.
std::string placeOf(const Heading& h, const Writer& w) {
  std::string place = w.say(displayName(h.location), w.ru ? Rendering::Terms : Rendering::FreeText);
  std::vector<std::string> bits;
  if (h.int_ext == "INT")
    bits.push_back(w.ru ? "интерьер" : "interior");
  else if (h.int_ext == "EXT")
    bits.push_back(w.ru ? "натура" : "exterior");
  else if (h.int_ext == "INT/EXT")
    bits.push_back(w.ru ? "интерьер и натура" : "interior and exterior");
  if (std::string t = timeWord(h.time_of_day, w); !t.empty()) bits.push_back(t);
  if (!h.period.empty()) bits.push_back(w.say(text::lower(h.period)));
  if (place.empty() || bits.empty()) return place.empty() ? text::join(bits, ", ") : place;
  // a name quoted as the original already ends in its own brackets
  bool quoted = withoutOriginals(place) != place;
  return place + (quoted ? ", " + text::join(bits, ", ") : " (" + text::join(bits, ", ") + ")");
}

bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "40" -> "40 years old" / "40 лет"; "30s", "late 20s" -> "30s" / "30–39 лет", "27–29 лет".
std::string ageIn(std::string_view age, const Writer& w) {
  std::string a = text::lower(text::flatten(age));
  if (digitsOnly(a)) return a + (w.ru ? " лет" : " years old");
  std::string part;
  int from = 0, to = 9;
  for (auto [word, lo, hi] : {std::tuple{"early ", 0, 3}, {"mid ", 4, 6}, {"mid-", 4, 6}, {"late ", 7, 9}})
    if (text::startsWith(a, word)) {
      part = word;
      from = lo;
      to = hi;
    }
  std::string decade = a.substr(part.size());
  if (decade.size() >= 2 && decade.back() == 's' && digitsOnly(decade.substr(0, decade.size() - 1))) {
    if (!w.ru) return a;
    int d = std::stoi(decade.substr(0, decade.size() - 1));
    return std::to_string(d + from) + "–" + std::to_string(d + to) + " лет";
  }
  return w.say(age, Rendering::FreeText);
}

// A person in frame with what the screenplay says of them in this scene.
std::string personIn(const std::string& name, const CastMember* m, const PersonState* ps, const Writer& w,
                     bool& animal) {
  std::vector<std::string> d;
  animal = m && !m->kind.empty() && m->kind != "device";
  if (animal) {
    std::string kind = w.ru ? phraseRu(m->kind) : "a " + m->kind;
    d.push_back(kind.empty() ? w.say(m->kind) : kind);
  }
  char gender = ps && ps->gender ? ps->gender : m ? m->gender : 0;
  if (!animal && (gender == 'm' || gender == 'f'))
    d.push_back(gender == 'm' ? (w.ru ? "мужчина" : "a man") : (w.ru ? "женщина" : "a woman"));
  std::string age = ps && !ps->age.empty() ? ps->age : m ? m->age : std::string();
  if (!age.empty()) d.push_back(ageIn(age, w));
  std::string look = ps && !ps->look.empty() ? ps->look : m ? m->descriptor : std::string();
  if (!look.empty()) d.push_back(w.say(look, Rendering::FreeText));
  if (ps && !ps->wardrobe.empty())
    d.push_back((w.ru ? "одежда: " : "wearing ") + w.say(ps->wardrobe, Rendering::FreeText));
  return d.empty() ? name : name + " (" + text::join(d, ", ") + ")";
}

// A spoken line in the prompt: as said, and marked as the original when it is in the other language.
std::string lineIn(std::string_view line, const Writer& w) {
  std::string t = text::clip(text::flatten(line), 300);
  return foreignWords(t, w.ru, w.names) == 0 ? text::sentenceEnd(t) : quoteOriginal(t, w.ru) + ".";
}

// The storyboard's own sentences for the people of a dialogue shot ("Anna speaks to Boris",
// "Анна говорит, Борис слушает"), said in the prompt's language; empty for any other text.
std::string spokenIn(std::string_view action, const Writer& w) {
  struct Form {
    std::string_view en, ru;
  };
  static constexpr Form forms[] = {{"{0} speaks to {1}", "{0} говорит, {1} слушает"},
                                   {"{0} and {1} speak at once", "{0} и {1} говорят одновременно"},
                                   {"{0} reacts to {1}'s words", "{0} реагирует на слова: {1}"},
                                   {"{0} speaks", "{0} говорит"}};
  std::string body = text::flatten(action), aside;
  while (!body.empty() && body.back() == '.') body.pop_back();
  if (size_t open = body.rfind(" ("); open != std::string::npos && !body.empty() && body.back() == ')') {
    aside = body.substr(open + 2, body.size() - open - 3);
    body.resize(open);
  }
  auto isName = [&](const std::string& n) { return std::find(w.names.begin(), w.names.end(), n) != w.names.end(); };
  // who the form names in `body`, or nothing when it is not that form
  auto match = [&](std::string_view form) -> std::optional<std::pair<std::string, std::string>> {
    size_t second = form.find("{1}");
    std::string_view suffix = second == std::string_view::npos ? form.substr(3) : form.substr(second + 3);
    if (!text::endsWith(body, suffix)) return std::nullopt;
    std::string rest = body.substr(0, body.size() - suffix.size());
    if (second == std::string_view::npos) {
      if (!isName(rest)) return std::nullopt;
      return std::pair{rest, std::string()};
    }
    std::string mid(form.substr(3, second - 3));
    size_t at = rest.find(mid);
    if (at == std::string::npos) return std::nullopt;
    std::string a = rest.substr(0, at), b = rest.substr(at + mid.size());
    if (!isName(a) || !isName(b)) return std::nullopt;
    return std::pair{a, b};
  };
  for (const auto& f : forms)
    for (std::string_view from : {f.en, f.ru}) {
      auto who = match(from);
      if (!who) continue;
      std::string out(w.ru ? f.ru : f.en);
      out.replace(out.find("{0}"), 3, who->first);
      if (size_t p = out.find("{1}"); p != std::string::npos) out.replace(p, 3, who->second);
      if (!aside.empty()) out += " (" + w.say(aside, Rendering::FreeText) + ")";
      return out;
    }
  return {};
}

struct Negative {
  std::string en, ru;
};

ShotPrompts composePrompts(const Shot& shotIn, const std::optional<Scene>& scene, std::string_view request,
                           const Cast* known, const SceneContext* context) {
  Shot shot = shotIn;
  std::string req = text::flatten(request);
  if (shot.action.empty() && shot.storyboard_text.empty()) shot.action = req;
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

  // The scene's heading: the place, inside or out, the time of day and a period.
  std::optional<Heading> heading;
  if (scene) {
    Heading h;
    if (parseHeadingLine(scene->title, h))
      heading = h;
    else if (!scene->script_text.empty()) {
      ParsedScript own = parseScreenplay(scene->script_text);
      if (!own.scenes.empty() && !own.scenes.front().prologue) heading = own.scenes.front().heading;
    }
    if (heading && (heading->time_of_day.empty() || isContinuityTime(heading->time_of_day)) &&
        !scene->time_of_day.empty() && !isContinuityTime(text::upper(scene->time_of_day)))
      heading->time_of_day = text::upper(scene->time_of_day);
    if (heading && heading->location.empty() && heading->int_ext.empty()) heading.reset();
  }

  std::vector<std::string> names = shot.characters_visible;
  for (const auto& m : cast.members) names.push_back(m.name);
  const Writer en{false, names}, ru{true, names};

  // a shot row without a size, angle or movement is a static medium shot at eye level
  std::string sizeText = shot.shot_size.empty() ? label(ShotSize::Medium, false) : shot.shot_size;
  std::string angleText = shot.camera_angle.empty() ? label(Angle::EyeLevel, false) : shot.camera_angle;
  std::string moveText = shot.camera_movement.empty() ? label(Movement::Static, false) : shot.camera_movement;
  std::string moodText = shot.emotion.empty() && scene ? scene->mood : shot.emotion;
  std::string rawAction = !shot.action.empty() ? shot.action : shot.storyboard_text;
  std::string picture = pictureText(rawAction, cast);
  std::string era = context ? text::flatten(context->era) : std::string();
  if (era.empty() && heading) era = heading->period;

  // people in frame, in both languages, from the cast and their state in this scene
  std::vector<std::string> whoEn, whoRu;
  size_t animals = 0;
  for (const auto& n : shot.characters_visible) {
    size_t i = cast.find(n);
    const CastMember* m = i == Cast::npos ? nullptr : &cast.members[i];
    const PersonState* ps = nullptr;
    if (context)
      for (const auto& p : context->people)
        if (p.name == n || (m && p.name == m->name)) ps = &p;
    bool animal = false;
    whoEn.push_back(personIn(n, m, ps, en, animal));
    whoRu.push_back(personIn(n, m, ps, ru, animal));
    animals += animal;
  }
  std::string whoNames = text::join(shot.characters_visible, ", ");
  double dur = shot.duration_seconds > 0 ? shot.duration_seconds : 0;

  struct Fields {
    std::string size, angle, move, place, action, comp, light, emotion, era;
  };
  auto fields = [&](const Writer& w) {
    Fields f;
    f.size = w.term<ShotSize>(sizeText);
    f.angle = w.term<Angle>(angleText);
    f.move = w.term<Movement>(moveText);
    f.place = heading ? placeOf(*heading, w) : w.say(shot.location, w.ru ? Rendering::Terms : Rendering::FreeText);
    // clipped before it is said, so a quoted original keeps its closing mark
    std::string spoken = spokenIn(picture, w);
    f.action = !spoken.empty()
                   ? spoken
                   : w.say(text::clip(picture.empty() ? text::flatten(rawAction) : picture, 320), Rendering::FreeText);
    // over a listener's shoulder: the engine's composition, said again for the names in frame
    bool overShoulder =
        text::startsWith(shot.composition, "через плечо: ") || text::startsWith(shot.composition, "over ");
    if (overShoulder && !shot.characters_visible.empty()) {
      const std::string& listener = shot.characters_visible.back();
      f.comp = w.ru ? "через плечо: " + listener + " на переднем плане, говорящий на линии трети"
                    : "over " + listener + "'s shoulder, speaker on the third line";
    } else {
      f.comp = w.say(shot.composition);
    }
    f.light = w.say(shot.lighting);
    f.emotion = w.term<Mood>(moodText);
    f.era = era.empty() ? (w.ru ? "современность" : "contemporary") : w.say(era);
    return f;
  };
  const Fields E = fields(en), R = fields(ru);

  ShotPrompts p;
  // Visual setup: framing, angle, place, who with their looks, what the frame shows.
  auto image = [&](const Fields& f, const std::vector<std::string>& who, bool inRu) {
    std::string img =
        f.size + ", " + (inRu ? text::lower(f.angle) : lowerFirst(f.angle)) + (f.place.empty() ? "" : ", " + f.place);
    if (!who.empty()) img += (inRu ? ", в кадре: " : ", featuring ") + text::join(who, ", ");
    img += ". " + (f.action.empty() ? std::string() : text::sentenceEnd(f.action));
    if (!f.comp.empty()) img += (inRu ? " Композиция: " : " Composition: ") + text::sentenceEnd(f.comp);
    if (!f.light.empty()) img += (inRu ? " Свет: " : " Lighting: ") + text::sentenceEnd(f.light);
    img += (inRu ? " Эпоха: " : " Era: ") + text::sentenceEnd(f.era);
    return text::flatten(img);
  };
  p.image_prompt = image(E, whoEn, false);
  p.image_prompt_ru = image(R, whoRu, true);

  // Action prompt: performance, tone, the line to lip-sync, camera movement.
  std::string vid = whoNames.empty() ? "The scene plays out: "
                                     : whoNames + (shot.characters_visible.size() > 1 ? " perform: " : " performs: ");
  vid += text::sentenceEnd(E.action);
  if (!E.emotion.empty()) vid += " Emotional tone: " + text::sentenceEnd(lowerFirst(E.emotion));
  if (!shot.dialogue.empty()) vid += " Lip-sync to the line: " + lineIn(shot.dialogue, en);
  vid += " Camera: " + lowerFirst(E.move) + durationTail(" over about %.0f seconds.", dur);
  p.video_prompt = text::flatten(vid);
  std::string vidR = (whoNames.empty() ? "Действие: " : whoNames + ": ") + text::sentenceEnd(R.action);
  if (!R.emotion.empty()) vidR += " Эмоция: " + text::sentenceEnd(R.emotion);
  if (!shot.dialogue.empty()) vidR += " Синхрон реплики: " + lineIn(shot.dialogue, ru);
  vidR += " Камера: " + text::lower(R.move) + durationTail(", около %.0f с.", dur);
  p.video_prompt_ru = text::flatten(vidR);

  // Negative instructions: what this shot must not show, never what it does.
  std::vector<Negative> neg = {{"blurry", "размытость"},
                               {"low resolution", "низкое разрешение"},
                               {"watermark", "водяной знак"},
                               {"logo", "логотип"}};
  std::string sl = text::lower(E.size);
  std::string al = text::lower(E.action + " " + rawAction);
  bool written = sl.find("title") != std::string::npos || sl.find("insert") != std::string::npos ||
                 anyWord(al, {"title", "sign", "letter", "note", "screen", "card", "text", "message", "newspaper",
                              "book", "page", "display", "titles", "титр", "надпись", "письмо", "записка", "экран"});
  if (!written) neg.push_back({"on-screen text, subtitles", "текст на экране, субтитры"});
  size_t humans = shot.characters_visible.size() - animals;
  if (sl.find("close") != std::string::npos && humans > 0)
    neg.insert(neg.end(), {{"distorted facial features", "искажённые черты лица"},
                           {"asymmetric eyes", "асимметричные глаза"},
                           {"extra teeth", "лишние зубы"}});
  else if (sl.find("wide") != std::string::npos)
    neg.push_back({"cluttered frame", "перегруженный кадр"});
  bool crowd = anyWord(al, {"crowd", "children", "kids", "people", "patrons", "guests", "audience", "everyone",
                            "others", "толпа", "дети", "люди", "гости"});
  if (humans == 0) {
    if (!peopleIn(al)) neg.push_back({"people in frame", "люди в кадре"});
  } else {
    if (!crowd)
      neg.push_back({"extra people beyond " + whoNames, "посторонние люди (в кадре только " + whoNames + ")"});
    neg.push_back({"extra limbs", "лишние конечности"});
    if (shot.characters_visible.size() == 1 && humans == 1)
      neg.push_back({"the same person twice", "один и тот же человек дважды"});
  }
  std::string ll = text::lower(E.light + " " + shot.lighting);
  if (ll.find("night") != std::string::npos || ll.find("ночн") != std::string::npos)
    neg.push_back({"daylight, bright blue sky", "дневной свет, ярко-синее небо"});
  else if (ll.find("daylight") != std::string::npos || ll.find("sun") != std::string::npos ||
           ll.find("дневн") != std::string::npos || ll.find("солн") != std::string::npos)
    neg.push_back({"night sky, artificial darkness", "ночное небо, искусственная темнота"});
  // by the prompt's own words: a movement described freely ("static-ish") is no term
  if (E.move == label(Movement::Static, false) || E.move == label(Movement::FreezeFrame, false))
    neg.push_back({"camera shake", "тряска камеры"});
  if (E.move == label(Movement::Handheld, false)) neg.push_back({"locked-off tripod look", "эффект штатива"});
  std::vector<std::string> negEn, negRu;
  for (const auto& n : neg) {
    negEn.push_back(n.en);
    negRu.push_back(n.ru);
  }
  p.negative_prompt = text::join(negEn, ", ");
  p.negative_prompt_ru = text::join(negRu, ", ");
  return p;
}

}  // namespace

ShotPrompts shotPrompts(const Shot& shot, const std::optional<Scene>& scene, std::string_view text, const Cast* known) {
  return composePrompts(shot, scene, text, known, nullptr);
}

ShotPrompts shotPrompts(const Shot& shot, const std::optional<Scene>& scene, std::string_view text,
                        const SceneContext& context) {
  return composePrompts(shot, scene, text, &context.cast, &context);
}

}  // namespace quillary::engine::detail
