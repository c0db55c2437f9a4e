// Timing of the up-down control's auto-repeat: the first repeat comes after
// a pause, then steady repeats; the step grows the longer an arrow is held
// (1, then 5 after two seconds, then 20 after five).
#pragma once

namespace tarvex::platform {

inline constexpr int kUpDownFirstRepeatMs = 400;
inline constexpr int kUpDownRepeatMs = 100;

[[nodiscard]] int UpDownStepForHeldTime(int heldMs) noexcept;

}  // namespace tarvex::platform
