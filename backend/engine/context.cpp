// A scene seen in its whole screenplay and the project's character bible: the
// people introduced in other scenes with their aliases and descriptions, and the
// time of day carried from the scenes before, which the scene's own text may not say.
#include <algorithm>
#include <memory>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

struct ScriptContext {
  unsigned long generation = 0;  // tells one parsed screenplay from the next
  std::shared_ptr<const std::string> source;
  std::string_view content;
  ParsedScript parsed;
  std::vector<const ParsedScene*> scenes;
  Cast cast;
  std::vector<std::string> times;  // per parsed scene: its own time, or the one carried to it
};

// The scenes of one screenplay are storyboarded and prompted one after another, so the
// last screenplay read is kept per thread rather than parsed and cast for every call.
const ScriptContext& scriptContext(const std::shared_ptr<const std::string>& source) {
  thread_local std::unique_ptr<ScriptContext> last;
  thread_local unsigned long generations = 0;
  // the same shared text is the same screenplay; another copy is compared once
  if (last && last->source == source) return *last;
  if (last && *last->source == *source) {
    last->source = source;
    last->content = *source;
    return *last;
  }
  auto ctx = std::make_unique<ScriptContext>();
  ctx->generation = ++generations;
  ctx->source = source;
  ctx->content = *source;
  ctx->parsed = parseScreenplay(ctx->content);
  for (const auto& s : ctx->parsed.scenes) ctx->scenes.push_back(&s);
  ctx->cast = buildCast(ctx->scenes);
  // as the breakdown does: a heading without a time, or "LATER", keeps the time before
  std::string lastTime;
  for (const auto& ps : ctx->parsed.scenes) {
    std::string tod = ps.heading.time_of_day;
    if ((tod.empty() && !ps.prologue) || isContinuityTime(tod)) tod = lastTime.empty() ? tod : lastTime;
    if (!tod.empty() && !isContinuityTime(tod)) lastTime = tod;
    ctx->times.push_back(tod);
  }
  last = std::move(ctx);
  return *last;
}

// Which parsed scene of the screenplay a scene is: where its text stands, else its heading.
size_t locate(const ScriptContext& ctx, std::string_view sceneText, const std::optional<Scene>& row) {
  std::string_view needle = text::trimView(sceneText);
  if (text::length(needle) >= 12) {
    size_t at = ctx.content.find(needle);
    if (at != std::string::npos)
      for (size_t i = 0; i < ctx.parsed.scenes.size(); ++i)
        if (at >= ctx.parsed.scenes[i].begin && at < std::max(ctx.parsed.scenes[i].end, ctx.parsed.scenes[i].begin + 1))
          return i;
  }
  if (!row) return Cast::npos;
  std::string title = text::trim(row->title);
  if (title.empty()) return Cast::npos;
  auto same = [&](size_t i) {
    return !ctx.parsed.scenes[i].prologue && text::trim(ctx.parsed.scenes[i].heading.text) == title;
  };
  // the breakdown numbers every parsed scene in order
  size_t n = row->scene_number > 0 ? static_cast<size_t>(row->scene_number - 1) : Cast::npos;
  if (n < ctx.parsed.scenes.size() && same(n)) return n;
  size_t found = Cast::npos;
  for (size_t i = 0; i < ctx.parsed.scenes.size(); ++i)
    if (same(i)) {
      if (found != Cast::npos) return Cast::npos;  // the heading is used twice: no guess
      found = i;
    }
  return found;
}

// Pieces of a bible entry short enough for "Anna (70s, grey hair in a bun)".
std::string bibleDescriptor(const Character& c) {
  std::vector<std::string> bits;
  for (const std::string* v : {&c.appearance.hair, &c.appearance.distinguishing_features, &c.wardrobe.wardrobe}) {
    std::string t = text::flatten(*v);
    if (!t.empty() && text::length(t) <= 80 && std::find(bits.begin(), bits.end(), t) == bits.end()) bits.push_back(t);
    if (bits.size() == 2) break;
  }
  return text::join(bits, ", ");
}

}  // namespace

void pruneSharedForms(Cast& cast) {
  for (size_t i = 0; i < cast.members.size(); ++i) {
    auto& forms = cast.members[i].forms;
    if (forms.size() < 2) continue;
    forms.erase(std::remove_if(forms.begin() + 1, forms.end(),
                               [&](const std::string& f) {
                                 if (f.find(' ') != std::string::npos) return false;
                                 for (size_t j = 0; j < cast.members.size(); ++j) {
                                   if (j == i) continue;
                                   for (const auto& g : cast.members[j].forms)
                                     for (const auto& w : text::words(g))
                                       if (w == f) return true;
                                 }
                                 return false;
                               }),
                forms.end());
  }
}

