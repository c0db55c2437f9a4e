#include "platform/ui/win32/DialogTemplateBuilder.h"

#include <cstring>
#include <string>

#include "platform/win32/WideText.h"

namespace tarvex::platform {
namespace {

// Appends little-endian fields to DWORD-aligned storage.
class TemplateWriter {
  public:
    void Word(std::uint16_t value) { Raw(&value, sizeof value); }
    void Dword(std::uint32_t value) { Raw(&value, sizeof value); }
    void Short(std::int16_t value) { Raw(&value, sizeof value); }
    void Byte(std::uint8_t value) { Raw(&value, sizeof value); }
    // A NUL-terminated UTF-16 string.
    void Text(const std::string& utf8) {
        const std::wstring wide = Widen(utf8);
        for (const wchar_t c : wide) {
            Word(static_cast<std::uint16_t>(c));
        }
        Word(0);
    }
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    [[nodiscard]] std::vector<std::uint32_t> Finish() {
        AlignToDword();
        std::vector<std::uint32_t> out(bytes_.size() / 4);
        std::memcpy(out.data(), bytes_.data(), bytes_.size());
        return out;
    }

  private:
    void Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    std::vector<unsigned char> bytes_;
};

bool IsIconStatic(const DialogItemTemplate& item) {
    return _stricmp(item.className.c_str(), "Static") == 0 && (item.style & SS_TYPEMASK) == SS_ICON;
}

}  // namespace

std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl) {
    TemplateWriter w;
    DWORD style = tmpl.style | DS_SETFONT;
    if (tmpl.x == 0 && tmpl.y == 0) {
        style |= DS_CENTER;
    }
    w.Word(1);       // dlgVer
    w.Word(0xFFFF);  // signature: the extended form
    w.Dword(0);      // helpID
    w.Dword(tmpl.exStyle);
    w.Dword(style);
    w.Word(static_cast<std::uint16_t>(tmpl.items.size()));
    w.Short(tmpl.x);
    w.Short(tmpl.y);
    w.Short(tmpl.cx);
    w.Short(tmpl.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog manager's own window class
    w.Text(tmpl.caption);
    w.Word(static_cast<std::uint16_t>(tmpl.pointSize));
    w.Word(static_cast<std::uint16_t>(tmpl.weight));
    w.Byte(tmpl.italic ? 1 : 0);
    w.Byte(DEFAULT_CHARSET);
    w.Text(tmpl.fontFace);

    for (const DialogItemTemplate& item : tmpl.items) {
        w.AlignToDword();
        w.Dword(0);  // helpID
        w.Dword(item.exStyle);
        w.Dword(item.style);
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        w.Dword(static_cast<std::uint32_t>(item.id));
        w.Text(item.className);
        w.Text(IsIconStatic(item) ? std::string() : item.text);
        w.Word(0);  // no creation data
    }
    return w.Finish();
}

}  // namespace tarvex::platform
