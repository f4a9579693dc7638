// Project styles: one English text from the user's description (in either
// language) or from a reference image. The user's own terms — colour, medium,
// era, genre, a named look — are kept and drive every line of the style.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "internal.h"
#include "language.h"
#include "picture_medium.h"
#include "styles.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

// Categories a style line can belong to; NCat is the count, used to size the per-category array in
// styleFromText, so a new category must go before it.
enum Cat { Medium, Palette, Contrast, Grain, Lens, Light, Era, Genre, NCat };
// One cue: if stem appears at a word start in the description, phrase joins the line for cat; ru
// is the Russian text stylePhraseRu returns when asked for exactly that phrase.
struct Cue {
  std::string_view stem;  // a word start; with a blank or hyphen, a phrase
  Cat cat;
  // The same phrase may belong to many stems; add() keeps only its first copy, so "b&w black and
  // white" yields one palette phrase.
  std::string_view phrase, ru;
};

// What a medium (or a colour choice) asks of the other lines when the user says nothing of them.
struct MediumLook {
  // Each string is a fallback for one line and is used only when the description gave that line
  // nothing of its own.
  std::string_view phrase, palette, contrast, grain, lens, light;
  bool drawn;  // no film camera: no film grain, no lens millimetres
};
// Entries are indexed by MediumId, so their order must stay in step with that enum: Anime is entry
// 0 and Comic is entry 7. All eight entries are drawn, so any medium cue that matches makes
// styleFromText strip the film grain and millimetre lenses the user wrote.
const std::vector<MediumLook>& mediums() {
  static const std::vector<MediumLook> m = {
      {"anime, hand-drawn 2D cel animation", "bright cel-shaded anime colours",
       "clean cel shading with crisp shadow shapes", "no film grain, clean line art",
       "anime framing with dramatic perspective", "stylised anime lighting with rim highlights", true},
      {"2D animation, hand-drawn", "clean flat animation colours", "flat shading with clear silhouettes",
       "no film grain, clean lines", "animated staging with clear silhouettes", "stylised animated lighting", true},
      {"claymation, hand-sculpted plasticine stop-motion", "saturated plasticine colours",
       "soft miniature-set contrast", "visible clay texture and fingerprints",
       "macro lens on miniature sets, shallow depth of field", "small-scale practical studio lighting", true},
      {"stop-motion puppet animation", "handmade miniature-set colours", "soft miniature-set contrast",
       "handmade textures with slight frame-to-frame jitter", "macro lens on miniature sets",
       "miniature-set practical lighting", true},
      {"watercolour painting", "soft translucent watercolour washes", "gentle, low contrast with paper white",
       "textured watercolour paper grain", "illustrated framing, painterly perspective", "soft diffused painted light",
       true},
      {"3D CG render, computer animation", "clean saturated CG colours", "smooth global-illumination contrast",
       "no film grain, clean rendered surfaces", "virtual camera with a 35mm-equivalent view",
       "global illumination with soft area lights", true},
      {"pencil drawing", "graphite greys on white paper", "line-drawn contrast",
       "visible pencil strokes and paper tooth", "illustrated framing", "light drawn with shading", true},
      {"comic-book illustration with inked outlines", "bold flat comic colours", "inked, high contrast",
       "halftone dot texture", "dynamic comic-panel framing", "graphic hard light", true},
  };
  // Function-local static: built once on first call and shared by every later call.
  return m;
}
// Values double as indices into mediums(); reordering either one alone gives a cue the wrong look.
enum MediumId { Anime, Animation2D, Claymation, StopMotion, Watercolour, Render3D, Pencil, Comic };

// Maps a word start in either language to one medium; several stems share a medium.
struct MediumCue {
  std::string_view stem;
  MediumId id;
};
// styleFromText takes the first entry in this list that matches, not the first in the text, so
// specific media come before the generic animation stems. "stop motion animation" gives
// StopMotion, because "stop motion" is tested before "animation". The trailing blank in "cg "
// makes it match only the whole word "cg".
const std::vector<MediumCue>& mediumCues() {
  static const std::vector<MediumCue> c = {
      {"anime", Anime},
      {"аниме", Anime},
      {"manga", Anime},
      {"манга", Anime},
      {"claymation", Claymation},
      {"clay", Claymation},
      {"plasticine", Claymation},
      {"пластилин", Claymation},
      {"stop motion", StopMotion},
      {"stop-motion", StopMotion},
      {"стоп-моушен", StopMotion},
      {"покадров", StopMotion},
      {"кукольн", StopMotion},
      {"puppet", StopMotion},
      {"watercolo", Watercolour},
      {"акварел", Watercolour},
      {"3d", Render3D},
      {"3д", Render3D},
      {"cgi", Render3D},
      {"cg ", Render3D},
      {"render", Render3D},
      {"рендер", Render3D},
      {"трёхмерн", Render3D},
      {"трехмерн", Render3D},
      {"компьютерн", Render3D},
      {"pencil", Pencil},
      {"sketch", Pencil},
      {"карандаш", Pencil},
      {"набросок", Pencil},
      {"comic", Comic},
      {"комикс", Comic},
      {"animation", Animation2D},
      {"animated", Animation2D},
      {"cartoon", Animation2D},
      {"анимац", Animation2D},
      {"мульт", Animation2D},
      {"рисованн", Animation2D},
      {"hand-drawn", Animation2D},
  };
  return c;
}

