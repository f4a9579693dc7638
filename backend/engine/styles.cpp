#include <algorithm>
#include <cctype>
#include <cstdio>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

enum Cat { Palette, Contrast, Grain, Lens, Light, Era, Genre, NCat };
struct Cue {
  std::string_view stem;
  Cat cat;
  std::string_view phrase;
};

const std::vector<Cue>& cues() {
  static const std::vector<Cue> c = {
      {"cold", Palette, "cold steel-blue and teal palette"},
      {"холодн", Palette, "cold steel-blue and teal palette"},
      {"cool", Palette, "cool blue-green palette"},
      {"warm", Palette, "warm amber and honey palette"},
      {"тёпл", Palette, "warm amber and honey palette"},
      {"тепл", Palette, "warm amber and honey palette"},
      {"pastel", Palette, "soft pastel palette"},
      {"пастел", Palette, "soft pastel palette"},
      {"neon", Palette, "neon magenta and cyan accents"},
      {"неон", Palette, "neon magenta and cyan accents"},
      {"monochrome", Palette, "monochrome black-and-white"},
      {"black and white", Palette, "monochrome black-and-white"},
      {"чёрно-бел", Palette, "monochrome black-and-white"},
      {"черно-бел", Palette, "monochrome black-and-white"},
      {"muted", Palette, "muted, desaturated palette"},
      {"приглуш", Palette, "muted, desaturated palette"},
      {"vivid", Palette, "vivid saturated palette"},
      {"ярк", Palette, "vivid saturated palette"},
      {"golden", Palette, "golden-hour gold and orange palette"},
      {"золот", Palette, "golden-hour gold and orange palette"},
      {"green", Palette, "sickly green tint"},
      {"зелен", Palette, "sickly green tint"},
      {"зелён", Palette, "sickly green tint"},
      {"red", Palette, "deep red accents"},
      {"красн", Palette, "deep red accents"},
      {"harsh contrast", Contrast, "hard, high contrast"},
      {"hard contrast", Contrast, "hard, high contrast"},
      {"high contrast", Contrast, "hard, high contrast"},
      {"жёстк", Contrast, "hard, high contrast"},
      {"жестк", Contrast, "hard, high contrast"},
      {"контраст", Contrast, "strong contrast"},
      {"contrast", Contrast, "strong contrast"},
      {"soft", Contrast, "soft, low contrast"},
      {"мягк", Contrast, "soft, low contrast"},
      {"noir", Contrast, "noir chiaroscuro contrast"},
      {"нуар", Contrast, "noir chiaroscuro contrast"},
      {"grain", Grain, "visible 35mm film grain"},
      {"зерн", Grain, "visible 35mm film grain"},
      {"film", Grain, "organic film texture"},
      {"плён", Grain, "organic film texture"},
      {"плен", Grain, "organic film texture"},
      {"16mm", Grain, "coarse 16mm grain"},
      {"vhs", Grain, "VHS tape noise and bleeding colour"},
      {"digital", Grain, "clean digital finish"},
      {"цифров", Grain, "clean digital finish"},
      {"anamorphic", Lens, "anamorphic lens with oval bokeh and horizontal flares"},
      {"анаморф", Lens, "anamorphic lens with oval bokeh and horizontal flares"},
      {"wide", Lens, "wide-angle 24mm lens"},
      {"широк", Lens, "wide-angle 24mm lens"},
      {"telephoto", Lens, "long telephoto lens, compressed depth"},
      {"теле", Lens, "long telephoto lens, compressed depth"},
      {"macro", Lens, "macro lens detail"},
      {"portrait", Lens, "85mm portrait lens, shallow depth of field"},
      {"handheld", Lens, "handheld camera feel"},
      {"ручн", Lens, "handheld camera feel"},
      {"night", Light, "night lighting with practical sources"},
      {"ноч", Light, "night lighting with practical sources"},
      {"sunset", Light, "low golden sunset light"},
      {"закат", Light, "low golden sunset light"},
      {"candle", Light, "flickering candlelight"},
      {"свеч", Light, "flickering candlelight"},
      {"dark", Light, "low-key lighting, deep shadows"},
      {"мрачн", Light, "low-key lighting, deep shadows"},
      {"темн", Light, "low-key lighting, deep shadows"},
      {"тёмн", Light, "low-key lighting, deep shadows"},
      {"bright", Light, "bright high-key lighting"},
      {"светл", Light, "bright high-key lighting"},
      {"natural", Light, "natural available light"},
      {"естествен", Light, "natural available light"},
      {"fog", Light, "diffused light through haze"},
      {"туман", Light, "diffused light through haze"},
      {"70s", Era, "1970s period look"},
      {"70-х", Era, "1970s period look"},
      {"80s", Era, "1980s period look"},
      {"80-х", Era, "1980s period look"},
      {"90s", Era, "1990s period look"},
      {"90-х", Era, "1990s period look"},
      {"vintage", Era, "vintage period look"},
      {"винтаж", Era, "vintage period look"},
      {"retro", Era, "retro period look"},
      {"ретро", Era, "retro period look"},
      {"soviet", Era, "Soviet-era period look"},
      {"советск", Era, "Soviet-era period look"},
      {"future", Era, "near-future setting"},
      {"futur", Era, "near-future setting"},
      {"будущ", Era, "near-future setting"},
      {"modern", Era, "contemporary setting"},
      {"современ", Era, "contemporary setting"},
      {"medieval", Era, "medieval setting"},
      {"средневек", Era, "medieval setting"},
      {"thriller", Genre, "thriller"},
      {"триллер", Genre, "thriller"},
      {"horror", Genre, "horror"},
      {"ужас", Genre, "horror"},
      {"comedy", Genre, "comedy"},
      {"комед", Genre, "comedy"},
      {"drama", Genre, "drama"},
      {"драм", Genre, "drama"},
      {"realis", Genre, "realistic"},
      {"реалист", Genre, "realistic"},
      {"fantasy", Genre, "fantasy"},
      {"фэнтез", Genre, "fantasy"},
      {"сказ", Genre, "fairy-tale"},
      {"fairy", Genre, "fairy-tale"},
      {"documentary", Genre, "documentary"},
      {"документ", Genre, "documentary"},
      {"western", Genre, "western"},
      {"вестерн", Genre, "western"},
      {"sci-fi", Genre, "science-fiction"},
      {"фантаст", Genre, "science-fiction"},
      {"romance", Genre, "romantic"},
      {"романт", Genre, "romantic"},
      {"мрачн", Genre, "dark"},
      {"gloomy", Genre, "dark"},
      {"dreamy", Genre, "dreamlike"},
      {"мечтат", Genre, "dreamlike"},
      {"анимац", Genre, "animated"},
      {"animat", Genre, "animated"},
  };
  return c;
}

