// Text between the framework and the system: the framework's strings are
// UTF-8, the system's wide ("W") calls take UTF-16. Kept apart so that every
// conversion goes through one pair of functions.
#pragma once

#include <string>
#include <string_view>

namespace tarvex::platform {

[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view utf16);

}  // namespace tarvex::platform