// Cues are tested in list order and each category collects phrases in that order, not in the order
// of the description. A stem may sit in two categories: "мрачн" adds both low-key lighting and the
// genre "dark". The first Light phrase also decides the `dark` flag in styleFromText.
const std::vector<Cue>& cues() {
  static const std::vector<Cue> c = {
      {"black and white", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"black-and-white", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"b&w", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"b/w", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"чёрно-бел", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"черно-бел", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"ч/б", Palette, "black-and-white, no colour, rich silver greys", "чёрно-белая, без цвета"},
      {"monochrom", Palette, "monochrome greys, no colour", "монохромная, оттенки серого"},
      {"монохром", Palette, "monochrome greys, no colour", "монохромная, оттенки серого"},
      {"greyscale", Palette, "monochrome greys, no colour", "монохромная, оттенки серого"},
      {"grayscale", Palette, "monochrome greys, no colour", "монохромная, оттенки серого"},
      {"sepia", Palette, "sepia-toned monochrome", "сепия"},
      {"сепи", Palette, "sepia-toned monochrome", "сепия"},
      {"teal and orange", Palette, "teal and orange palette", "бирюзово-оранжевая палитра"},
      {"teal-orange", Palette, "teal and orange palette", "бирюзово-оранжевая палитра"},
      {"бирюзово-оранж", Palette, "teal and orange palette", "бирюзово-оранжевая палитра"},
      {"cold", Palette, "cold steel-blue and teal palette", "холодная стально-синяя палитра"},
      {"холодн", Palette, "cold steel-blue and teal palette", "холодная стально-синяя палитра"},
      {"cool", Palette, "cool blue-green palette", "прохладная сине-зелёная палитра"},
      {"warm", Palette, "warm amber and honey palette", "тёплая янтарная палитра"},
      {"тёпл", Palette, "warm amber and honey palette", "тёплая янтарная палитра"},
      {"тепл", Palette, "warm amber and honey palette", "тёплая янтарная палитра"},
      {"pastel", Palette, "soft pastel palette", "мягкая пастельная палитра"},
      {"пастел", Palette, "soft pastel palette", "мягкая пастельная палитра"},
      {"neon", Palette, "neon magenta and cyan accents", "неоновые пурпурные и голубые акценты"},
      {"неон", Palette, "neon magenta and cyan accents", "неоновые пурпурные и голубые акценты"},
      {"muted", Palette, "muted, desaturated palette", "приглушённая палитра"},
      {"приглуш", Palette, "muted, desaturated palette", "приглушённая палитра"},
      {"desaturat", Palette, "muted, desaturated palette", "приглушённая палитра"},
      {"vivid", Palette, "vivid saturated palette", "яркая насыщенная палитра"},
      {"ярк", Palette, "vivid saturated palette", "яркая насыщенная палитра"},
      {"насыщенн", Palette, "vivid saturated palette", "яркая насыщенная палитра"},
      {"golden", Palette, "golden-hour gold and orange palette", "золотая палитра"},
      {"золот", Palette, "golden-hour gold and orange palette", "золотая палитра"},
      {"green", Palette, "sickly green tint", "болезненный зелёный оттенок"},
      {"зелен", Palette, "sickly green tint", "болезненный зелёный оттенок"},
      {"зелён", Palette, "sickly green tint", "болезненный зелёный оттенок"},
      {"red", Palette, "deep red accents", "глубокие красные акценты"},
      {"красн", Palette, "deep red accents", "глубокие красные акценты"},
      {"harsh contrast", Contrast, "hard, high contrast", "жёсткий высокий контраст"},
      {"hard contrast", Contrast, "hard, high contrast", "жёсткий высокий контраст"},
      {"high contrast", Contrast, "hard, high contrast", "жёсткий высокий контраст"},
      {"жёстк", Contrast, "hard, high contrast", "жёсткий высокий контраст"},
      {"жестк", Contrast, "hard, high contrast", "жёсткий высокий контраст"},
      {"контраст", Contrast, "strong contrast", "сильный контраст"},
      {"contrast", Contrast, "strong contrast", "сильный контраст"},
      {"soft", Contrast, "soft, low contrast", "мягкий низкий контраст"},
      {"мягк", Contrast, "soft, low contrast", "мягкий низкий контраст"},
      {"noir", Contrast, "noir chiaroscuro contrast", "нуаровая светотень"},
      {"нуар", Contrast, "noir chiaroscuro contrast", "нуаровая светотень"},
      {"grain", Grain, "visible 35mm film grain", "заметное плёночное зерно 35 мм"},
      {"зерн", Grain, "visible 35mm film grain", "заметное плёночное зерно 35 мм"},
      {"film", Grain, "organic film texture", "фактура киноплёнки"},
      {"плён", Grain, "organic film texture", "фактура киноплёнки"},
      {"плен", Grain, "organic film texture", "фактура киноплёнки"},
      {"16mm", Grain, "coarse 16mm grain", "крупное зерно 16 мм"},
      {"16 мм", Grain, "coarse 16mm grain", "крупное зерно 16 мм"},
      {"vhs", Grain, "VHS tape noise and bleeding colour", "шум и растекание цвета видеокассеты"},
      {"digital", Grain, "clean digital finish", "чистое цифровое изображение"},
      {"цифров", Grain, "clean digital finish", "чистое цифровое изображение"},
      {"anamorphic", Lens, "anamorphic lens with oval bokeh and horizontal flares", "анаморфотный объектив"},
      {"анаморф", Lens, "anamorphic lens with oval bokeh and horizontal flares", "анаморфотный объектив"},
      {"wide", Lens, "wide-angle 24mm lens", "широкоугольный объектив 24 мм"},
      {"широк", Lens, "wide-angle 24mm lens", "широкоугольный объектив 24 мм"},
      {"telephoto", Lens, "long telephoto lens, compressed depth", "длиннофокусный объектив"},
      {"теле", Lens, "long telephoto lens, compressed depth", "длиннофокусный объектив"},
      {"macro", Lens, "macro lens detail", "макросъёмка"},
      {"portrait", Lens, "85mm portrait lens, shallow depth of field", "портретный объектив 85 мм"},
      {"handheld", Lens, "handheld camera feel", "ручная камера"},
      {"ручн", Lens, "handheld camera feel", "ручная камера"},
      {"night", Light, "night lighting with practical sources", "ночной свет с практическими источниками"},
      {"ноч", Light, "night lighting with practical sources", "ночной свет с практическими источниками"},
      {"sunset", Light, "low golden sunset light", "низкий золотой закатный свет"},
      {"закат", Light, "low golden sunset light", "низкий золотой закатный свет"},
      {"candle", Light, "flickering candlelight", "мерцающий свет свечей"},
      {"свеч", Light, "flickering candlelight", "мерцающий свет свечей"},
      {"dark", Light, "low-key lighting, deep shadows", "низкий ключ, глубокие тени"},
      {"мрачн", Light, "low-key lighting, deep shadows", "низкий ключ, глубокие тени"},
      {"темн", Light, "low-key lighting, deep shadows", "низкий ключ, глубокие тени"},
      {"тёмн", Light, "low-key lighting, deep shadows", "низкий ключ, глубокие тени"},
      {"bright", Light, "bright high-key lighting", "яркий высокий ключ"},
      {"светл", Light, "bright high-key lighting", "яркий высокий ключ"},
      {"natural", Light, "natural available light", "естественный свет"},
      {"естествен", Light, "natural available light", "естественный свет"},
      {"fog", Light, "diffused light through haze", "рассеянный свет в дымке"},
      {"туман", Light, "diffused light through haze", "рассеянный свет в дымке"},
      {"vintage", Era, "vintage period look", "винтажная эпоха"},
      {"винтаж", Era, "vintage period look", "винтажная эпоха"},
      {"retro", Era, "retro period look", "ретро"},
      {"ретро", Era, "retro period look", "ретро"},
      {"soviet", Era, "Soviet-era period look", "советская эпоха"},
      {"советск", Era, "Soviet-era period look", "советская эпоха"},
      {"ссср", Era, "Soviet-era period look", "советская эпоха"},
      {"victorian", Era, "Victorian period look", "викторианская эпоха"},
      {"викториан", Era, "Victorian period look", "викторианская эпоха"},
      {"future", Era, "near-future setting", "недалёкое будущее"},
      {"futur", Era, "near-future setting", "недалёкое будущее"},
      {"будущ", Era, "near-future setting", "недалёкое будущее"},
      {"modern", Era, "contemporary setting", "наши дни"},
      {"современ", Era, "contemporary setting", "наши дни"},
      {"medieval", Era, "medieval setting", "средневековье"},
      {"средневек", Era, "medieval setting", "средневековье"},
      {"семидесят", Era, "1970s period look", "1970-е"},
      {"восьмидесят", Era, "1980s period look", "1980-е"},
      {"девяност", Era, "1990s period look", "1990-е"},
      {"thriller", Genre, "thriller", "триллер"},
      {"триллер", Genre, "thriller", "триллер"},
      {"horror", Genre, "horror", "хоррор"},
      {"ужас", Genre, "horror", "хоррор"},
      {"хоррор", Genre, "horror", "хоррор"},
      {"comedy", Genre, "comedy", "комедия"},
      {"комед", Genre, "comedy", "комедия"},
      {"drama", Genre, "drama", "драма"},
      {"драм", Genre, "drama", "драма"},
      {"realis", Genre, "realistic", "реалистичный"},
      {"реалист", Genre, "realistic", "реалистичный"},
      {"fantasy", Genre, "fantasy", "фэнтези"},
      {"фэнтез", Genre, "fantasy", "фэнтези"},
      {"сказ", Genre, "fairy-tale", "сказка"},
      {"fairy", Genre, "fairy-tale", "сказка"},
      {"documentary", Genre, "documentary", "документальный"},
      {"документ", Genre, "documentary", "документальный"},
      {"western", Genre, "western", "вестерн"},
      {"вестерн", Genre, "western", "вестерн"},
      {"sci-fi", Genre, "science-fiction", "научная фантастика"},
      {"science fiction", Genre, "science-fiction", "научная фантастика"},
      {"фантаст", Genre, "science-fiction", "научная фантастика"},
      {"cyberpunk", Genre, "cyberpunk", "киберпанк"},
      {"киберпанк", Genre, "cyberpunk", "киберпанк"},
      {"steampunk", Genre, "steampunk", "стимпанк"},
      {"стимпанк", Genre, "steampunk", "стимпанк"},
      {"romance", Genre, "romantic", "романтический"},
      {"романт", Genre, "romantic", "романтический"},
      {"мрачн", Genre, "dark", "мрачный"},
      {"gloomy", Genre, "dark", "мрачный"},
      {"dreamy", Genre, "dreamlike", "мечтательный"},
      {"мечтат", Genre, "dreamlike", "мечтательный"},
  };
  // Built once, like mediums().
  return c;
}