void add(std::vector<std::string>& v, std::string_view p) {
  if (std::find(v.begin(), v.end(), p) == v.end()) v.emplace_back(p);
}

}  // namespace

std::string styleFromText(std::string_view input) {
  std::string low = text::lower(text::flatten(input));
  std::vector<std::string> got[NCat];
  // match per word start, so "cold" does not hit "scold"
  std::vector<std::string> ws = text::words(low);
  std::string spaced = " " + text::join(ws, " ") + " ";
  for (const auto& c : cues()) {
    std::string key = " " + std::string(c.stem);
    if (spaced.find(key) != std::string::npos ||
        (c.stem.find(' ') != std::string_view::npos && low.find(c.stem) != std::string::npos))
      add(got[c.cat], c.phrase);
  }
  // "1940s", "40s", "40-х": a decade names the period
  for (const auto& w : ws) {
    std::string d = w;
    if (text::endsWith(d, "-х")) d = d.substr(0, d.size() - std::string_view("-х").size()) + "s";
    if (d.size() == 5 && d.substr(0, 2) == "19" && d[4] == 's' && std::isdigit(static_cast<unsigned char>(d[2])) &&
        d[3] == '0')
      add(got[Era], d + " period look");
    else if (d.size() == 3 && d[2] == 's' && std::isdigit(static_cast<unsigned char>(d[0])) && d[1] == '0' &&
             d[0] >= '2')
      add(got[Era], "19" + d + " period look");
  }
  // several spellings of one decade say it once
  std::sort(got[Era].begin(), got[Era].end());
  got[Era].erase(std::unique(got[Era].begin(), got[Era].end()), got[Era].end());
  bool noir = spaced.find(" noir") != std::string::npos || spaced.find(" нуар") != std::string::npos;
  if (noir) add(got[Genre], "film noir");
  // Fill gaps from what was given, so each line still follows the description.
  bool dark = !got[Light].empty() && got[Light][0].find("low-key") != std::string::npos;
  bool genreDark = std::find(got[Genre].begin(), got[Genre].end(), "thriller") != got[Genre].end() ||
                   std::find(got[Genre].begin(), got[Genre].end(), "horror") != got[Genre].end() ||
                   std::find(got[Genre].begin(), got[Genre].end(), "dark") != got[Genre].end();
  bool light = std::find(got[Genre].begin(), got[Genre].end(), "comedy") != got[Genre].end() ||
               std::find(got[Genre].begin(), got[Genre].end(), "fairy-tale") != got[Genre].end();
  if (got[Palette].empty() && noir) add(got[Palette], "black-and-white, silver greys and inky blacks");
  if (got[Light].empty() && noir) add(got[Light], "low-key hard light, venetian-blind shadows");
  if (got[Palette].empty())
    add(got[Palette], genreDark || dark ? "desaturated cold palette"
                      : light           ? "bright cheerful palette"
                                        : "natural balanced palette");
  if (got[Contrast].empty())
    add(got[Contrast], genreDark || dark ? "hard contrast, crushed blacks" : "moderate contrast");
  if (got[Grain].empty()) add(got[Grain], genreDark ? "fine film grain" : "subtle fine grain");
  if (got[Lens].empty()) add(got[Lens], genreDark ? "35mm spherical lens, tight framing" : "35mm spherical lens");
  if (got[Light].empty())
    add(got[Light], genreDark ? "low-key motivated lighting"
                    : light   ? "soft high-key lighting"
                              : "motivated natural lighting");
  // classic noir is a period look; nothing else given means today
  if (got[Era].empty()) add(got[Era], noir ? "1940s period look" : "contemporary setting");
  std::string genre = got[Genre].empty() ? "cinematic" : text::join(got[Genre], ", ") + " cinematic";
  std::string out = text::upperFirst(genre) + " look. Palette: " + text::join(got[Palette], ", ") +
                    ". Contrast: " + text::join(got[Contrast], ", ") + ". Grain: " + text::join(got[Grain], ", ") +
                    ". Lens: " + text::join(got[Lens], ", ") + ". Lighting: " + text::join(got[Light], ", ") +
                    ". Era: " + text::join(got[Era], ", ") + ".";
  std::string given = text::flatten(input);
  // the style is English: a Russian direction keeps only the clauses the engine can translate
  std::string dirEn = text::isCyrillic(given) ? text::trim(ruToEn(given, {}, true)) : given;
  while (!dirEn.empty() && (dirEn[0] == ',' || dirEn[0] == ':' || dirEn[0] == ' ')) dirEn.erase(0, 1);
  if (!dirEn.empty()) out += " Direction: " + text::sentenceEnd(text::clip(dirEn, 220));
  return out;
}

