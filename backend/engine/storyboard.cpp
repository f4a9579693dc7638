#include <algorithm>
#include <cmath>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

struct Line {
  std::string speaker, extension, paren, text;
  bool dual = false;
};
struct Beat {
  enum Type { Action, Exchange, Title } type = Action;
  std::string text;
  std::vector<Line> lines;
  std::string transition;
};

std::vector<Beat> beatsOf(const ParsedScene& s) {
  std::vector<Beat> beats;
  Line* open = nullptr;
  for (const auto& e : s.elements) {
    switch (e.kind) {
      case Kind::Action:
      case Kind::Lyric:
        beats.push_back({Beat::Action, e.text, {}, {}});
        open = nullptr;
        break;
      case Kind::Centered:
        beats.push_back({Beat::Title, e.text, {}, {}});
        open = nullptr;
        break;
      case Kind::Cue: {
        if (beats.empty() || beats.back().type != Beat::Exchange) beats.push_back({Beat::Exchange, "", {}, {}});
        Line l;
        l.speaker = displayName(e.name);
        l.extension = e.extension;
        l.dual = e.dual;
        beats.back().lines.push_back(l);
        open = &beats.back().lines.back();
        break;
      }
      case Kind::Parenthetical:
        if (open) open->paren += (open->paren.empty() ? "" : " ") + std::string(text::trim(e.text.substr(1, e.text.size() - 2)));
        break;
      case Kind::Dialogue:
        if (open) open->text += (open->text.empty() ? "" : " ") + e.text;
        break;
      case Kind::Transition:
        if (!beats.empty()) beats.back().transition = e.text;
        open = nullptr;
        break;
      case Kind::PageBreak:
        break;
    }
  }
  return beats;
}

std::vector<std::string> firstSentences(std::string_view s, size_t n) {
  auto out = text::sentences(s);
  if (out.size() > n) out.resize(n);
  return out;
}

bool hasStem(std::string_view low, std::initializer_list<std::string_view> stems) {
  for (auto s : stems) if (text::containsLower(low, s)) return true;
  return false;
}

