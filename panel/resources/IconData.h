// The application icon as PNG bytes, generated at build time from
// icons/tarvex-128.png.
#pragma once

#include <cstddef>

namespace tarvex {

extern const unsigned char kApplicationIconPng[];
extern const std::size_t kApplicationIconPngSize;

}  // namespace tarvex
