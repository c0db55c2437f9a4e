// How much of the style's drawn control faces to keep, free of any window
// system.
//
// A style that draws each button face, drop list and frame once per size and
// state into an image, and keeps the image for the next paint, keeps every
// state a control has been seen in (enabled, disabled, focused, in a window
// behind a question box, ...). At the panel's scale a face is 100 to 180 KB,
// so each first sight of a state is a step in the resident memory that stays
// for the run. A quarter of the screen's pixels holds the faces on show at
// once; an older state is dropped and drawn again when it is next seen.
#pragma once

namespace tarvex::platform {

// The budget in KiB for a screen of <width> x <height> device pixels at four
// bytes a pixel, kept between 1 MiB and 64 MiB.
[[nodiscard]] int StyleImageBudgetKiB(int width, int height);

}  // namespace tarvex::platform