void addBible(Cast& cast, const std::vector<Character>& characters) {
  bool added = false;
  for (const auto& c : characters) {
    std::string name = text::flatten(c.name);
    if (name.empty()) continue;
    size_t i = cast.find(name);
    if (i == Cast::npos) {
      std::string low = text::lower(name);
      for (size_t m = 0; m < cast.members.size() && i == Cast::npos; ++m)
        if (std::find(cast.members[m].forms.begin(), cast.members[m].forms.end(), low) != cast.members[m].forms.end())
          i = m;
    }
    if (i == Cast::npos) {
      CastMember m;
      m.key = characterKey(unifyScript(text::upper(name)));
      if (m.key.empty()) continue;
      m.name = name;
      m.introduced = true;
      m.forms = nameForms({name}).front();
      cast.members.push_back(std::move(m));
      i = cast.members.size() - 1;
      added = true;
    }
    CastMember& m = cast.members[i];
    // the screenplay's own words first; the bible fills what they leave open
    if (!m.gender) m.gender = c.appearance.gender == "Female" ? 'f' : c.appearance.gender == "Male" ? 'm' : 0;
    if (m.age.empty()) {
      std::string age = text::flatten(c.appearance.approximate_age);
      if (!age.empty() && text::length(age) <= 12) m.age = age;
    }
    if (m.kind.empty()) {
      for (std::string_view prefix : {"animal: ", "животное: "})
        if (text::startsWith(c.appearance.body_type, prefix))
          m.kind = text::trim(c.appearance.body_type.substr(prefix.size()));
    }
    if (m.descriptor.empty() && m.kind != "device") m.descriptor = bibleDescriptor(c);
  }
  if (added) pruneSharedForms(cast);
}

const SceneContext& sceneContext(const ParsedScene* parsed, std::string_view sceneText, const std::optional<Scene>& row,
                                 const std::shared_ptr<const std::string>& screenplay,
                                 const std::vector<Character>& characters) {
  // the scene's own text, parsed only when the screenplay does not already hold it
  ParsedScene own;
  auto scene = [&]() -> const ParsedScene& {
    if (parsed) return *parsed;
    ParsedScript ps = parseScreenplay(sceneText);
    if (!ps.scenes.empty()) own = ps.scenes.front();
    for (size_t k = 1; k < ps.scenes.size(); ++k)
      own.elements.insert(own.elements.end(), ps.scenes[k].elements.begin(), ps.scenes[k].elements.end());
    parsed = &own;
    return own;
  };
  // The shots of one scene are prompted one after another with the same context.
  thread_local struct {
    unsigned long generation = 0;
    std::string sceneText, title, bible;
    int number = 0;
    SceneContext value;
  } memo;
  std::string bible;
  for (const auto& c : characters)
    for (const std::string* v : {&c.name, &c.appearance.gender, &c.appearance.approximate_age, &c.appearance.body_type,
                                 &c.appearance.hair, &c.appearance.distinguishing_features, &c.wardrobe.wardrobe})
      (bible += *v) += '\x1f';
  const bool whole = screenplay && !text::trimView(*screenplay).empty();
  if (whole) {
    const ScriptContext& ctx = scriptContext(screenplay);
    const std::string title = row ? row->title : std::string();
    const int number = row ? row->scene_number : 0;
    if (memo.generation == ctx.generation && memo.sceneText == sceneText && memo.title == title &&
        memo.number == number && memo.bible == bible)
      return memo.value;
    SceneContext out;
    size_t at = locate(ctx, sceneText, row);
    if (at != Cast::npos) {
      out.cast = ctx.cast;
      out.time = ctx.times[at];
    } else {
      // an edited scene the screenplay no longer holds word for word: its people join the rest
      std::vector<const ParsedScene*> all = ctx.scenes;
      all.push_back(&scene());
      out.cast = buildCast(all);
    }
    addBible(out.cast, characters);
    memo.generation = ctx.generation;
    memo.sceneText = std::string(sceneText);
    memo.title = title;
    memo.number = number;
    memo.bible = std::move(bible);
    memo.value = std::move(out);
    return memo.value;
  }
  memo.generation = 0;
  memo.value = SceneContext{buildCast({&scene()}), {}};
  addBible(memo.value.cast, characters);
  return memo.value;
}

}  // namespace quillary::engine::detail