// Appends p only if no equal string is already there, so each line stays free of duplicates and
// keeps first-insertion order.
void add(std::vector<std::string>& v, std::string_view p) {
  if (std::find(v.begin(), v.end(), p) == v.end()) v.emplace_back(p);
}
// Exact whole-string match, used to test genre words such as "thriller".
bool has(const std::vector<std::string>& v, std::string_view p) { return std::find(v.begin(), v.end(), p) != v.end(); }
// Substring match, so "sepia-toned monochrome" counts as containing "monochrome".
bool anyHas(const std::vector<std::string>& v, std::string_view part) {
  for (const auto& x : v)
    if (x.find(part) != std::string::npos) return true;
  return false;
}

// A term found at a word start of the lower-cased text; phrases with blanks anywhere.
bool found(const std::string& spaced, std::string_view stem) {
  // The caller pads the text with a blank at both ends and separates words with single blanks, so
  // the first word can match and a stem with inner blanks ("teal and orange") spans words.
  return spaced.find(" " + std::string(stem)) != std::string::npos;
}

// "in the style of X", "like X", "в стиле X": the look the user names, kept in their words.
std::string namedLook(const std::string& given) {
  // Offsets found in the lower-cased copy are used to cut the original, so both must line up byte
  // for byte.
  std::string low = text::lower(given);
  // Leads are tried in this order, and the first that yields a usable name wins. For "a look like
  // Blade Runner, rainy", "like " gives "Blade Runner", cut at the comma.
  for (std::string_view lead : {"in the style of ", "à la ", "a la ", "inspired by ", "like ", "в стиле ", "в духе ",
                                "как в ", "как у ", "под "}) {
    // Only the first occurrence of each lead is checked.
    size_t p = low.find(lead);
    // The lead must open the text or follow a blank or comma, so the "like " inside "unlike " is
    // skipped; that lead is then dropped, even if it occurs again later.
    if (p == std::string::npos || (p > 0 && low[p - 1] != ' ' && low[p - 1] != ',')) continue;
    size_t b = p + lead.size();
    // The name runs to the next punctuation mark or line break, or to the end of the text.
    size_t e = given.find_first_of(",.;!?\n", b);
    std::string name = text::trim(given.substr(b, e == std::string::npos ? std::string::npos : e - b));
    // the user's own quotation marks around a title are ours to give
    for (std::string_view mark : {"«", "»", "\"", "“", "”", "„"}) {
      if (text::startsWith(name, mark)) name.erase(0, mark.size());
      if (text::endsWith(name, mark)) name.resize(name.size() - mark.size());
    }
    // An empty or overlong (over 60 by text::length) capture is dropped and the next lead is
    // tried.
    if (name.empty() || text::length(name) > 60) continue;
    return name;
  }
  // Empty result means no named look; styleFromText then adds no Look line.
  return {};
}

}  // namespace