// Upper-case words in action that are not character names: props and sounds.
std::vector<std::string> loudWords(std::string_view action, const std::vector<std::string>& cast) {
  std::vector<std::string> out;
  for (const auto& w : text::words(action)) {
    if (text::length(w) < 3 || text::hasLower(w) || !text::hasLetter(w)) continue;
    std::string d = displayName(w);
    bool isName = false;
    for (const auto& c : cast) if (c == d || text::containsLower(text::lower(c), text::lower(w))) isName = true;
    if (!isName && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

struct Ctx {
  bool ru;
  const Heading* heading;
  std::vector<std::string> cast;
  std::string place, lighting, mood;
};

std::string T(const Ctx& c, std::string_view en) { return c.ru ? termRu(en) : std::string(en); }

std::string compositionFor(const Ctx& c, std::string_view size, const std::vector<std::string>& who) {
  bool ru = c.ru;
  if (size == "Extreme wide shot" || size == "Wide shot")
    return who.empty() ? (ru ? "глубокое пространство, горизонт по правилу третей" : "deep space, horizon on the lower third")
                       : (ru ? "фигуры небольшие в кадре, правило третей, глубокое пространство"
                             : "figures small in frame, rule of thirds, deep space");
  if (size == "Two-shot") return ru ? "оба персонажа в кадре, баланс пятьдесят на пятьдесят" : "both characters framed together, balanced 50/50";
  if (size == "Over-the-shoulder") {
    std::string listener = who.size() > 1 ? who[1] : (ru ? "собеседника" : "the listener");
    return ru ? "через плечо: " + listener + " на переднем плане, говорящий на линии трети"
              : "over " + listener + "'s shoulder, speaker on the third line";
  }
  if (size == "Close-up" || size == "Medium close-up")
    return ru ? "лицо заполняет кадр, глаза на верхней трети" : "face fills the frame, eyes on the upper third";
  if (size == "Insert") return ru ? "предмет в центре, малая глубина резкости" : "object centred, shallow depth of field";
  if (size == "Medium wide shot") return ru ? "группа в кадре во весь рост, пространство вокруг" : "group framed full-length with room around them";
  return ru ? "персонаж по пояс, взгляд с запасом пространства" : "waist-up framing with looking room";
}

}  // namespace

std::vector<Shot> storyboard(const ParsedScene& scene, const Scene& row, bool ru) {
  Ctx c;
  c.ru = ru;
  c.heading = &scene.heading;
  c.cast = sceneCast(scene);
  std::string sceneLow;
  for (const auto& e : scene.elements) sceneLow += text::lower(e.text) + "\n";
  // names introduced in action ("BRICK BRADDOCK") count as present when a cue shares a word
  // a heading without its own time takes the one the breakdown carried forward
  Heading heading = scene.heading;
  if ((heading.time_of_day.empty() || isContinuityTime(heading.time_of_day)) && !row.time_of_day.empty() &&
      !isContinuityTime(text::upper(row.time_of_day)))
    heading.time_of_day = text::upper(row.time_of_day);
  c.place = heading.location.empty() ? (ru ? "место действия" : "the scene's location") : placeLabel(heading, ru);
  c.lighting = lightingFor(heading, sceneLow, ru);
  c.mood = row.mood.empty() ? sceneMood(sceneLow, ru) : row.mood;

  auto present = [&](std::string_view textLow) {
    std::vector<std::string> who;
    for (const auto& n : c.cast) {
      bool hit = mentions(textLow, n);
      if (!hit) {
        for (const auto& part : text::words(n)) {
          if (text::length(part) >= 4 && mentions(textLow, part)) { hit = true; break; }
        }
      }
      if (hit) who.push_back(n);
    }
    return who;
  };

  std::vector<Shot> shots;
  std::vector<double> weights;
  auto push = [&](std::string size, std::string angle, std::string move, std::vector<std::string> who, std::string action,
                  std::string dialogue, std::string emotion, std::string audio, double weight) {
    Shot s;
    s.shot_size = T(c, size);
    s.camera_angle = T(c, angle);
    s.camera_movement = T(c, move);
    s.composition = compositionFor(c, size, who);
    s.characters_visible = who;
    s.action = text::clip(action, 400);
    s.location = c.place;
    s.lighting = c.lighting;
    s.emotion = emotion.empty() ? c.mood : emotion;
    s.dialogue = dialogue;
    s.audio_notes = audio;
    s.storyboard_text = text::clip(s.shot_size + ", " + text::lower(s.camera_angle) + ", " + text::lower(s.camera_movement) + ". " +
                                       text::sentenceEnd(action),
                                   600);
    shots.push_back(std::move(s));
    weights.push_back(weight);
  };

  std::vector<Beat> beats = beatsOf(scene);
  bool ext = scene.heading.int_ext == "EXT";
  // 1. Establishing shot of the place.
  size_t firstBeat = 0;
  {
    std::string action;
    std::vector<std::string> who;
    if (!beats.empty() && beats[0].type == Beat::Action) {
      auto sents = firstSentences(beats[0].text, 2);
      action = text::join(sents, " ");
      who = present(text::lower(beats[0].text));
      if (firstSentences(beats[0].text, 99).size() <= 2) firstBeat = 1;
    } else {
      action = (ru ? "Общий вид: " : "Establishing view of ") + c.place;
    }
    std::string audio = ru ? "атмосфера места" : "location ambience";
    if (!scene.heading.location.empty() || !action.empty())
      push(ext ? "Extreme wide shot" : "Wide shot", ext ? "High angle" : "Eye level", "Slow push in", who, action, "", "",
           audio, 2.0 + text::length(action) / 25.0);
  }
  const size_t kMaxShots = 60;
  for (size_t b = firstBeat; b < beats.size() && shots.size() < kMaxShots; ++b) {
    const Beat& beat = beats[b];
    if (beat.type == Beat::Title) {
      push("Insert", "Eye level", "Static", {}, (ru ? "Титр: " : "Title card: ") + beat.text, "", "", "", 3.0);
    } else if (beat.type == Beat::Action) {
      std::string low = text::lower(beat.text);
      auto who = present(low);
      std::string mood = sceneMood(beat.text, ru);
      bool tense = mood == (ru ? "напряжённое" : "tense") || mood == (ru ? "гневное" : "angry");
      std::string angle = tense ? "Low angle" : (mood == (ru ? "грустное" : "melancholic") ? "High angle" : "Eye level");
      std::string move = "Static";
      if (hasStem(low, {"walk", "run", "enter", "drive", "speed", "approach", "cross", "climb", "dash", "barrel", "shambles",
                        "идёт", "идет", "входит", "бежит", "едет", "подходит", "появляется", "выходит"}))
        move = "Tracking";
      else if (hasStem(low, {"slam", "smack", "burst", "fight", "scream", "flies", "удар", "крич", "драк"}))
        move = "Handheld";
      else if (hasStem(low, {"look", "turn", "stare", "glance", "смотрит", "оборач", "глядит"}))
        move = "Pan";
      std::vector<std::string> loud = loudWords(beat.text, c.cast);
      std::string size;
      if (who.empty()) size = loud.empty() ? "Wide shot" : "Insert";
      else if (who.size() == 1) size = "Medium shot";
      else if (who.size() == 2) size = "Two-shot";
      else size = "Medium wide shot";
      std::string audio;
      if (!loud.empty()) audio = (ru ? "звук/акцент: " : "sound/accent: ") + text::join(std::vector<std::string>(loud.begin(), loud.begin() + std::min<size_t>(3, loud.size())), ", ");
      auto sents = firstSentences(beat.text, 99);
      if (sents.size() > 3 && who.size() >= 1) {
        size_t half = sents.size() / 2;
        std::string a = text::join(std::vector<std::string>(sents.begin(), sents.begin() + half), " ");
        std::string z = text::join(std::vector<std::string>(sents.begin() + half, sents.end()), " ");
        push(size, angle, move, who, a, "", mood, audio, 2.0 + text::length(a) / 20.0);
        auto who2 = present(text::lower(z));
        if (who2.empty()) who2 = {who.front()};
        push("Close-up", "Eye level", "Static", {who2.front()}, z, "", mood, "", 2.0 + text::length(z) / 20.0);
      } else {
        push(size, angle, move, who, beat.text, "", mood, audio, 2.0 + text::length(beat.text) / 20.0);
      }
    } else {
      // Dialogue exchange: a two-shot to set the geography, then singles that
      // follow the speaker, with a reaction on strong lines.
      std::vector<std::string> speakers;
      for (const auto& l : beat.lines)
        if (std::find(speakers.begin(), speakers.end(), l.speaker) == speakers.end()) speakers.push_back(l.speaker);
      auto listenerOf = [&](const std::string& sp) {
        for (const auto& s2 : speakers) if (s2 != sp) return s2;
        return std::string();
      };
      int reactions = 0;
      for (size_t k = 0; k < beat.lines.size() && shots.size() < kMaxShots; ++k) {
        const Line& l = beat.lines[k];
        std::string line = l.speaker + (l.extension.empty() ? "" : " " + l.extension) + ": " + l.text;
        std::string quote = ru ? "«" + l.text + "»" : "\u201C" + l.text + "\u201D";
        std::string action = l.speaker + (ru ? " говорит: " : " says: ") + quote;
        std::string emotion = l.paren.empty() ? sceneMood(l.text, ru) : l.paren;
        std::string ulow = text::upper(l.extension);
        bool offscreen = ulow.find("V.O") != std::string::npos || ulow.find("O.S") != std::string::npos ||
                         ulow.find("З.К") != std::string::npos || ulow.find("ЗК") != std::string::npos ||
                         ulow.find("O.C") != std::string::npos;
        std::string audio = offscreen ? l.speaker + " " + l.extension + (ru ? " за кадром" : " off-screen")
                                      : (ru ? "синхронный диалог: " : "sync dialogue: ") + l.speaker;
        double w = 1.5 + text::length(l.text) / 14.0;
        bool nextDual = k + 1 < beat.lines.size() && beat.lines[k + 1].dual;
        if (nextDual) {
          const Line& m = beat.lines[k + 1];
          push("Two-shot", "Eye level", "Static", {l.speaker, m.speaker},
               l.speaker + (ru ? " и " : " and ") + m.speaker + (ru ? " говорят одновременно" : " speak at once"),
               line + "\n" + m.speaker + ": " + m.text, emotion, audio, w + text::length(m.text) / 14.0);
          ++k;
          continue;
        }
        if (offscreen) {
          std::vector<std::string> on;
          for (const auto& s2 : speakers) if (s2 != l.speaker) on.push_back(s2);
          push(on.empty() ? "Wide shot" : "Medium shot", "Eye level", "Static", on, action, line, emotion, audio, w);
        } else if (k == 0 && speakers.size() >= 2) {
          push("Two-shot", "Eye level", "Static", {l.speaker, listenerOf(l.speaker)}, action, line, emotion, audio, w);
        } else if (speakers.size() >= 2) {
          push("Over-the-shoulder", "Over-the-shoulder", "Static", {l.speaker, listenerOf(l.speaker)}, action, line, emotion,
               audio, w);
        } else {
          push(l.paren.empty() ? "Medium close-up" : "Close-up", "Eye level", "Static", {l.speaker}, action, line, emotion,
               audio, w);
        }
        bool strong = !l.text.empty() && (l.text.back() == '!' || l.text.back() == '?') && text::length(l.text) >= 8;
        if (strong && speakers.size() >= 2 && reactions < 2 && k + 1 < beat.lines.size() && shots.size() < kMaxShots) {
          std::string li = listenerOf(l.speaker);
          push("Close-up", "Eye level", "Static", {li},
               li + (ru ? " реагирует на слова: " + l.speaker : " reacts to " + l.speaker + "'s words"), "",
               sceneMood(beat.lines[k + 1].text, ru), "", 1.5);
          ++reactions;
        }
      }
    }
    if (!beat.transition.empty() && !shots.empty())
      shots.back().continuity_notes = (ru ? "переход: " : "transition: ") + beat.transition;
  }
  if (shots.empty()) push("Wide shot", "Eye level", "Static", {}, c.place, "", "", "", 3.0);

  // Timing: the scene's span divided by each shot's weight.
  int eighths = sceneEighths(scene);
  double span = row.duration_seconds > 0 ? row.duration_seconds : eighths * 7.5;
  double start = row.start_seconds > 0 ? row.start_seconds : 0;
  double total = 0;
  for (double w : weights) total += w;
  double t = start;
  for (size_t k = 0; k < shots.size(); ++k) {
    double d = std::round(span * weights[k] / total * 100.0) / 100.0;
    if (k + 1 == shots.size()) d = std::max(0.01, std::round((start + span - t) * 100.0) / 100.0);
    shots[k].shot_number = static_cast<int>(k + 1);
    shots[k].start_seconds = std::round(t * 100.0) / 100.0;
    shots[k].duration_seconds = d;
    shots[k].end_seconds = std::round((t + d) * 100.0) / 100.0;
    t += d;
    if (k > 0 && shots[k].continuity_notes.empty()) {
      std::vector<std::string> keep;
      for (const auto& n : shots[k].characters_visible)
        if (std::find(shots[k - 1].characters_visible.begin(), shots[k - 1].characters_visible.end(), n) !=
            shots[k - 1].characters_visible.end())
          keep.push_back(n);
      if (!keep.empty())
        shots[k].continuity_notes = (ru ? "те же костюмы и положение: " : "same wardrobe and screen direction: ") + text::join(keep, ", ");
    }
  }
  return shots;
}

}  // namespace quillary::engine::detail
