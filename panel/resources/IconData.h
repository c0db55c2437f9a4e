// The application icon, generated at build time from icons/tarvex-128.png:
// on Windows as the PNG file, which the system decodes at each size it
// draws the icon at; elsewhere as its pixels, which the window is given as
// they are (decoding the PNG at each start cost some 2 M instructions, a
// fiftieth of the start-up).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex {

#if defined(_WIN32)
extern const unsigned char kApplicationIconPng[];
extern const std::size_t kApplicationIconPngSize;
#else
// 0xAARRGGBB, row after row.
extern const std::uint32_t kApplicationIconPixels[];
extern const int kApplicationIconPixelsWidth;
extern const int kApplicationIconPixelsHeight;
#endif

}  // namespace tarvex