// Russian wording for one English style phrase: first the fixed fallback lines styleFromText fills
// in itself, then every cue phrase, then a decade pattern; anything else gives an empty string.
// The input is flattened and lower-cased, and the whole phrase must match, so extra words make the
// lookup fail.
std::string stylePhraseRu(std::string_view en) {
  // the lines a style is filled with when the user leaves them open
  static const std::pair<std::string_view, std::string_view> fills[] = {
      {"live-action cinematography", "игровое кино"},
      {"natural balanced palette", "естественная сбалансированная палитра"},
      {"desaturated cold palette", "обесцвеченная холодная палитра"},
      {"bright cheerful palette", "яркая весёлая палитра"},
      {"black-and-white, silver greys and inky blacks", "чёрно-белая, серебристые серые и густые чёрные"},
      {"moderate contrast", "умеренный контраст"},
      {"hard contrast, crushed blacks", "жёсткий контраст, провалы в чёрном"},
      {"subtle fine grain", "лёгкое мелкое зерно"},
      {"fine film grain", "мелкое плёночное зерно"},
      {"35mm spherical lens", "сферический объектив 35 мм"},
      {"35mm spherical lens, tight framing", "сферический объектив 35 мм, плотное кадрирование"},
      {"motivated natural lighting", "мотивированный естественный свет"},
      {"low-key motivated lighting", "низкий ключ, мотивированный свет"},
      {"soft high-key lighting", "мягкий высокий ключ"},
      {"low-key hard light, venetian-blind shadows", "низкий ключ, жёсткий свет, тени от жалюзи"},
      {"contemporary setting", "наши дни"},
  };
  // Lower-casing here makes the comparison independent of the caller's capitalisation.
  std::string low = text::lower(text::flatten(en));
  for (const auto& [e, r] : fills)
    if (low == e) return std::string(r);
  // Cue phrases come first, so "1970s period look" returns the cue's "1970-е" and never reaches
  // the pattern below.
  for (const auto& c : cues())
    if (low == c.phrase) return std::string(c.ru);
  // "1970s period look" -> "эпоха 1970-х"
  if (low.size() == 17 && text::endsWith(low, "s period look") && std::isdigit(static_cast<unsigned char>(low[0])))
    return "эпоха " + low.substr(0, 4) + "-х";
  // Unknown phrase: the caller gets an empty string.
  return {};
}

