/*
 * Turns one parsed screenplay scene into storyboard shots, each with a framing, angle, movement,
 * composition, action, dialogue, sound notes and timing. beatsOf first groups the scene's elements
 * into beats: action paragraphs, title cards, secondary headings and dialogue exchanges.
 * storyboard then opens on the place, tells each action beat in chunks of sentences, and turns
 * each exchange into masters, over-the-shoulder singles and reactions. Camera directions found in
 * the text override the framing it chose, and pres, a Presence fed by resolve and note calls
 * across all beats, names who is on stage. Each shot carries a weight: past sixty shots the
 * lightest neighbours merge, and the scene's span is then shared out in proportion to weight.
 */
#include <algorithm>
#include <cctype>
#include <cmath>

#include "capitals.h"
#include "internal.h"
#include "text.h"
#include "vocab.h"

namespace quillary::engine::detail {
namespace {

// One cue with the parentheticals and dialogue that follow it. speaker is the first name of the
// cue after displayName. dual is copied from the cue element and makes storyboard pair this line
// with the one before it in a single two-shot.
struct Line {
  std::string speaker, extension, paren, text;
  std::vector<std::string> together;  // the other speakers of a joined cue ("A AND B")
  bool dual = false;
};
// A unit told as one or more shots. Consecutive cues gather in one Exchange's lines. transition
// holds a transition element that came after the beat.
struct Beat {
  // Angle: a secondary heading, told by the shots after it
  enum Type { Action, Exchange, Title, Angle } type = Action;
  std::string text;
  std::vector<Line> lines;
  std::string transition;
};

// "SUPER: 1977", "TITLE OVER: Harlan County": words shown on screen, a card of their own.
bool cardText(std::string_view t) {
  // Only the first 12 characters are trimmed, upper-cased and checked, so "Title over:" counts as
  // well as "TITLE OVER:". A text that merely starts with one of these words matches, colon or
  // not.
  std::string u = text::upper(text::trimView(t).substr(0, 12));
  return text::startsWith(u, "SUPER") || text::startsWith(u, "TITLE") || text::startsWith(u, "CHYRON") ||
         text::startsWith(u, "ТИТР");
}

// `open` points at the last cue's Line so that the parenthetical and dialogue elements after it
// attach to it. Every element except those and page breaks clears it, so dialogue after an action
// attaches nowhere. `open` is retaken after each push into lines and cleared on every other push,
// so it never points into storage that a later push moved.
std::vector<Beat> beatsOf(const ParsedScene& s) {
  std::vector<Beat> beats;
  Line* open = nullptr;
  for (const auto& e : s.elements) {
    switch (e.kind) {
      case Kind::Action:
      case Kind::Lyric:
        // An action line is a card only if it also has a colon. Lyrics are never cards.
        if (e.kind == Kind::Action && cardText(e.text) && e.text.find(':') != std::string::npos) {
          // The title is the text after the first colon, so "SUPER: 1977" gives "1977". The loop
          // below strips quotes one at a time from either end, so "\"Harlan County\"" becomes
          // Harlan County.
          std::string t = text::trim(std::string_view(e.text).substr(e.text.find(':') + 1));
          while (!t.empty() && (t.front() == '"' || t.back() == '"')) t.erase(t.front() == '"' ? 0 : t.size() - 1, 1);
          beats.push_back({Beat::Title, t, {}, {}});
        } else {
          beats.push_back({Beat::Action, e.text, {}, {}});
        }
        open = nullptr;
        break;
      // Centered text becomes a card whole, with no colon search.
      case Kind::Centered:
        beats.push_back({Beat::Title, e.text, {}, {}});
        open = nullptr;
        break;
      case Kind::Shot: {
        // "SUPER: PRESENT DAY", "TITLE OVER: 1977" are cards; other lines direct the next shots
        bool card = cardText(e.text);
        std::string t = e.text;
        if (card) {
          size_t colon = t.find(':');
          // A card heading without a colon keeps its whole trimmed text as the title.
          t = text::trim(colon == std::string::npos ? std::string_view(t) : std::string_view(t).substr(colon + 1));
          while (!t.empty() && (t.front() == '"' || t.back() == '"')) t.erase(t.front() == '"' ? 0 : t.size() - 1, 1);
        }
        beats.push_back({card ? Beat::Title : Beat::Angle, t, {}, {}});
        open = nullptr;
        break;
      }
      case Kind::Cue: {
        // A new exchange opens only when the last beat is not one already, so a run of cues forms
        // one exchange.
        if (beats.empty() || beats.back().type != Beat::Exchange) beats.push_back({Beat::Exchange, "", {}, {}});
        Line l;
        // The first name is the speaker and the rest go to together, so a cue naming A and B gives
        // speaker A and together {B}.
        std::vector<std::string> names = cueSpeakers(e.name);
        l.speaker = displayName(names.front());
        for (size_t k = 1; k < names.size(); ++k) l.together.push_back(displayName(names[k]));
        l.extension = e.extension;
        l.dual = e.dual;
        beats.back().lines.push_back(l);
        open = &beats.back().lines.back();
        break;
      }
      case Kind::Parenthetical:
        // The first and last characters, the brackets, are cut off and the rest is trimmed.
        // Several parentheticals under one cue are joined with spaces.
        if (open)
          open->paren +=
              (open->paren.empty() ? "" : " ") + std::string(text::trim(e.text.substr(1, e.text.size() - 2)));
        break;
      case Kind::Dialogue:
        // Several dialogue elements under one cue become one text, joined with spaces.
        if (open) open->text += (open->text.empty() ? "" : " ") + e.text;
        break;
      case Kind::Transition:
        // A transition attaches to the last beat, whatever its type. One before any beat is
        // dropped, and a later one replaces an earlier one.
        if (!beats.empty()) beats.back().transition = e.text;
        open = nullptr;
        break;
      // A page break leaves `open` as it is, so a speech split across pages goes on in the same
      // Line.
      case Kind::PageBreak: break;
    }
  }
  return beats;
}

// Returns at the first stem that text::containsLower finds in low. The lists hold word beginnings
// such as "scrambl", so several forms of one word match.
bool hasStem(std::string_view low, std::initializer_list<std::string_view> stems) {
  for (auto s : stems)
    if (text::containsLower(low, s)) return true;
  return false;
}

// Whole-word search of `phrase` in `s` (both as written).
bool hasPhrase(std::string_view s, std::string_view phrase) {
  // The match is case-sensitive, which is why callers pass capital terms with the text as written
  // and lower-case terms with `low`. After a rejected occurrence the search resumes at its end.
  size_t p = 0;
  while ((p = s.find(phrase, p)) != std::string_view::npos) {
    // Neither the byte before nor the byte after may be an ASCII letter or digit, or a byte with
    // the high bit set (part of a multi-byte UTF-8 character). So "POV" is not found in "POVERTY",
    // and Cyrillic terms are not found inside longer Cyrillic words.
    bool startOk = p == 0 || !(std::isalnum(static_cast<unsigned char>(s[p - 1])) ||
                               (static_cast<unsigned char>(s[p - 1]) & 0x80));
    size_t e = p + phrase.size();
    // An apostrophe after the match also rejects it, so "WE" is not found in "WE'LL".
    bool endOk = e >= s.size() || !(std::isalnum(static_cast<unsigned char>(s[e])) ||
                                    (static_cast<unsigned char>(s[e]) & 0x80) || s[e] == '\'');
    if (startOk && endOk) return true;
    p = e;
  }
  return false;
}

// The writer's camera direction in a paragraph or a heading: capitals for the
// screenplay terms ("ANGLE ON", "INSERT", "POV"), any case for prose ("camera moves to").
struct Direction {
  std::optional<ShotSize> size;
  std::optional<Angle> angle;
  std::optional<Movement> move;
  // True when the text gave at least one of the three.
  bool any() const { return size || angle || move; }
};
// Size terms are tried as families in a fixed priority: extreme close, insert, close, point of
// view, wide, then ANGLE ON as medium. The first family that matches wins. Angle and movement
// checks instead run one after another and overwrite each other, so the last match in code order
// wins. For example, "HIGH ANGLE ... LOOKING UP" ends Low, and FREEZE FRAME replaces any move
// found before it.
Direction cameraDirection(std::string_view t) {
  Direction d;
  std::string low = text::lower(t);
  for (auto p : {"EXTREME CLOSE", "ECU", "ДЕТАЛЬ"})
    if (hasPhrase(t, p)) d.size = ShotSize::ExtremeCloseUp;
  if (!d.size)
    for (auto p : {"INSERT", "ВСТАВКА"})
      if (hasPhrase(t, p)) d.size = ShotSize::Insert;
  if (!d.size)
    for (auto p : {"TIGHT ON", "CLOSE ON", "CLOSER ON", "VERY CLOSE", "CLOSE UP", "CLOSE-UP", "CLOSEUP", "КРУПНО",
                   "КРУПНЫЙ ПЛАН"})
      if (hasPhrase(t, p)) d.size = ShotSize::CloseUp;
  if (!d.size)
    for (auto p : {"POV", "P.O.V", "ГЛАЗАМИ", "СУБЪЕКТИВ"})
      if (hasPhrase(t, p)) d.size = ShotSize::PointOfView;
  if (!d.size)
    for (auto p : {"WIDE ON", "WIDE SHOT", "ОБЩИЙ ПЛАН"})
      if (hasPhrase(t, p)) d.size = ShotSize::Wide;
  if (!d.size && hasPhrase(t, "ANGLE ON")) d.size = ShotSize::Medium;
  for (auto p : {"AERIAL", "OVERHEAD", "BIRD'S EYE", "СВЕРХУ"})
    if (hasPhrase(t, p)) d.angle = Angle::BirdsEye;
  if (hasPhrase(t, "LOW ANGLE") || hasPhrase(t, "НИЖНИЙ РАКУРС")) d.angle = Angle::Low;
  if (hasPhrase(t, "HIGH ANGLE") || hasPhrase(t, "ВЕРХНИЙ РАКУРС")) d.angle = Angle::High;
  if (hasPhrase(t, "DUTCH ANGLE")) d.angle = Angle::Dutch;
  if (hasPhrase(t, "LOOK DOWN") || hasPhrase(t, "LOOKING DOWN")) d.angle = Angle::High;
  if (hasPhrase(t, "LOOK UP") || hasPhrase(t, "LOOKING UP")) d.angle = Angle::Low;
  for (auto p : {"MOVE THROUGH", "MOVING THROUGH", "MOVE WITH", "TRACK WITH", "TRACKING", "FOLLOW HIM", "FOLLOW HER",
                 "FOLLOW THEM", "WE FOLLOW", "WE MOVE"})
    if (hasPhrase(t, p)) d.move = Movement::Tracking;
  for (auto p : {"PUSH IN", "PUSHING IN", "RUSH IN", "ZOOM IN", "DOLLY IN", "НАЕЗД"})
    if (hasPhrase(t, p)) d.move = Movement::PushIn;
  // A push-in in prose counts only when "we" or "camera" also stands as a word somewhere in the
  // text. "She pushes in through the door" sets no move.
  for (auto p : {"push in", "pushes in", "pushing in", "move in on", "moves in on", "zooms in", "rush in"})
    if (hasPhrase(low, p) && (hasPhrase(low, "we") || hasPhrase(low, "camera"))) d.move = Movement::PushIn;
  for (auto p : {"PULL BACK", "PULL OUT", "PULLS BACK", "ОТЪЕЗД"})
    if (hasPhrase(t, p)) d.move = Movement::PullBack;
  if (hasPhrase(low, "camera pulls back") || hasPhrase(low, "we pull back")) d.move = Movement::PullBack;
  for (auto p : {"camera moves", "camera tracks", "camera follows", "camera glides", "camera drifts", "tracking shot",
                 "камера следует", "камера движется", "камера идёт", "камера едет"})
    if (hasPhrase(low, p)) d.move = Movement::Tracking;
  for (auto p : {"camera pans", "pan to", "pans to", "камера панорамирует"})
    if (hasPhrase(low, p)) d.move = Movement::Pan;
  for (auto p : {"FREEZE FRAME", "FREEZE-FRAME", "СТОП-КАДР"})
    if (hasPhrase(t, p)) d.move = Movement::FreezeFrame;
  return d;
}

// Nothing but a direction: "FREEZE FRAME.", "PUSH IN", "ANGLE ON:".
bool onlyDirection(std::string_view t) {
  // Every word must be free of lower-case letters and be one of these terms. "PUSH IN" passes,
  // while "ANGLE ON THOMAS" fails on THOMAS. A text with no words at all returns true.
  for (const auto& w : text::words(t))
    if (text::hasLower(w) ||
        !(w == "FREEZE" || w == "FRAME" || w == "PUSH" || w == "IN" || w == "PULL" || w == "BACK" || w == "OUT" ||
          w == "ANGLE" || w == "ON" || w == "TIGHT" || w == "CLOSE" || w == "WIDE" || w == "POV" || w == "INSERT" ||
          w == "ZOOM" || w == "SLOW" || w == "НАЕЗД" || w == "ОТЪЕЗД" || w == "КРУПНО" || w == "СТОП-КАДР"))
      return false;
  return true;
}

// "FADE IN:", "CUT TO:" left in the action: an edit, not a picture.
bool transitionText(std::string_view t) {
  // A flattened text with any lower-case letter is never a transition, so "Cut to the chase." in
  // prose stays a picture. "SMASH CUT TO:" matches by its ending.
  std::string f = text::flatten(t);
  if (f.empty() || text::hasLower(f)) return false;
  return text::startsWith(f, "FADE ") || text::endsWith(f, " TO:") || text::endsWith(f, " TO") || f == "FADE IN" ||
         text::startsWith(f, "DISSOLVE") || f == "THE END" || f == "THE END." || text::startsWith(f, "ЗТМ") ||
         text::startsWith(f, "ЗАТЕМНЕНИЕ") || text::startsWith(f, "ИЗ ЗАТЕМНЕНИЯ");
}

// Things a close insert can show; a word in capitals alone is no reason for an insert.
bool propIn(std::string_view low) {
  // English entries must equal a word exactly. Cyrillic entries are stems matching a word that
  // starts with them and is at most two characters longer by text::length, so a five-character
  // stem matches words of five to seven characters.
  static const std::initializer_list<std::string_view> props = {
      "phone",   "cellphone", "letter",    "note",    "photo",    "photograph", "picture",  "gun",       "pistol",
      "rifle",   "revolver",  "knife",     "key",     "keys",     "watch",      "clock",    "bottle",    "beer",
      "beers",   "glass",     "cup",       "mug",     "book",     "card",       "envelope", "ring",      "money",
      "cash",    "screen",    "monitor",   "map",     "file",     "folder",     "paper",    "papers",    "newspaper",
      "scope",   "badge",     "ticket",    "box",     "bag",      "briefcase",  "sign",     "button",    "switch",
      "printer", "page",      "pages",     "photo",   "computer", "laptop",     "wallet",   "pen",       "candle",
      "lamp",    "document",  "documents", "телефон", "письмо",   "записк",     "фото",     "фотографи", "пистолет",
      "ружь",    "нож",       "ключ",      "ключи",   "часы",     "бутылк",     "стакан",   "чашк",      "книг",
      "конверт", "кольцо",    "деньги",    "экран",   "карт",     "газет",      "журнал",   "сумк",      "самовар",
      "ведр",    "звонок",    "лампа",     "свеча"};
  for (const auto& w : text::words(low))
    for (auto p : props)
      if (w == p || (text::isCyrillic(p) && text::startsWith(w, p) && text::length(w) <= text::length(p) + 2))
        return true;
  return false;
}

// Sounds written in capitals ("BANG", "the phone RINGS") go to the sound notes.
std::vector<std::string> soundWords(std::string_view action) {
  // A word counts when it has no lower-case letter, has at least one letter, and passes soundWord
  // in lower case. A repeated word is kept once, in order of first appearance.
  std::vector<std::string> out;
  for (const auto& w : text::words(action))
    if (!text::hasLower(w) && text::hasLetter(w) && soundWord(text::lower(w)) &&
        std::find(out.begin(), out.end(), w) == out.end())
      out.push_back(w);
  return out;
}

// Scene-wide values computed once at the top of storyboard and read by push and compositionFor.
struct Ctx {
  bool ru;
  const Heading* heading;
  std::vector<std::string> cast;
  std::string place, lighting, mood;
};

// The framing prose depends on the size alone, with two exceptions: wide sizes, which change with
// whether anyone is visible, and over-the-shoulder, which names the shoulder. Every size not
// tested here, Medium included, gets the waist-up framing.
std::string compositionFor(const Ctx& c, ShotSize size, const std::vector<std::string>& who) {
  bool ru = c.ru;
  if (size == ShotSize::ExtremeWide || size == ShotSize::Wide)
    return who.empty()
               ? (ru ? "глубокое пространство, горизонт по правилу третей" : "deep space, horizon on the lower third")
               : (ru ? "фигуры небольшие в кадре, правило третей, глубокое пространство"
                     : "figures small in frame, rule of thirds, deep space");
  if (size == ShotSize::TwoShot)
    return ru ? "оба персонажа в кадре, баланс пятьдесят на пятьдесят"
              : "both characters framed together, balanced 50/50";
  if (size == ShotSize::OverTheShoulder) {
    // push is given {speaker, listener} for this size, so who[1] is the listener. With one name or
    // none, a generic word is used.
    std::string listener = who.size() > 1 ? who[1] : (ru ? "собеседника" : "the listener");
    return ru ? "через плечо: " + listener + " на переднем плане, говорящий на линии трети"
              : "over " + listener + "'s shoulder, speaker on the third line";
  }
  if (size == ShotSize::CloseUp || size == ShotSize::MediumCloseUp)
    return ru ? "лицо заполняет кадр, глаза на верхней трети" : "face fills the frame, eyes on the upper third";
  if (size == ShotSize::Insert)
    return ru ? "предмет в центре, малая глубина резкости" : "object centred, shallow depth of field";
  if (size == ShotSize::MediumWide)
    return ru ? "группа в кадре во весь рост, пространство вокруг" : "group framed full-length with room around them";
  return ru ? "персонаж по пояс, взгляд с запасом пространства" : "waist-up framing with looking room";
}

}  // namespace

// known lets a caller share one cast across the whole screenplay. Without it, a cast is built from
// this scene alone, and `own` keeps that cast alive for the reference below. row carries the
// breakdown's values (time of day, mood, start, duration), which take precedence over what the
// scene text yields.
std::vector<Shot> storyboard(const ParsedScene& scene, const Scene& row, bool ru, const Cast* known) {
  Ctx c;
  c.ru = ru;
  c.heading = &scene.heading;
  Cast own;
  if (!known) own = buildCast({&scene});
  const Cast& cast = known ? *known : own;
  Presence pres;
  pres.cast = &cast;
  std::string sceneLow;
  // Every element's lower-cased text, one per line, feeds the scene-wide lighting and mood
  // guesses.
  for (const auto& e : scene.elements) sceneLow += text::lower(e.text) + "\n";
  // a heading without its own time takes the one the breakdown carried forward
  Heading heading = scene.heading;
  // The breakdown's time is used only when the heading has no time or a continuity time, and the
  // breakdown's own time, upper-cased, is not a continuity time. For example, an empty heading
  // time and a row time of "night" give "NIGHT".
  if ((heading.time_of_day.empty() || isContinuityTime(heading.time_of_day)) && !row.time_of_day.empty() &&
      !isContinuityTime(text::upper(row.time_of_day)))
    heading.time_of_day = text::upper(row.time_of_day);
  c.place = heading.location.empty() ? (ru ? "место действия" : "the scene's location") : placeLabel(heading, ru);
  c.lighting = lightingFor(heading, sceneLow, ru);
  // A breakdown mood is used as given. Otherwise sceneMood guesses one from the whole scene and
  // label renders it in the chosen language.
  c.mood = row.mood.empty() ? label(sceneMood(sceneLow), ru) : row.mood;

  std::vector<Shot> shots;
  // shots, sizes and weights are parallel: index k of each describes the same shot, and every
  // push, merge and erase touches all three. sizes keeps the enum, since shot_size holds only its
  // label. weights set each shot's share of the scene's time.
  std::vector<ShotSize> sizes;  // what each shot's size label names
  std::vector<double> weights;
  // a secondary heading's direction and place, for the next shot
  Direction pending;
  // Set by a secondary heading and consumed by the next push, which clears both. So a heading
  // shapes exactly one shot.
  std::string pendingPlace;
  auto push = [&](ShotSize size, Angle angle, Movement move, std::vector<std::string> who, std::string action,
                  std::string dialogue, std::string emotion, std::string audio, double weight) {
    // Pending direction overrides whatever the caller chose.
    if (pending.size) size = *pending.size;
    if (pending.angle) angle = *pending.angle;
    if (pending.move) move = *pending.move;
    pending = {};
    // an over-the-shoulder framing is its own angle: the angle field says the height
    if (angle == Angle::OverTheShoulder) angle = Angle::EyeLevel;
    Shot s;
    s.shot_size = label(size, ru);
    s.camera_angle = label(angle, ru);
    s.camera_movement = label(move, ru);
    s.composition = compositionFor(c, size, who);
    s.characters_visible = who;
    // A pending place leads the action, for example "Under the bleachers: Thomas waits."
    if (!pendingPlace.empty()) action = pendingPlace + ": " + action;
    pendingPlace.clear();
    // The action is cut to 900 by text::clip. An empty emotion falls back to the scene mood.
    s.action = text::clip(action, 900);
    s.location = c.place;
    s.lighting = c.lighting;
    s.emotion = emotion.empty() ? c.mood : emotion;
    s.dialogue = dialogue;
    s.audio_notes = audio;
    shots.push_back(std::move(s));
    sizes.push_back(size);
    weights.push_back(weight);
  };
  // One person gives Medium, two a TwoShot, three or more MediumWide, and nobody a Wide.
  auto sizeFor = [](size_t people) {
    return people == 0   ? ShotSize::Wide
           : people == 1 ? ShotSize::Medium
           : people == 2 ? ShotSize::TwoShot
                         : ShotSize::MediumWide;
  };
  // a writer's direction overrides the last shot's choices
  auto apply = [&](const Direction& d) {
    // Changes only the last shot, so every caller must push one first. Updating sizes.back() lets
    // the merge step see the writer's size, which matters for keeping an insert.
    Shot& s = shots.back();
    if (d.size) {
      sizes.back() = *d.size;
      s.shot_size = label(*d.size, ru);
      s.composition = compositionFor(c, *d.size, s.characters_visible);
    }
    if (d.angle && *d.angle != Angle::OverTheShoulder) s.camera_angle = label(*d.angle, ru);
    if (d.move) s.camera_movement = label(*d.move, ru);
  };

  std::vector<Beat> beats = beatsOf(scene);
  // Only an int_ext of exactly "EXT" gets the high extreme-wide opening; any other value opens
  // wide at eye level.
  bool ext = scene.heading.int_ext == "EXT";
  // A direction written in the heading itself reshapes the establishing shot.
  Direction headingDir = cameraDirection(scene.heading.text);
  // 1. Establishing shot: the place as the first sentences describe it, before anyone acts.
  std::vector<std::string> carry;  // the rest of the first paragraph, told in the shots after
  size_t firstBeat = 0;
  bool placeHeading = !scene.heading.int_ext.empty() || !scene.heading.location.empty();
  if (!beats.empty() && beats[0].type == Beat::Action) {
    auto sents = text::sentences(beats[0].text);
    std::vector<std::string> est;
    std::vector<size_t> who;
    size_t k = 0;
    bool people = false;
    // The opening takes at most two sentences, or three once one of them names people. It stops at
    // a sentence with people that follows place sentences, or at a second sentence with people.
    // For "A dusty kitchen. Dawn light. MARA enters." the first two sentences form the shot and
    // "MARA enters." is carried.
    for (; k < sents.size() && est.size() < (people ? 3u : 2u); ++k) {
      // Resolving on a copy keeps pres unchanged by a sentence that is turned away. That sentence
      // is resolved again when actionShots tells it.
      Presence probe = pres;
      auto w = probe.resolve(sents[k]);
      // a sentence about people after the place, or a second one about them, opens the next shot
      if (!w.empty() && (!est.empty() || people)) break;
      pres = probe;
      est.push_back(sents[k]);
      for (size_t i : w)
        if (std::find(who.begin(), who.end(), i) == who.end()) who.push_back(i);
      if (!w.empty()) people = true;
    }
    carry.assign(sents.begin() + k, sents.end());
    // The first beat counts as told even when all of its sentences went into the opening; the rest
    // go on in carry.
    firstBeat = 1;
    // Weight is 2.0 plus the opening text's length over 25, so 50 characters give 4.0.
    push(ext ? ShotSize::ExtremeWide : ShotSize::Wide, ext ? Angle::High : Angle::EyeLevel, Movement::SlowPushIn,
         pres.names(who), text::join(est, " "), "", "", ru ? "атмосфера места" : "location ambience",
         2.0 + text::length(text::join(est, " ")) / 25.0);
    if (headingDir.any()) apply(headingDir);
  } else if (placeHeading && !scene.heading.int_ext.empty()) {
    push(ext ? ShotSize::ExtremeWide : ShotSize::Wide, ext ? Angle::High : Angle::EyeLevel, Movement::SlowPushIn, {},
         (ru ? "Общий вид: " : "Establishing view of ") + c.place, "", "", ru ? "атмосфера места" : "location ambience",
         2.5);
    if (headingDir.any()) apply(headingDir);
  }

  // An action paragraph told in shots of up to two sentences, each with the people it names or points at.
  auto actionShots = [&](const std::vector<std::string>& sents, const std::string& whole) {
    // The direction comes from the whole paragraph, but only its first chunk receives it. A
    // transition left in the action makes no shot, and a paragraph of nothing but direction only
    // amends the shot before it.
    Direction dir = cameraDirection(whole);
    if (transitionText(whole)) return;
    if (onlyDirection(whole)) {
      if (!shots.empty()) apply(dir);
      return;
    }
    Mood mood = sceneMood(whole);
    bool tense = mood == Mood::Tense || mood == Mood::Angry;
    // A sentence joins the previous chunk while that chunk is under 160 characters and the
    // sentence brings nobody new. Because the check comes before the join, a chunk can end past
    // 160. "Tom runs. The door bangs. Ann appears." gives "Tom runs. The door bangs." and "Ann
    // appears.".
    std::vector<std::pair<std::string, std::vector<size_t>>> chunks;
    for (const auto& sen : sents) {
      auto w = pres.resolve(sen);
      bool join = !chunks.empty() && text::length(chunks.back().first) < 160 &&
                  (w.empty() || std::all_of(w.begin(), w.end(), [&](size_t i) {
                     return std::find(chunks.back().second.begin(), chunks.back().second.end(), i) !=
                            chunks.back().second.end();
                   }));
      if (join) {
        chunks.back().first += " " + sen;
      } else {
        chunks.push_back({sen, w});
        // The new chunk already holds its people, so the merge of names below is skipped.
        continue;
      }
      for (size_t i : w)
        if (std::find(chunks.back().second.begin(), chunks.back().second.end(), i) == chunks.back().second.end())
          chunks.back().second.push_back(i);
    }
    for (size_t n = 0; n < chunks.size(); ++n) {
      const auto& [txt, who] = chunks[n];
      std::string low = text::lower(txt);
      // The paragraph's mood sets the angle: low for tense or angry, high for melancholic, eye
      // level otherwise.
      Angle angle = tense ? Angle::Low : mood == Mood::Melancholic ? Angle::High : Angle::EyeLevel;
      Movement move = Movement::Static;
      // Movement stems are tested in order. Motion stems track. Violent stems override with
      // handheld. Otherwise a still last chunk with people in a tense paragraph pushes in, driving
      // stems track, and looking or turning stems pan a still shot.
      if (hasStem(low, {"walk", "run", "enter", "drive", "speed", "approach", "cross", "climb", "dash", "barrel",
                        "shambles", "идёт", "идет", "входит", "бежит", "едет", "подходит", "появляется", "выходит"}))
        move = Movement::Tracking;
      if (hasStem(low, {"slam",    "smack",   "burst", "fight", "scream", "flies", "chase", "flee", "sprint", "race",
                        "scrambl", "struggl", "punch", "grab",  "yank",   "удар",  "крич",  "драк", "гонит",  "убега"}))
        move = Movement::Handheld;
      else if (move == Movement::Static && tense && !who.empty() && n + 1 == chunks.size())
        move = Movement::SlowPushIn;  // tension gathers on the people
      else if (hasStem(low, {"drive", "pulls away", "car ", "едет"}))
        move = Movement::Tracking;
      else if (move == Movement::Static &&
               hasStem(low, {"look", "turn", "stare", "glance", "смотрит", "оборач", "глядит"}))
        move = Movement::Pan;
      ShotSize size = sizeFor(who.size());
      // An insert needs three things: nobody named, a prop word, and at most two sentences.
      if (who.empty() && propIn(low) && text::sentences(txt).size() <= 2) size = ShotSize::Insert;
      auto loud = soundWords(txt);
      std::string audio = loud.empty() ? "" : (ru ? "звук: " : "sound: ") + text::lower(text::join(loud, ", "));
      // Weight is 2.0 plus the chunk's length over 20, so 80 characters give 6.0.
      push(size, angle, move, pres.names(who), txt, "", label(mood, ru), audio, 2.0 + text::length(txt) / 20.0);
      // An insert direction on a chunk with people becomes a close-up. A close-up direction on a
      // chunk with nobody becomes an insert.
      if (n == 0 && dir.any()) {
        if (dir.size == ShotSize::Insert && !who.empty()) dir.size = ShotSize::CloseUp;
        if (dir.size == ShotSize::CloseUp && who.empty()) dir.size = ShotSize::Insert;  // tight on a thing
        apply(dir);
      }
    }
  };
  // Sentences left over from the opening paragraph are told here, before the loop, because the
  // loop starts after beat 0.
  if (!carry.empty()) actionShots(carry, text::join(carry, " "));

  for (size_t b = firstBeat; b < beats.size(); ++b) {
    const Beat& beat = beats[b];
    if (beat.type == Beat::Title) {
      // A card is a static eye-level insert with a fixed weight of 3.0.
      push(ShotSize::Insert, Angle::EyeLevel, Movement::Static, {}, (ru ? "Титр: " : "Title card: ") + beat.text, "",
           "", "", 3.0);
    } else if (beat.type == Beat::Action) {
      actionShots(text::sentences(beat.text), beat.text);
    } else if (beat.type == Beat::Angle) {
      // "ANGLE ON THOMAS", "UNDER THE BLEACHERS", "BACK TO SCENE": how and where the next shot looks
      Direction d = cameraDirection(beat.text);
      // "FREEZE FRAME.", "PULL BACK" alone change the shot before them
      if (onlyDirection(beat.text) && !shots.empty()) {
        apply(d);
        continue;
      }
      if (d.any()) pending = d;
      // The result is ignored. The call is made for its effect on pres, which the probe copy above
      // shows resolve can change.
      pres.resolve(beat.text);
      SpanKind k = classifySpan(beat.text);
      std::string u = text::upper(beat.text);
      // Two kinds of heading become a place prefix for the next shot. One is a place-like span.
      // The other is a direction span with no camera term that is not a return ("BACK TO"), a time
      // jump ("LATER") or an "END " line. The prefix is in sentence case, so "UNDER THE BLEACHERS"
      // gives "Under the bleachers".
      if (k == SpanKind::Place || (k == SpanKind::Direction && !d.any() && u.find("BACK TO") == std::string::npos &&
                                   u.find("LATER") == std::string::npos && u.find("END ") == std::string::npos))
        pendingPlace = text::upperFirst(text::lower(beat.text));
      // A return to the scene reopens wide. A point of view, checked afterwards, takes precedence
      // over it.
      if (u.find("BACK TO") != std::string::npos) pending.size = ShotSize::Wide;
      if (hasPhrase(u, "POV") || hasPhrase(u, "P.O.V")) pending.size = ShotSize::PointOfView;
    } else {
      // Dialogue exchange: the speaker with whoever is on stage to set the geography,
      // then singles that follow the speaker, with a reaction on strong lines.
      // Voices from off screen are laid over the picture before them.
      auto isOffscreen = [&](const Line& l) {
        // A line is heard but not seen when the upper-cased extension contains any of these
        // markers (voice-over, off-screen, phone, radio, television, filtered), or when the
        // speaker's cast entry has kind "device".
        std::string u = text::upper(l.extension);
        size_t i = cast.find(l.speaker);
        return u.find("V.O") != std::string::npos || u.find("O.S") != std::string::npos ||
               u.find("З.К") != std::string::npos || u.find("ЗК") != std::string::npos ||
               u.find("O.C") != std::string::npos || u.find("VO") != std::string::npos ||
               u.find("ЗА КАДРОМ") != std::string::npos || u.find("PRE-LAP") != std::string::npos ||
               u.find("FILTERED") != std::string::npos || u.find("PHONE") != std::string::npos ||
               u.find("ON TV") != std::string::npos || u.find("RADIO") != std::string::npos ||
               (i != Cast::npos && cast.members[i].kind == "device");
      };
      // Speakers in order of their first on-screen line. The front one is the speaker the tense
      // angle favours.
      std::vector<size_t> speakers;  // the people seen speaking
      for (const auto& l : beat.lines) {
        if (isOffscreen(l)) continue;
        size_t i = cast.find(l.speaker);
        if (i != Cast::npos && std::find(speakers.begin(), speakers.end(), i) == speakers.end()) speakers.push_back(i);
      }
      auto nameOf = [&](size_t i) { return cast.members[i].name; };
      // lastOther is the previous on-screen speaker with a cast entry, reused as the listener so
      // that singles cut back and forth. reactions caps listener close-ups at two per exchange.
      // opened tells whether the exchange has shown its first shot.
      size_t lastOther = Cast::npos;
      int reactions = 0;
      bool opened = false;
      for (size_t k = 0; k < beat.lines.size(); ++k) {
        const Line& l = beat.lines[k];
        size_t sp = cast.find(l.speaker);
        std::string name = sp == Cast::npos ? l.speaker : nameOf(sp);
        std::string line = name + (l.extension.empty() ? "" : " " + l.extension) + ": " + l.text;
        // the line's own words set the emotion; a parenthetical is how it is said
        std::string emotion = label(sceneMood(l.text), ru);
        bool offscreen = isOffscreen(l);
        // Weight is 1.5 plus the line's length over 14, so a 42-character line weighs 4.5.
        double w = 1.5 + text::length(l.text) / 14.0;
        // An off-screen line makes no shot. If no shot exists yet, a plain view of the place with
        // those on stage is pushed so the voice has a picture. The line is appended to the last
        // shot's audio notes and its weight added there, so that shot runs longer.
        if (offscreen) {
          // heard over the picture, never lip-synced: the line goes to the sound, not the dialogue
          if (shots.empty())
            push(ext ? ShotSize::Wide : ShotSize::MediumWide, Angle::EyeLevel, Movement::Static,
                 pres.names(pres.onStage), c.place, "", "", "", 2.0);
          Shot& prev = shots.back();
          std::string note =
              (ru ? "голос за кадром, без синхрона: " : "voice over the picture, not lip-synced: ") + line;
          prev.audio_notes += (prev.audio_notes.empty() ? "" : "; ") + note;
          weights.back() += w;
          continue;
        }
        // Marks the speaker present for the exchange's later lines and for the shots after it.
        if (sp != Cast::npos) pres.note(sp);
        // the people on stage who are not speaking this line
        std::vector<size_t> others;
        // Only members with an empty kind are listed, so a device never becomes a listener or
        // appears in a master.
        for (size_t i : pres.onStage)
          if (i != sp && cast.members[i].kind.empty()) others.push_back(i);
        // The previous speaker is the listener unless they are speaking now. Otherwise it is the
        // first other seen speaker, and failing that the last silent person on stage. In an
        // exchange A, B, A, A's first line already has B as listener, B's line takes A, and A's
        // second line takes B.
        size_t listener = Cast::npos;
        if (lastOther != Cast::npos && lastOther != sp)
          listener = lastOther;
        else
          for (size_t i : speakers)
            if (i != sp) {
              listener = i;
              break;
            }
        if (listener == Cast::npos && !others.empty()) listener = others.back();
        std::string act = listener == Cast::npos ? name + (ru ? " говорит" : " speaks")
                                                 : name + (ru ? " говорит, " + nameOf(listener) + " слушает"
                                                              : " speaks to " + nameOf(listener));
        if (!l.paren.empty()) act += " (" + l.paren + ")";
        std::string audio = (ru ? "синхронный диалог: " : "sync dialogue: ") + name;
        // a tense exchange pushes in on its later lines, and the first speaker holds the higher ground
        const bool tenseScene = c.mood == label(Mood::Tense, ru) || c.mood == label(Mood::Angry, ru);
        // a question or a cry draws the camera in; a sad scene looks down on its people
        const bool pointed = !l.text.empty() && (l.text.back() == '!' || l.text.back() == '?');
        // tenseScene compares c.mood with the labels, so a breakdown mood must equal the tense or
        // angry label exactly to count. Later lines of a tense scene, and any line ending in ! or
        // ?, push in slowly.
        Movement single = (tenseScene && k > 0) || pointed ? Movement::SlowPushIn : Movement::Static;
        // A melancholic scene looks down on everyone. In a tense scene the first seen speaker is
        // shot from below and the rest from above. Otherwise the camera stays at eye level.
        Angle power = c.mood == label(Mood::Melancholic, ru) ? Angle::High
                      : !tenseScene || speakers.empty()      ? Angle::EyeLevel
                      : sp == speakers.front()               ? Angle::Low
                                                             : Angle::High;
        // A joint cue is one shot of everyone named: a two-shot for a pair, medium wide for more.
        // A parenthetical of just "together" is left out of the action. The continue skips the
        // lastOther update and any reaction.
        if (!l.together.empty()) {
          // "A AND B": said together, both in frame
          std::vector<std::string> who{name};
          for (const auto& t : l.together) {
            size_t ti = cast.find(t);
            who.push_back(ti == Cast::npos ? t : nameOf(ti));
            if (ti != Cast::npos) pres.note(ti);
          }
          push(who.size() == 2 ? ShotSize::TwoShot : ShotSize::MediumWide, Angle::EyeLevel, Movement::Static, who,
               text::join(who, ru ? " и " : " and ") + (ru ? " говорят вместе" : " speak together") +
                   (l.paren.empty() || text::lower(l.paren) == "together" ? "" : " (" + l.paren + ")"),
               text::join(who, ", ") + ": " + l.text, emotion, audio, w);
          opened = true;
          continue;
        }
        // When the next cue is marked dual, both lines go into one two-shot carrying both lines
        // and their combined weight, and k skips the second cue.
        bool nextDual = k + 1 < beat.lines.size() && beat.lines[k + 1].dual;
        if (nextDual) {
          const Line& m = beat.lines[k + 1];
          size_t mi = cast.find(m.speaker);
          std::string mname = mi == Cast::npos ? m.speaker : nameOf(mi);
          if (mi != Cast::npos) pres.note(mi);
          push(ShotSize::TwoShot, Angle::EyeLevel, Movement::Static, {name, mname},
               name + (ru ? " и " : " and ") + mname + (ru ? " говорят одновременно" : " speak at once"),
               line + "\n" + mname + ": " + m.text, emotion, audio, w + text::length(m.text) / 14.0);
          ++k;
          opened = true;
          continue;
        }
        // The exchange's first line with silent people on stage opens on a master of the speaker
        // plus up to three of them. Later lines go over the listener's shoulder. With no listener,
        // a single is used: a close-up when a parenthetical says how the line is said, a medium
        // close-up otherwise.
        if (!opened && !others.empty()) {
          std::vector<std::string> who{name};
          for (size_t i = 0; i < others.size() && who.size() < 4; ++i) who.push_back(nameOf(others[i]));
          push(who.size() == 2 ? ShotSize::TwoShot : ShotSize::MediumWide, Angle::EyeLevel, Movement::Static, who, act,
               line, emotion, audio, w);
        } else if (listener != Cast::npos) {
          push(ShotSize::OverTheShoulder, power, single, {name, nameOf(listener)}, act, line, emotion, audio, w);
        } else {
          push(l.paren.empty() ? ShotSize::MediumCloseUp : ShotSize::CloseUp, power, single, {name}, act, line, emotion,
               audio, w);
        }
        opened = true;
        if (sp != Cast::npos) lastOther = sp;
        // A strong line ends in ! or ? and is at least 8 characters long. It earns a listener
        // close-up if another line follows and fewer than two reactions were shown. The reaction's
        // emotion comes from the next line's text.
        bool strong = !l.text.empty() && (l.text.back() == '!' || l.text.back() == '?') && text::length(l.text) >= 8;
        if (strong && listener != Cast::npos && reactions < 2 && k + 1 < beat.lines.size()) {
          std::string li = nameOf(listener);
          push(ShotSize::CloseUp, Angle::EyeLevel, Movement::Static, {li},
               li + (ru ? " реагирует на слова: " + name : " reacts to " + name + "'s words"), "",
               label(sceneMood(beat.lines[k + 1].text), ru), "", 1.5);
          ++reactions;
        }
      }
    }
    // A transition becomes the continuity note of the last shot so far, which the merge below
    // avoids splitting.
    if (!beat.transition.empty() && !shots.empty())
      shots.back().continuity_notes = (ru ? "переход: " : "transition: ") + beat.transition;
  }
  // A scene that yielded nothing still gets one wide of the place, so timing has a shot to fill.
  if (shots.empty()) push(ShotSize::Wide, Angle::EyeLevel, Movement::Static, {}, c.place, "", "", "", 3.0);

  // A long scene is told in fewer, longer shots: the lightest neighbours merge, nothing is dropped.
  const size_t kMaxShots = 60;
  // Each round merges the adjacent pair with the smallest summed weight; on a tie the earliest
  // pair wins. A pair whose first shot carries a transition note is weighted by an extra 1e6, so a
  // cut stays at the end of a shot. Only transitions set continuity notes at this point.
  while (shots.size() > kMaxShots) {
    size_t best = 0;
    double bestW = 1e18;
    for (size_t k = 0; k + 1 < shots.size(); ++k) {
      double w2 = weights[k] + weights[k + 1] + (shots[k].continuity_notes.empty() ? 0 : 1e6);
      if (w2 < bestW) {
        bestW = w2;
        best = k;
      }
    }
    Shot& a = shots[best];
    Shot& z = shots[best + 1];
    for (const auto& n : z.characters_visible)
      if (std::find(a.characters_visible.begin(), a.characters_visible.end(), n) == a.characters_visible.end())
        a.characters_visible.push_back(n);
    // The first action is closed with sentenceEnd before the second is added. Dialogue joins on a
    // new line. Audio is appended unless it is identical. z's transition moves to a, since the
    // merged shot now ends where z did.
    a.action = text::sentenceEnd(a.action) + " " + z.action;
    if (!z.dialogue.empty()) a.dialogue += (a.dialogue.empty() ? "" : "\n") + z.dialogue;
    if (!z.audio_notes.empty() && z.audio_notes != a.audio_notes)
      a.audio_notes += (a.audio_notes.empty() ? "" : "; ") + z.audio_notes;
    if (!z.continuity_notes.empty()) a.continuity_notes = z.continuity_notes;
    // The merged shot is reframed from its combined people at eye level. An insert with nobody in
    // it keeps its insert framing. The movement stays a's.
    if (sizes[best] != ShotSize::Insert || !a.characters_visible.empty()) {
      ShotSize size = sizeFor(a.characters_visible.size());
      sizes[best] = size;
      a.shot_size = label(size, ru);
      a.camera_angle = label(Angle::EyeLevel, ru);
      a.composition = compositionFor(c, size, a.characters_visible);
    }
    weights[best] += weights[best + 1];
    shots.erase(shots.begin() + static_cast<long>(best) + 1);
    sizes.erase(sizes.begin() + static_cast<long>(best) + 1);
    weights.erase(weights.begin() + static_cast<long>(best) + 1);
  }
  // Each shot reads "<size>, <angle>, <movement>. <action>", with the angle and movement labels in
  // lower case.
  for (auto& s : shots)
    s.storyboard_text = s.shot_size + ", " + text::lower(s.camera_angle) + ", " + text::lower(s.camera_movement) +
                        ". " + text::sentenceEnd(s.action);

  // Timing: the scene's span divided by each shot's weight.
  int eighths = sceneEighths(scene);
  // The breakdown's duration is used when positive. Otherwise each eighth of a page from
  // sceneEighths is 7.5 seconds, so four eighths give 30 seconds.
  double span = row.duration_seconds > 0 ? row.duration_seconds : eighths * 7.5;
  double start = row.start_seconds > 0 ? row.start_seconds : 0;
  double total = 0;
  for (double w : weights) total += w;
  double t = start;
  for (size_t k = 0; k < shots.size(); ++k) {
    // Each duration is span times weight over total, rounded to hundredths. The last shot takes
    // whatever remains up to start plus span, at least 0.01, so the shots end exactly on the
    // scene's end. Span 10 with weights 1, 1, 1 gives 3.33, 3.33 and 3.34.
    double d = std::round(span * weights[k] / total * 100.0) / 100.0;
    if (k + 1 == shots.size()) d = std::max(0.01, std::round((start + span - t) * 100.0) / 100.0);
    shots[k].shot_number = static_cast<int>(k + 1);
    shots[k].start_seconds = std::round(t * 100.0) / 100.0;
    shots[k].duration_seconds = d;
    shots[k].end_seconds = std::round((t + d) * 100.0) / 100.0;
    t += d;
    // A shot without a transition note that shares people with the shot before it gets a note
    // naming them. A shot with a transition keeps that note instead.
    if (k > 0 && shots[k].continuity_notes.empty()) {
      std::vector<std::string> keep;
      for (const auto& n : shots[k].characters_visible)
        if (std::find(shots[k - 1].characters_visible.begin(), shots[k - 1].characters_visible.end(), n) !=
            shots[k - 1].characters_visible.end())
          keep.push_back(n);
      if (!keep.empty())
        shots[k].continuity_notes =
            (ru ? "те же костюмы и положение: " : "same wardrobe and screen direction: ") + text::join(keep, ", ");
    }
  }
  return shots;
}

}  // namespace quillary::engine::detail
