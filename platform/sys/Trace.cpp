#include "platform/sys/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvex::trace::detail {

bool SwitchedOn(const char* value) noexcept {
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

bool ReadOnce() noexcept {
    return SwitchedOn(std::getenv("TARVEX_DEBUG"));
}

void Append(std::string& line, std::string_view text) {
    line.append(text);
}

void Append(std::string& line, const std::string& text) {
    line.append(text);
}

void Append(std::string& line, const char* text) {
    line.append(text != nullptr ? text : "(null)");
}

void Append(std::string& line, bool value) {
    line.append(value ? "yes" : "no");
}

void Append(std::string& line, long long value) {
    line.append(std::to_string(value));
}

void Append(std::string& line, unsigned long long value) {
    line.append(std::to_string(value));
}

namespace {

void AppendShown(std::string& line, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0F];
        } else {
            line += c;
        }
    }
}

}  // namespace

void Write(std::string_view topic, const std::string& text) noexcept {
    try {
        std::string line = "tarvex: ";
        AppendShown(line, topic);
        line += ": ";
        AppendShown(line, text);
        line += '\n';
        // One call for the whole line: lines from the worker and the UI
        // thread do not interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // Out of memory while tracing: the line is lost, the program goes on.
    }
}

}  // namespace tarvex::trace::detail