// Builds the English style from a free description. Cue stems fill each category, the first medium
// cue picks a MediumLook, decades add eras, and noir adds a genre. A colourless palette then
// removes other colours. Lines still empty are filled from noir, the medium, then genre mood, in
// that order. The named look and the description itself, made English, are appended last.
std::string styleFromText(std::string_view input) {
  // `given` keeps the user's case for namedLook and the Direction line; only `low` is used for
  // matching.
  std::string given = text::flatten(input);
  std::string low = text::lower(given);
  // One collected list per Cat, indexed by the enum.
  std::vector<std::string> got[NCat];
  // match per word start, so "cold" does not hit "scold"
  std::vector<std::string> ws = text::words(low);
  std::string spaced = " " + text::join(ws, " ") + " ";
  std::string spacedRaw = " " + low + " ";  // keeps "b&w", "ч/б", "3d "
  // Turning this punctuation into blanks lets "(b&w)" or "noir." still count as a whole word.
  for (char& ch : spacedRaw)
    if (ch == ',' || ch == '.' || ch == ';' || ch == '(' || ch == ')') ch = ' ';
  // A stem counts if it is found in either the word-joined or the raw padded form.
  auto seen = [&](std::string_view stem) { return found(spaced, stem) || found(spacedRaw, stem); };
  // Every matching cue contributes, so "warm neon" puts both phrases on the palette line.
  for (const auto& c : cues())
    if (seen(c.stem)) add(got[c.cat], c.phrase);
  // Only one medium is kept: the first in mediumCues order that matches.
  const MediumLook* medium = nullptr;
  for (const auto& m : mediumCues())
    if (seen(m.stem)) {
      medium = &mediums()[m.id];
      break;
    }
  // Only the medium's phrase goes in now; its other fields are used later, and only as fallbacks.
  if (medium) add(got[Medium], medium->phrase);
  // "1940s", "40s", "40-х", "90-е", "1970-х": a decade names the period
  for (const auto& w : ws) {
    std::string d = w;
    for (std::string_view end : {"-х", "-е", "-ые", "-ых"})
      if (text::endsWith(d, end)) d = d.substr(0, d.size() - end.size()) + "s";
    if (d.size() == 5 && d.substr(0, 2) == "19" && d[4] == 's' && std::isdigit(static_cast<unsigned char>(d[2])) &&
        d[3] == '0')
      add(got[Era], d + " period look");
    else if (d.size() == 5 && d.substr(0, 2) == "20" && d[4] == 's' && std::isdigit(static_cast<unsigned char>(d[2])))
      add(got[Era], d + " period look");
    else if (d.size() == 3 && d[2] == 's' && std::isdigit(static_cast<unsigned char>(d[0])) && d[1] == '0' &&
             d[0] >= '2')
      add(got[Era], "19" + d + " period look");
  }
  // Sorting puts the eras in alphabetical order, digits first: "1970s period look" comes before
  // "retro period look".
  std::sort(got[Era].begin(), got[Era].end());
  got[Era].erase(std::unique(got[Era].begin(), got[Era].end()), got[Era].end());
  // Noir is tested apart from the cue list because it drives the genre, palette, light and era
  // defaults below.
  bool noir = seen("noir") || seen("нуар");
  // Appended after the cue genres, so it comes last in the headline: "Horror, film noir
  // cinematic".
  if (noir) add(got[Genre], "film noir");
  // A colourless choice is the palette: colour words then only tint it.
  bool colourless =
      anyHas(got[Palette], "black-and-white") || anyHas(got[Palette], "monochrome") || anyHas(got[Palette], "sepia");
  // Only colourless phrases are kept: "b&w, warm, neon" leaves just the black-and-white phrase.
  if (colourless) {
    std::vector<std::string> kept;
    for (const auto& p : got[Palette])
      if (p.find("black-and-white") != std::string::npos || p.find("monochrome") != std::string::npos ||
          p.find("sepia") != std::string::npos)
        kept.push_back(p);
    got[Palette] = kept;
  }
  // Fill gaps from what was given, so each line still follows the description.
  bool dark = !got[Light].empty() && got[Light][0].find("low-key") != std::string::npos;
  // "dark" here is the genre from "мрачн" or "gloomy", not the Light cue "dark".
  bool genreDark = has(got[Genre], "thriller") || has(got[Genre], "horror") || has(got[Genre], "dark");
  bool light = has(got[Genre], "comedy") || has(got[Genre], "fairy-tale");
  // Noir defaults take precedence over the medium's palette and light because they are filled
  // first.
  if (got[Palette].empty() && noir) add(got[Palette], "black-and-white, silver greys and inky blacks");
  if (got[Light].empty() && noir) add(got[Light], "low-key hard light, venetian-blind shadows");
  if (got[Palette].empty() && medium) add(got[Palette], medium->palette);
  // Dark mood wins over light: "horror comedy" gets the desaturated cold palette.
  if (got[Palette].empty())
    add(got[Palette], genreDark || dark ? "desaturated cold palette"
                      : light           ? "bright cheerful palette"
                                        : "natural balanced palette");
  // With noir the cue list has already set a contrast phrase, so these fallbacks do not apply.
  if (got[Contrast].empty() && medium) add(got[Contrast], medium->contrast);
  if (got[Contrast].empty())
    add(got[Contrast], genreDark || dark ? "hard contrast, crushed blacks" : "moderate contrast");
  // a drawn or rendered medium has no film camera: its grain and lens are its own
  if (medium && medium->drawn) {
    std::erase_if(got[Grain], [](const std::string& g) { return g.find("film") != std::string::npos; });
    std::erase_if(got[Lens], [](const std::string& g) { return g.find("mm") != std::string::npos; });
  }
  if (got[Grain].empty() && medium) add(got[Grain], medium->grain);
  // Grain and lens defaults follow only the genre mood, not the `dark` light flag.
  if (got[Grain].empty()) add(got[Grain], genreDark ? "fine film grain" : "subtle fine grain");
  if (got[Lens].empty() && medium) add(got[Lens], medium->lens);
  if (got[Lens].empty()) add(got[Lens], genreDark ? "35mm spherical lens, tight framing" : "35mm spherical lens");
  if (got[Light].empty() && medium) add(got[Light], medium->light);
  // Genre mood decides the default light; the `dark` flag does not, since a low-key Light phrase
  // would already fill this line.
  if (got[Light].empty())
    add(got[Light], genreDark ? "low-key motivated lighting"
                    : light   ? "soft high-key lighting"
                              : "motivated natural lighting");
  // classic noir is a period look; nothing else given means today
  if (got[Era].empty()) add(got[Era], noir ? "1940s period look" : "contemporary setting");
  // Live action is assumed only when no medium cue matched.
  if (got[Medium].empty()) add(got[Medium], "live-action cinematography");

  // Headline: "Cinematic" or the genres plus "cinematic". Each colourless palette and medium
  // phrase is cut at its first comma: "black-and-white, no colour, …" adds "black-and-white",
  // "anime, hand-drawn…" adds "anime". "sepia-toned monochrome" has no comma, so find gives npos
  // and it stays whole.
  std::string head = got[Genre].empty() ? "Cinematic" : text::upperFirst(text::join(got[Genre], ", ")) + " cinematic";
  if (colourless) head += ", " + got[Palette].front().substr(0, got[Palette].front().find(','));
  if (medium) head += ", " + std::string(medium->phrase.substr(0, medium->phrase.find(',')));
  // Every line is present, because each category was filled above; the order is fixed.
  std::string out = head + " look. Medium: " + text::join(got[Medium], ", ") +
                    ". Palette: " + text::join(got[Palette], ", ") + ". Contrast: " + text::join(got[Contrast], ", ") +
                    ". Grain: " + text::join(got[Grain], ", ") + ". Lens: " + text::join(got[Lens], ", ") +
                    ". Lighting: " + text::join(got[Light], ", ") + ". Era: " + text::join(got[Era], ", ") + ".";
  // The named look is passed through inLanguage before it is added.
  if (std::string look = namedLook(given); !look.empty())
    out += " Look: in the style of " + inLanguage(look, false, {}, Rendering::Terms) + ".";
  // the style is English: a Russian direction keeps only the clauses the engine can translate
  std::string dirEn = text::isCyrillic(given) ? text::trim(ruToEn(given, {}, true)) : given;
  while (!dirEn.empty() && (dirEn[0] == ',' || dirEn[0] == ':' || dirEn[0] == ' ')) dirEn.erase(0, 1);
  // If any foreign word is left, the whole Direction line is dropped, not just that word.
  if (foreignWords(dirEn, false, {}) > 0) dirEn.clear();
  // At most 220 characters, closed as a sentence.
  if (!dirEn.empty()) out += " Direction: " + text::sentenceEnd(text::clip(dirEn, 220));
  return out;
}