std::string styleFromImage(const ImageStats& s, std::string_view direction) {
  std::string key = s.meanLuma < 0.3    ? "low-key, dark exposure"
                    : s.meanLuma > 0.62 ? "high-key, bright exposure"
                                        : "mid-key, balanced exposure";
  std::string contrast = s.contrast > 0.24   ? "high contrast with deep blacks and bright highlights"
                         : s.contrast < 0.12 ? (s.range > 0.55 ? "low overall contrast with bright point highlights"
                                                               : "soft, low contrast")
                                             : "moderate contrast";
  bool mono = s.saturation < 0.04;  // a greyscale frame
  std::string sat = mono                  ? "black-and-white, no colour"
                    : s.saturation > 0.45 ? "rich saturated colour"
                    : s.saturation < 0.18 ? "muted, desaturated colour"
                                          : "natural saturation";
  std::string temp = mono               ? "monochrome grey scale"
                     : s.warmth > 0.05  ? "warm colour temperature, amber and golden tones"
                     : s.warmth < -0.04 ? "cool colour temperature, blue and teal tones"
                                        : "neutral white balance";
  std::vector<std::string> pal;
  for (const auto& p : s.palette) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s #%02X%02X%02X (%d%%)", p.name.c_str(), p.r, p.g, p.b,
                  static_cast<int>(p.share * 100 + 0.5));
    pal.emplace_back(buf);
  }
  std::string light = s.meanLuma < 0.3 ? (s.highlights > 0.01 ? "night or dusk light with small hard practical sources"
                                                              : "dim, moody low light")
                      : s.meanLuma > 0.62 ? "bright, open, diffused light"
                                          : "soft directional light";
  std::string grain = s.contrast > 0.24 || s.meanLuma < 0.3 ? "fine film grain in the shadows" : "clean, fine grain";
  std::string lens =
      s.saturation < 0.18 ? "35mm lens, documentary restraint" : "35mm to 50mm lens, natural perspective";
  std::string out = std::string(mono ? "Black-and-white reference-matched look: " : "Reference-matched look: ") + key +
                    ", " + contrast + ". Palette: " + text::join(pal, ", ") + ". Colour: " + sat + ", " + temp +
                    ". Lighting: " + light + ". Grain: " + grain + ". Lens: " + lens + ".";
  std::string dir = text::flatten(direction);
  if (!dir.empty()) {
    std::string extra = styleFromText(dir);
    std::string dirEn = text::isCyrillic(dir) ? text::trim(ruToEn(dir, {}, true)) : dir;
    if (!dirEn.empty()) out += " Direction: " + text::sentenceEnd(text::clip(dirEn, 220));
    // fold in the direction's own cues (genre, era) from the text style
    size_t era = extra.find("Era: ");
    if (era != std::string::npos) out += " " + extra.substr(era, extra.find('.', era) - era + 1);
  }
  return out;
}

}  // namespace quillary::engine::detail
