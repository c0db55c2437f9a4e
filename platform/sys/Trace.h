// The field trace: with TARVEX_DEBUG=1 in the environment, the program writes
// one line to standard error for each decision an operator cannot see in the
// window: why a port is not listed or is refused, what an adapter proved of
// itself, every hold and release of the commands, every relock and its cause,
// every recording started and stopped. Off by default; the variable is read
// once, and a call costs one test of a flag before anything is formatted.
//
// Its own file, in the lowest layer and plain C++, so that every layer on
// both systems can trace without depending on anything above it. A line
// names no secret: only port names, paths, adapter identities and decisions.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace tarvex::trace {

namespace detail {

// Whether a value of TARVEX_DEBUG turns the trace on: anything but unset,
// empty or "0".
[[nodiscard]] bool SwitchedOn(const char* value) noexcept;

// The switch, read from the environment on the first call.
[[nodiscard]] bool ReadOnce() noexcept;

void Append(std::string& line, std::string_view text);
void Append(std::string& line, const std::string& text);
void Append(std::string& line, const char* text);
void Append(std::string& line, char c) = delete;
void Append(std::string& line, bool value);
void Append(std::string& line, long long value);
void Append(std::string& line, unsigned long long value);
template <typename Integer>
requires std::is_integral_v<Integer>
void Append(std::string& line, Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
        Append(line, static_cast<long long>(value));
    } else {
        Append(line, static_cast<unsigned long long>(value));
    }
}

// Writes "tarvex: <topic>: <text>" and a line end in one write, with every
// control character of the text shown as \xNN so that one event stays one
// line whatever a port name holds.
void Write(std::string_view topic, const std::string& text) noexcept;

}  // namespace detail

// True when TARVEX_DEBUG turns the trace on.
[[nodiscard]] inline bool Enabled() noexcept {
    static const bool enabled = detail::ReadOnce();
    return enabled;
}

// One line under `topic`, made of `parts` (text, numbers, bools) written one
// after the other. Nothing is formatted when the trace is off.
template <typename... Parts>
void Say(std::string_view topic, const Parts&... parts) noexcept {
    if (!Enabled()) {
        return;
    }
    try {
        std::string text;
        (detail::Append(text, parts), ...);
        detail::Write(topic, text);
    } catch (...) {
        // Out of memory while tracing: the line is lost, the program goes on.
    }
}

// The panel locked again for the controller on the line: mode and throttle
// back to 0, "Enable Ctrl" shown. `cause` says what made it.
inline void Relock(std::string_view cause) noexcept {
    Say("relock", cause);
}

}  // namespace tarvex::trace
