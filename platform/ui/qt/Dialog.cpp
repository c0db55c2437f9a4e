#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/qt/FreedMemory.h"
#include "platform/ui/qt/NativeWindow.h"

using namespace tarvex;

namespace tarvex::platform {

namespace {

DialogBaseUnits BaseUnitsOf(HFONT font) {
    const QFontMetrics metrics(font != nullptr ? font->font : QFontFromLogFont(DefaultLogFont()));
    return BaseUnitsFromMetrics(metrics.horizontalAdvance(QString::fromLatin1(kBaseUnitSample)),
                                metrics.ascent() + metrics.descent());
}

}  // namespace
}  // namespace tarvex::platform

namespace {

// The dialogs whose modal loops run now, outermost first (UI thread only).
std::vector<CDialog*> g_runningModals;

class RunningModal {
  public:
    explicit RunningModal(CDialog* dialog) : dialog_(dialog) { g_runningModals.push_back(dialog); }
    RunningModal(const RunningModal&) = delete;
    RunningModal& operator=(const RunningModal&) = delete;
    ~RunningModal() { std::erase(g_runningModals, dialog_); }

  private:
    CDialog* dialog_;
};

// The icon a "Static" with SS_ICON shows: its text names the resource
// ("#<id>"). Looked up here, before the control exists, so that the control
// windows need not know the resource table.
HICON TemplateIcon(const platform::DialogItemTemplate& item) {
    const std::string& text = item.text;
    if (platform::CanonicalClassName(item.className) != "Static" ||
        (item.style & SS_TYPEMASK) != SS_ICON || text.size() < 2 || text[0] != '#' ||
        text.find_first_not_of("0123456789", 1) != std::string::npos) {
        return nullptr;
    }
    return LoadIconResource(static_cast<UINT>(std::stoul(text.substr(1))));
}

}  // namespace

bool EndAllModalDialogs(int result) {
    // Toolkit dialogs (message boxes) run their own nested loops, which
    // must end before any loop around them can.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
    const std::vector<CDialog*> running = g_runningModals;
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        (*it)->EndDialog(result);
    }
    return !running.empty();
}

namespace {

// The dialog windows that run without a modal loop, each owned here from
// Create to DestroyWindow or to the end of the window that owns it.
struct ModelessEntry {
    std::unique_ptr<platform::NativeWindow> window;
    HWND owner = nullptr;
};
std::vector<ModelessEntry> g_modeless;

// The application's font is `font` for the scope's lifetime, then what it
// was. A line edit lays its first, empty text out in the application's font,
// before it is given a font of its own, and each font the font database is
// asked for costs a fontconfig match of its own (more than the text costs):
// while a dialog's controls are made, the application's font is the dialog's,
// whose engine the dialog's base units have loaded, so that no engine is
// loaded for a layout that is thrown away at once.
class ApplicationFontScope {
  public:
    explicit ApplicationFontScope(const QFont& font) : previous_(QApplication::font()) {
        QApplication::setFont(font);
    }
    ApplicationFontScope(const ApplicationFontScope&) = delete;
    ApplicationFontScope& operator=(const ApplicationFontScope&) = delete;
    ~ApplicationFontScope() { QApplication::setFont(previous_); }

