#include "platform/ui/CString.h"

#include <cstdio>
#include <cstring>

int CString::Compare(const CString& other) const noexcept {
    // std::string compares through char_traits<char>, which compares as
    // unsigned char: the plain character-code order the callers rely on.
    return text_.compare(other.text_);
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        text_.clear();
        return;
    }
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(needed));
    text_ = std::move(out);
}
