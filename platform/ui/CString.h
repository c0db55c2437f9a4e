// The framework's text type: a plain 8-bit string with the handful of
// operations dialog code uses (length, emptiness, exact comparison, printf
// formatting). Comparison is by character code, position by position.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
  public:
    CString() = default;
    CString(const char* text) : text_(text ? text : "") {}  // NOLINT: implicit like the original
    CString(std::string text) : text_(std::move(text)) {}   // NOLINT
    CString(std::string_view text) : text_(text) {}         // NOLINT

    [[nodiscard]] int GetLength() const noexcept { return static_cast<int>(text_.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return text_.empty(); }
    void Empty() noexcept { text_.clear(); }

    // <0, 0 or >0 by unsigned character codes, like strcmp.
    [[nodiscard]] int Compare(const CString& other) const noexcept;

    // printf-style formatting into this string; returns nothing, like the original.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);

    [[nodiscard]] const char* GetString() const noexcept { return text_.c_str(); }
    operator const char*() const noexcept { return text_.c_str(); }  // NOLINT
    [[nodiscard]] const std::string& str() const noexcept { return text_; }

    friend bool operator==(const CString& a, const CString& b) noexcept {
        return a.text_ == b.text_;
    }
    friend bool operator==(const CString& a, const char* b) noexcept {
        return a.text_ == (b ? b : "");
    }

  private:
    std::string text_;
};
