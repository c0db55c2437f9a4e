// The objects behind the drawing handles. Fonts, bitmaps, brushes and pens
// are reference counted: the wrapper that created one holds a reference, and
// so does every context or window that has it selected or set, so that an
// object deleted by its creator stays valid for those still using it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <atomic>
#include <utility>

#include "platform/ui/WinUser.h"

namespace tarvex::platform {

struct GdiObject {
    GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;
    std::atomic<int> refs{1};
};

inline void AddRef(GdiObject* object) noexcept {
    if (object != nullptr) {
        object->refs.fetch_add(1, std::memory_order_relaxed);
    }
}
inline void Release(GdiObject* object) noexcept {
    if (object != nullptr && object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete object;  // the last reference owned it
    }
}

// A counted reference to a GDI object.
template <class T>
class GdiRef {
  public:
    GdiRef() = default;
    explicit GdiRef(T* object) noexcept : object_(object) { AddRef(object_); }
    GdiRef(const GdiRef& other) noexcept : object_(other.object_) { AddRef(object_); }
    GdiRef& operator=(GdiRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GdiRef() { Release(object_); }
    [[nodiscard]] T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

struct FontObject final : GdiObject {
    LOGFONT logFont{};
    QFont font;
};

struct BitmapObject final : GdiObject {
    QImage image;
};

struct BrushObject final : GdiObject {
    COLORREF colour = 0;
};

struct PenObject final : GdiObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};

// Icons live as long as the resource table that owns them.
struct IconObject {
    QImage image;  // ARGB32 premultiplied
};

[[nodiscard]] FontObject* NewFont(const LOGFONT& logFont);  // one reference, the caller's
[[nodiscard]] QFont QFontFromLogFont(const LOGFONT& logFont);
[[nodiscard]] const LOGFONT& DefaultLogFont();
// The face the framework's own text in `font` is measured and drawn in (see
// FaceText.h): the same metrics and glyphs as the font's own engine.
[[nodiscard]] QRawFont FaceOf(const QFont& font);

[[nodiscard]] inline QRgb ToQRgb(COLORREF c) noexcept {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
[[nodiscard]] inline COLORREF ToColorRef(QRgb c) noexcept {
    return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
               static_cast<BYTE>(qBlue(c)));
}

}  // namespace tarvex::platform