  private:
    QFont previous_;
};

// The window of a template with its controls, each given the template's font.
std::unique_ptr<platform::NativeWindow> BuildDialogWindow(const platform::DialogTemplate& tmpl,
                                                          HWND owner) {
    // The window and every control hold their own reference to the font.
    CFont font;
    const LOGFONT lf = platform::TemplateLogFont(tmpl);
    font.CreateFontIndirect(&lf);
    const platform::DialogBaseUnits units = platform::BaseUnitsOf(font.m_hObject);
    std::unique_ptr<platform::NativeWindow> window = platform::CreateDialogWindow(
        tmpl.caption, tmpl.style, tmpl.exStyle, platform::DialogXToPixels(tmpl.cx, units),
        platform::DialogYToPixels(tmpl.cy, units), font.m_hObject, owner);
    const ApplicationFontScope controlsFont(font.m_hObject->font);
    for (const platform::DialogItemTemplate& item : tmpl.items) {
        const RECT px = platform::DialogRectToPixels(item.x, item.y, item.cx, item.cy, units);
        platform::CreateControl(*window, item.className, item.text, item.id, item.style,
                                item.exStyle, px, font.m_hObject, TemplateIcon(item));
    }
    return window;
}

// Gives the focus to the first enabled, visible tab stop, as a dialog's
// WM_INITDIALOG asks for when it returns non-zero.
void FocusFirstTabStop(platform::NativeWindow& window) {
    for (platform::NativeWindow* c = window.FirstChild(); c != nullptr; c = c->NextSibling()) {
        if ((c->Style() & (WS_TABSTOP | WS_DISABLED)) == WS_TABSTOP &&
            (c->Style() & WS_VISIBLE) != 0 && c->Widget() != nullptr) {
            c->Widget()->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Ends one modeless dialog window: the dialogs it owns first, then
// WM_DESTROY to it and its controls, then the window, which detaches the
// objects attached to it.
void DestroyModelessEntry(std::vector<ModelessEntry>::iterator entry);

// Ends the modeless dialogs owned by `owner`, before the owner's widget goes
// and takes their widgets with it.
void DestroyModelessOwnedBy(HWND owner) {
    for (;;) {
        const auto entry =
            std::find_if(g_modeless.begin(), g_modeless.end(),
                         [owner](const ModelessEntry& e) { return e.owner == owner; });
        if (entry == g_modeless.end()) {
            return;
        }
        DestroyModelessEntry(entry);
    }
}

void DestroyModelessEntry(std::vector<ModelessEntry>::iterator entry) {
    std::unique_ptr<platform::NativeWindow> window = std::move(entry->window);
    g_modeless.erase(entry);
    DestroyModelessOwnedBy(window.get());
    window->SendDestroy();
    window.reset();
}

HWND DefaultOwner(CWnd* parent, const CWnd* self) {
    if (parent != nullptr) {
        return parent->m_hWnd;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != self
               ? app->m_pMainWnd->m_hWnd
               : nullptr;
}

}  // namespace

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    const platform::DialogTemplate* tmpl =
        templateId == 0 ? m_pTemplate : platform::FindDialogTemplate(templateId);
    if (tmpl == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    if (templateId != 0) {
        m_nIDTemplate = templateId;
    }
    m_pParentWnd = parent;
    const HWND owner = DefaultOwner(parent, this);
    std::unique_ptr<platform::NativeWindow> window = BuildDialogWindow(*tmpl, owner);
    // Input reaches it while its owner waits in a modal loop: a window owned
    // by the modal one is not blocked by it.
    window->Widget()->setWindowModality(Qt::NonModal);
    m_pTemplate = tmpl;
    m_bModeless = true;
    platform::NativeWindow& native = *window;
    g_modeless.push_back(ModelessEntry{std::move(window), owner});
    SubclassWindow(&native);
    if (SendMessage(WM_INITDIALOG) != 0) {
        FocusFirstTabStop(native);
    }
    if ((tmpl->style & WS_VISIBLE) != 0 && native.Widget() != nullptr) {
        native.Widget()->show();
    }
    return TRUE;
}

CDialog::~CDialog() {
    DestroyWindow();
}

BOOL CDialog::DestroyWindow() {
    HWND window = m_hWnd;
    const auto entry = std::find_if(g_modeless.begin(), g_modeless.end(), [window](const auto& e) {
        return window != nullptr && e.window.get() == window;
    });
    if (entry == g_modeless.end()) {
        return CWnd::DestroyWindow();
    }
    DestroyModelessEntry(entry);
    m_bModeless = false;
    return TRUE;
}

void CDialog::SetAccelerators(std::span<const ACCEL> table) {
    m_accelerators.assign(table.begin(), table.end());
}

INT_PTR CDialog::DoModal() {
    const platform::DialogTemplate* tmpl =
        m_pTemplate != nullptr ? m_pTemplate : platform::FindDialogTemplate(m_nIDTemplate);
    if (tmpl == nullptr || m_hWnd != nullptr) {
        return -1;
    }
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    std::unique_ptr<platform::NativeWindow> window = BuildDialogWindow(*tmpl, owner);
    m_pTemplate = tmpl;
    m_nModalResult = -1;
    SubclassWindow(window.get());

    if (SendMessage(WM_INITDIALOG) != 0) {
        FocusFirstTabStop(*window);
    }
    // A modal dialog is always shown, with or without WS_VISIBLE in its
    // template: a hidden one would hold its owner in a loop that no input
    // can reach. One that OnInitDialog already showed keeps its state.
    QWidget* widget = window->Widget();
    if (!platform::ModalLoopEnded(*window) && widget != nullptr && !widget->isVisible()) {
        window->SetStyleBits(WS_VISIBLE, true);
        widget->show();
    }
    {
        const RunningModal running(this);
        platform::RunModalLoop(*window);
    }

    window->SendDestroy();
    DestroyModelessOwnedBy(window.get());
    window.reset();  // detaches this object and every attached control
    m_hWnd = nullptr;
    platform::ReturnFreedMemoryToTheSystem();
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    if (m_hWnd != nullptr) {
        platform::EndModalLoop(*m_hWnd);
    }
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    if (m_pTemplate != nullptr) {
        for (const platform::DialogInitEntry& entry : m_pTemplate->initData) {
            CWnd* control = GetDlgItem(entry.controlId);
            if (control == nullptr) {
                continue;
            }
            for (const std::string& s : entry.strings) {
                control->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
            }
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

// Qt scales a window by its device pixel ratio without moving a widget or
// changing a font: the dialog's own layout stays as it is.
bool CDialog::KeepOwnLayoutOnDpiChange() {
    return true;
}

void CDialog::MapDialogRect(LPRECT rect) const {
    if (rect == nullptr) {
        return;
    }
    const platform::DialogBaseUnits units = GetBaseUnits();
    *rect = RECT{platform::DialogXToPixels(rect->left, units),
                 platform::DialogYToPixels(rect->top, units),
                 platform::DialogXToPixels(rect->right, units),
                 platform::DialogYToPixels(rect->bottom, units)};
}

platform::DialogBaseUnits CDialog::GetBaseUnits() const {
    return platform::BaseUnitsOf(m_hWnd != nullptr ? m_hWnd->Font() : nullptr);
}
