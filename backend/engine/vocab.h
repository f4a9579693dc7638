// The built-in engine's film vocabulary: shot sizes, camera angles, camera
// movements and moods. The engine decides in these enumerations and picks the
// words for them only when it writes a row or a prompt; stored rows (either
// language, any case) are read back with `vocabOf`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text.h"

namespace quillary::engine::detail {

struct Label {
  std::string_view en, ru;
};

enum class ShotSize {
  ExtremeWide,
  Wide,
  MediumWide,
  Medium,
  MediumCloseUp,
  CloseUp,
  ExtremeCloseUp,
  Insert,
  TwoShot,
  OverTheShoulder,
  PointOfView,
};
enum class Angle { EyeLevel, High, Low, BirdsEye, Dutch, OverTheShoulder };
enum class Movement { Static, SlowPushIn, Pan, Tracking, Handheld, PullBack, PushIn, FreezeFrame };
// Calm is what a scene reads as when nothing else scores.
enum class Mood { Tense, Comic, Joyful, Melancholic, Angry, Romantic, Mysterious, Calm };

// Labels in enumeration order.
inline constexpr std::array<Label, 11> kShotSizeLabels = {{
    {"Extreme wide shot", "Сверхобщий план"},
    {"Wide shot", "Общий план"},
    {"Medium wide shot", "Средне-общий план"},
    {"Medium shot", "Средний план"},
    {"Medium close-up", "Крупно-средний план"},
    {"Close-up", "Крупный план"},
    {"Extreme close-up", "Деталь"},
    {"Insert", "Вставка"},
    {"Two-shot", "Двойной план"},
    {"Over-the-shoulder", "Через плечо"},
    {"Point of view", "Субъективный план"},
}};
inline constexpr std::array<Label, 6> kAngleLabels = {{
    {"Eye level", "На уровне глаз"},
    {"High angle", "Верхний ракурс"},
    {"Low angle", "Нижний ракурс"},
    {"Bird's-eye view", "Вид сверху"},
    {"Dutch angle", "Голландский угол"},
    {"Over-the-shoulder", "Через плечо"},
}};
inline constexpr std::array<Label, 8> kMovementLabels = {{
    {"Static", "Статика"},
    {"Slow push in", "Медленный наезд"},
    {"Pan", "Панорама"},
    {"Tracking", "Сопровождение"},
    {"Handheld", "Ручная камера"},
    {"Pull back", "Отъезд"},
    {"Push in", "Наезд"},
    {"Freeze frame", "Стоп-кадр"},
}};
inline constexpr std::array<Label, 8> kMoodLabels = {{
    {"tense", "напряжённое"},
    {"comic", "комичное"},
    {"joyful", "радостное"},
    {"melancholic", "грустное"},
    {"angry", "гневное"},
    {"romantic", "романтичное"},
    {"mysterious", "таинственное"},
    {"calm", "спокойное"},
}};

template <class E>
struct Vocab;
template <>
struct Vocab<ShotSize> {
  static constexpr const auto& labels = kShotSizeLabels;
};
template <>
struct Vocab<Angle> {
  static constexpr const auto& labels = kAngleLabels;
};
template <>
struct Vocab<Movement> {
  static constexpr const auto& labels = kMovementLabels;
};
template <>
struct Vocab<Mood> {
  static constexpr const auto& labels = kMoodLabels;
};

template <class E>
std::string label(E value, bool ru) {
  const Label& l = Vocab<E>::labels[static_cast<size_t>(value)];
  return std::string(ru ? l.ru : l.en);
}

// The term a label in either language names (case and blanks aside); nothing
// for other words.
template <class E>
std::optional<E> vocabOf(std::string_view written) {
  static const auto lowered = [] {
    std::array<std::pair<std::string, std::string>, Vocab<E>::labels.size()> out;
    for (size_t k = 0; k < out.size(); ++k)
      out[k] = {text::lower(Vocab<E>::labels[k].en), text::lower(Vocab<E>::labels[k].ru)};
    return out;
  }();
  std::string low = text::lower(text::flatten(written));
  for (size_t k = 0; k < lowered.size(); ++k)
    if (low == lowered[k].first || low == lowered[k].second) return static_cast<E>(k);
  return std::nullopt;
}

}  // namespace quillary::engine::detail