// Builds the style from measured image statistics. Brightness, contrast, saturation and warmth
// thresholds pick fixed phrases, the dominant colours are listed with hex and share, and the
// picture medium sets the medium, grain and lens lines. A direction adds its own line plus the Era
// and Look lines from styleFromText.
std::string styleFromImage(const ImageStats& s, const PictureTraits& traits, std::string_view direction) {
  // Mean luma 0.2 → low-key, 0.5 → mid-key, 0.7 → high-key.
  std::string key = s.meanLuma < 0.3    ? "low-key, dark exposure"
                    : s.meanLuma > 0.62 ? "high-key, bright exposure"
                                        : "mid-key, balanced exposure";
  // Contrast 0.1 with range 0.6 gives "low overall contrast with bright point highlights"; with
  // range 0.4 it gives "soft, low contrast".
  std::string contrast = s.contrast > 0.24   ? "high contrast with deep blacks and bright highlights"
                         : s.contrast < 0.12 ? (s.range > 0.55 ? "low overall contrast with bright point highlights"
                                                               : "soft, low contrast")
                                             : "moderate contrast";
  // A greyscale trait or saturation under 0.04 makes the image mono, which then overrides both the
  // saturation and the temperature phrases.
  bool mono = traits.greyscale || s.saturation < 0.04;
  std::string sat = mono                  ? "black-and-white, no colour"
                    : s.saturation > 0.45 ? "rich saturated colour"
                    : s.saturation < 0.18 ? "muted, desaturated colour"
                                          : "natural saturation";
  // Warm and cool thresholds differ: warmth 0.05 is still neutral, −0.05 is cool.
  std::string temp = mono               ? "monochrome grey scale"
                     : s.warmth > 0.05  ? "warm colour temperature, amber and golden tones"
                     : s.warmth < -0.04 ? "cool colour temperature, blue and teal tones"
                                        : "neutral white balance";
  std::vector<std::string> pal;
  // Each colour becomes e.g. "teal #1A6F7C (35%)": share 0.347 → 34.7 + 0.5 → 35. snprintf cuts
  // anything past 95 characters.
  for (const auto& p : s.palette) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s #%02X%02X%02X (%d%%)", p.name.c_str(), p.r, p.g, p.b,
                  static_cast<int>(p.share * 100 + 0.5));
    pal.emplace_back(buf);
  }
  // Dark images with highlights over 1% are read as night with practical sources.
  std::string light = s.meanLuma < 0.3 ? (s.highlights > 0.01 ? "night or dusk light with small hard practical sources"
                                                              : "dim, moody low light")
                      : s.meanLuma > 0.62 ? "bright, open, diffused light"
                                          : "soft directional light";
  std::string medium, grain, lens;
  // The medium replaces the medium, grain and lens lines; only a CG render changes the light line.
  switch (traits.medium) {
    case PictureMedium::CgRender:
      medium = "3D CG render, computer animation: smooth shaded surfaces, clean edges";
      grain = "no film grain, clean rendered surfaces";
      lens = "virtual camera, natural perspective";
      // The global-illumination phrase is put in front of the light chosen above, so that choice
      // must be made first.
      light =
          (s.meanLuma > 0.62 ? "bright global illumination" : "soft global illumination") + std::string(", ") + light;
      break;
    case PictureMedium::Animation:
      medium = "2D animation: flat colour fills and clear outlines";
      grain = "no film grain, clean lines";
      lens = "flat animated staging";
      break;
    case PictureMedium::Drawing:
      medium = "drawing on paper: drawn lines on a light ground";
      grain = "paper texture";
      lens = "illustrated framing";
      break;
    // Covers photographs and any medium without its own case: grain follows contrast or darkness,
    // lens follows saturation.
    default:
      medium = "photograph, live-action cinematography";
      grain = s.contrast > 0.24 || s.meanLuma < 0.3 ? "fine film grain in the shadows" : "clean, fine grain";
      lens = s.saturation < 0.18 ? "35mm lens, documentary restraint" : "35mm to 50mm lens, natural perspective";
  }
  // A photograph gets no medium name in the headline; other media get mediumName appended.
  std::string what = traits.medium == PictureMedium::Photograph ? "Reference-matched"
                                                                : "Reference-matched " + mediumName(traits.medium);
  // Mono puts "Black-and-white " in front and lower-cases the following word: "Black-and-white
  // reference-matched look: …".
  std::string out = std::string(mono ? "Black-and-white " : "") + (mono ? text::lowerFirst(what) : what) +
                    " look: " + key + ", " + contrast + ". Medium: " + medium + ". Palette: " + text::join(pal, ", ") +
                    ". Colour: " + sat + ", " + temp + ". Lighting: " + light + ". Grain: " + grain +
                    ". Lens: " + lens + ".";
  // Whitespace-only or empty directions add nothing.
  std::string dir = text::flatten(direction);
  if (!dir.empty()) {
    // The text style is built only to borrow lines from it; its other lines would repeat what the
    // image already gives.
    std::string extra = styleFromText(dir);
    std::string dirEn = text::isCyrillic(dir) ? text::trim(ruToEn(dir, {}, true)) : dir;
    // As in styleFromText, any leftover foreign word drops the whole Direction line.
    if (foreignWords(dirEn, false, {}) > 0) dirEn.clear();
    if (!dirEn.empty()) out += " Direction: " + text::sentenceEnd(text::clip(dirEn, 220));
    // fold in the direction's own cues (genre, era, a named look) from the text style
    for (std::string_view label : {"Era: ", "Look: "}) {
      size_t at = extra.find(label);
      // Copies from the label through its closing period.
      if (at != std::string::npos) out += " " + extra.substr(at, extra.find('.', at) - at + 1);
    }
  }
  return out;
}

// Stats-only overload: medium and greyscale come from a default-constructed PictureTraits.
std::string styleFromImage(const ImageStats& stats, std::string_view direction) {
  return styleFromImage(stats, PictureTraits{}, direction);
}

}  // namespace quillary::engine::detail
