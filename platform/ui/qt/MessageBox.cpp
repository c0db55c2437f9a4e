#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <map>
#include <memory>

#include "platform/ui/Dialog.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/NativeWindow.h"

using namespace tarvex;

namespace tarvex::platform {
namespace {

// Measures in dialog units.
constexpr int kMargin = 7;
constexpr int kIconSize = 21;
constexpr int kIconGap = 9;
constexpr int kTextMaxWidth = 260;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kButtonRowGap = 9;
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0xFFFE;

// The system's icons for the four kinds, made once from the style's own and
// kept for the life of the program, like every icon handed out.
HICON SystemIcon(MessageBoxIcon kind) {
    static std::map<MessageBoxIcon, std::unique_ptr<IconObject>> icons;
    if (kind == MessageBoxIcon::None) {
        return nullptr;
    }
    auto& slot = icons[kind];
    if (!slot) {
        QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
        switch (kind) {
            case MessageBoxIcon::Error:
                pixmap = QStyle::SP_MessageBoxCritical;
                break;
            case MessageBoxIcon::Question:
                pixmap = QStyle::SP_MessageBoxQuestion;
                break;
            case MessageBoxIcon::Warning:
                pixmap = QStyle::SP_MessageBoxWarning;
                break;
            default:
                break;
        }
        const int size = GetSystemMetrics(SM_CXICON);
        slot = std::make_unique<IconObject>();
        slot->image = QApplication::style()
                          ->standardIcon(pixmap)
                          .pixmap(size, size)
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return slot.get();
}

// The text's size in dialog units, wrapped at the widest line a box allows.
SIZE TextSize(const DialogTemplate& tmpl, const char* text) {
    const QFontMetrics metrics(QFontFromLogFont(TemplateLogFont(tmpl)));
    const DialogBaseUnits units =
        BaseUnitsFromMetrics(metrics.horizontalAdvance(QString::fromLatin1(kBaseUnitSample)),
                             metrics.ascent() + metrics.descent());
    const int widest = DialogXToPixels(kTextMaxWidth, units);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, widest, 1 << 20),
                                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                              QString::fromUtf8(text));
    // Pixels back to dialog units, rounded up, with a unit to spare.
    const auto toUnits = [](int pixels, int base, int per) {
        return base > 0 ? (pixels * per + base - 1) / base + 1 : pixels;
    };
    return SIZE{toUnits(bounds.width(), units.x, 4), toUnits(bounds.height(), units.y, 8)};
}

DialogTemplate BoxTemplate(const MessageBoxPlan& plan, const char* text, const char* caption) {
    DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    if (plan.escapeResult) {
        tmpl.style |= WS_SYSMENU;  // a close box only where it has an answer
    }
    tmpl.caption = caption;
    tmpl.fontFace = "MS Shell Dlg";
    tmpl.pointSize = 8;

    const SIZE textSize = TextSize(tmpl, text);
    const bool hasIcon = plan.icon != MessageBoxIcon::None;
    const int textLeft = hasIcon ? kMargin + kIconSize + kIconGap : kMargin;
    const int contentHeight = std::max(hasIcon ? kIconSize : 0, static_cast<int>(textSize.cy));
    const int textTop = kMargin + (contentHeight - textSize.cy) / 2;
    const int count = static_cast<int>(plan.buttons.size());
    const int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    const int width =
        std::max(textLeft + static_cast<int>(textSize.cx) + kMargin, rowWidth + 2 * kMargin);
    const int rowTop = kMargin + contentHeight + kButtonRowGap;
    tmpl.cx = static_cast<short>(width);
    tmpl.cy = static_cast<short>(rowTop + kButtonHeight + kMargin);

    const auto item = [](const char* cls, std::string itemText, int id, int x, int y, int cx,
                         int cy, DWORD style) {
        return DialogItemTemplate{cls,
                                  std::move(itemText),
                                  id,
                                  static_cast<short>(x),
                                  static_cast<short>(y),
                                  static_cast<short>(cx),
                                  static_cast<short>(cy),
                                  WS_CHILD | WS_VISIBLE | style,
                                  0};
    };
    if (hasIcon) {
        tmpl.items.push_back(
            item("Static", "", kIconId, kMargin, kMargin, kIconSize, kIconSize, SS_ICON));
    }
    tmpl.items.push_back(item("Static", text, kTextId, textLeft, textTop,
                              static_cast<int>(textSize.cx), static_cast<int>(textSize.cy),
                              SS_LEFT | SS_NOPREFIX));
    int x = width - kMargin - rowWidth;
    for (std::size_t i = 0; i < plan.buttons.size(); ++i) {
        const DWORD kind = i == plan.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        tmpl.items.push_back(item("Button", plan.buttons[i].text, plan.buttons[i].id, x, rowTop,
                                  kButtonWidth, kButtonHeight,
                                  kind | WS_TABSTOP | (i == 0 ? WS_GROUP : 0)));
        x += kButtonWidth + kButtonGap;
    }
    return tmpl;
}

// The box: ends with the id of the button clicked, or with the escape
// answer for Esc and the close box when it has one.
class MessageBoxDialog final : public CDialog {
  public:
    MessageBoxDialog(const DialogTemplate& tmpl, CWnd* owner, const MessageBoxPlan& plan)
        : CDialog(tmpl, owner), plan_(plan) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (CWnd* icon = GetDlgItem(kIconId)) {
            SetStaticIcon(*icon->m_hWnd, SystemIcon(plan_.icon));
        }
        CentreOverOwner();
        if (CWnd* chosen = GetDlgItem(plan_.buttons[plan_.defaultButton].id)) {
            chosen->SetFocus();
        }
        return FALSE;  // the focus is set
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            const int id = LOWORD(wParam);
            const bool isButton = std::any_of(plan_.buttons.begin(), plan_.buttons.end(),
                                              [id](const auto& b) { return b.id == id; });
            if (isButton) {
                EndDialog(id);
            } else if (id == IDCANCEL && plan_.escapeResult) {
                EndDialog(*plan_.escapeResult);
            }
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

  private:
    void CentreOverOwner() {
        CRect area;
        if (m_pParentWnd != nullptr && m_pParentWnd->m_hWnd != nullptr) {
            m_pParentWnd->GetWindowRect(&area);
        } else {
            area = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        }
        CRect client;
        GetClientRect(&client);
        MoveWindow(area.left + (area.Width() - client.Width()) / 2,
                   area.top + (area.Height() - client.Height()) / 2, client.Width(),
                   client.Height(), FALSE);
    }

    MessageBoxPlan plan_;
};

}  // namespace
}  // namespace tarvex::platform

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    if (QApplication::instance() == nullptr) {
        return 0;
    }
    const platform::MessageBoxPlan plan = platform::PlanMessageBox(type);
    const platform::DialogTemplate tmpl = platform::BoxTemplate(
        plan, text != nullptr ? text : "", caption != nullptr ? caption : "Error");
    platform::MessageBoxDialog box(tmpl, owner != nullptr ? CWnd::FromHandle(owner) : nullptr,
                                   plan);
    const INT_PTR answer = box.DoModal();
    return answer > 0 ? static_cast<int>(answer) : 0;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT /*helpId*/) {
    CWinApp* app = AfxGetApp();
    CWnd* main = app != nullptr ? app->m_pMainWnd : nullptr;
    const CString caption = app != nullptr ? app->m_strAppName : CString();
    return MessageBox(main != nullptr ? main->m_hWnd : nullptr, text, caption.GetString(), type);
}
