// The window behind an HWND: a Qt widget, the window's identity (class name,
// id, styles), its place in the child chain, and its own behaviour for the
// messages nobody else handled (DefProc). Qt events on the widget become
// messages; a message left to the default processing lets the widget handle
// the event as Qt would.
#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/CString.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/qt/GdiObjects.h"

class CWnd;
class CMenu;

namespace tarvex::platform {

class NativeWindow;

// Receives the Qt events of the window's widget and the window's own
// cross-thread wake-ups and timer ticks; lives on the UI thread.
class WindowBridge final : public QObject {
  public:
    explicit WindowBridge(NativeWindow& window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    NativeWindow& window_;
};

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
};

struct MenuObject {
    std::vector<MenuItem> items;
};

class NativeWindow {
  public:
    NativeWindow(std::string className, int id, DWORD style, DWORD exStyle, NativeWindow* parent);
    virtual ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Creates the widget; called once right after construction.
    void Create(std::unique_ptr<QWidget> widget);

    // Delivery: through the attached object's map if there is one, else DefProc.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own behaviour.
    virtual LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Identity.
    [[nodiscard]] const std::string& ClassName() const noexcept { return className_; }
    [[nodiscard]] int Id() const noexcept { return id_; }
    [[nodiscard]] DWORD Style() const noexcept { return style_; }
    [[nodiscard]] DWORD ExStyle() const noexcept { return exStyle_; }
    void SetStyleBits(DWORD bits, bool on) noexcept;
    [[nodiscard]] NativeWindow* Parent() const noexcept { return parent_; }
    [[nodiscard]] QWidget* Widget() const noexcept { return widget_; }
    [[nodiscard]] NativeWindow* TopLevel() noexcept;

    // Child chain in creation order.
    NativeWindow& AddChild(std::unique_ptr<NativeWindow> child);
    [[nodiscard]] NativeWindow* FirstChild() const noexcept;
    [[nodiscard]] NativeWindow* NextSibling() const noexcept;
    [[nodiscard]] NativeWindow* PreviousSibling() const noexcept;
    [[nodiscard]] NativeWindow* ChildById(int id) const noexcept;
    void DestroyChild(NativeWindow* child);
    // Sends WM_DESTROY to this window and then to its children.
    void SendDestroy();

    // Attached objects.
    [[nodiscard]] CWnd* Attached() const noexcept { return attached_; }
    void SetAttached(CWnd* object) noexcept { attached_ = object; }
    [[nodiscard]] CWnd* Wrapper();

    // Geometry, in pixels.
    virtual void Move(int x, int y, int width, int height);
    [[nodiscard]] virtual RECT ScreenRect() const;

    // Text and font.
    [[nodiscard]] virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& text);
    [[nodiscard]] HFONT Font() const noexcept { return font_.get(); }
    void SetFont(HFONT font);
    // Called after the font has changed: a control whose size follows its
    // font fits itself to it here.
    virtual void FontChanged() {}

    // Paint surface of a window that paints itself: made by the first context
    // on it, shown and let go by the window at the end of the next paint
    // event. A context shares it, so that it outlives a paint event that
    // happens while the context draws (its pixels then reach the screen with
    // the paint that its end asks for).
    [[nodiscard]] std::shared_ptr<QImage> Surface();
    [[nodiscard]] bool InPaintEvent() const noexcept { return inPaintEvent_; }

    // Mouse leave tracking.
    void RequestLeaveNotice(bool on) noexcept { trackLeave_ = on; }

    // Cross-thread entry points (any thread); the caller holds the registry lock.
    // With `coalesce`, a message equal to one still waiting in the queue is
    // dropped: the waiting one stands for it.
    void EnqueuePosted(UINT message, WPARAM wParam, LPARAM lParam, bool coalesce = false);
    void ArmTimer(UINT_PTR id, UINT elapseMs);
    bool DisarmTimer(UINT_PTR id);

    // UI-thread side of the bridge.
    bool FilterEvent(QObject* watched, QEvent* event);
    void DrainCrossThreadWork();
    void DeliverTick(int qtTimerId);

    // The system menu (nullptr without WS_SYSMENU).
    [[nodiscard]] CMenu* SystemMenu(bool revert);
    void ShowSystemMenu(QPoint globalPos);

    // Icons (WM_SETICON).
    HICON SetIcon(WPARAM kind, HICON icon);
    [[nodiscard]] HICON Icon(WPARAM kind) const noexcept;

    static NativeWindow* FromWidget(const QWidget* widget) noexcept;
    static const QEvent::Type kWakeEvent;

  protected:
    // Marks the Qt event being translated as left to Qt, when `message` is
    // the message it became.
    bool LeaveToQt(UINT message) noexcept;
    // Dispatches a message that stands for a Qt event; true when handled
    // (the event is then consumed), false when left to Qt.
    bool DispatchEvent(UINT message, WPARAM wParam, LPARAM lParam);
    void SendSizeIfChanged();
    virtual bool HandleKey(QKeyEvent* event);
    void NotifyParent(WORD code);

    std::string text_;

  private:
    // What keeps the operator's mouse and keyboard input from this window.
    [[nodiscard]] bool EnabledWithAncestors() const;
    [[nodiscard]] bool UnderForeignModal() const;
    bool HandleMouse(QMouseEvent* event);
    bool HandleWheel(QWheelEvent* event);
    bool HandlePaint();
    bool HandleContextMenu(QContextMenuEvent* event);
    void SyncTimers();

    std::string className_;
    int id_;
    DWORD style_;
    DWORD exStyle_;
    NativeWindow* parent_;
    std::vector<std::unique_ptr<NativeWindow>> children_;
    std::unique_ptr<WindowBridge> bridge_;
    QWidget* widget_ = nullptr;  // deleted by this window, children first
    std::unique_ptr<QWidget> ownedTopLevel_;
    CWnd* attached_ = nullptr;
    std::unique_ptr<CWnd> wrapper_;
    GdiRef<FontObject> font_;
    std::shared_ptr<QImage> surface_;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::unique_ptr<CMenu> systemMenu_;
    std::unique_ptr<MenuObject> systemMenuItems_;
    bool inPaintEvent_ = false;
    bool trackLeave_ = false;
    struct EventContext {
        UINT message;
        bool leftToQt;
    };
    EventContext* eventContext_ = nullptr;
    struct SizeReport {
        UINT type;
        int cx;
        int cy;
    };
    SizeReport lastSize_{0xFFFFFFFF, -1, -1};
    // A window shown maximised is told its size once the window manager has
    // given it the maximised one, or at its first paint should none come:
    // the size it had before, reported as maximised, would be laid out once
    // for nothing.
    bool painted_ = false;
    bool stateReportDue_ = false;
    QSize sizeBeforeMaximised_{-1, -1};

    // Shared with other threads, under crossMutex_.
    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Armed {
        UINT elapseMs;
        std::uint64_t generation;
    };
    std::mutex crossMutex_;
    std::deque<Posted> posted_;
    std::map<UINT_PTR, Armed> armed_;
    std::uint64_t timerGeneration_ = 0;
    bool wakePending_ = false;
    // UI thread only: the Qt timers running for armed ids.
    struct Running {
        int qtTimerId;
        std::uint64_t generation;
    };
    std::map<UINT_PTR, Running> running_;
};

// Live windows. Posting and timers look a handle up here under the lock, so
// that a window being destroyed is never posted to.
std::mutex& RegistryMutex();
[[nodiscard]] bool IsLiveLocked(const NativeWindow* window);
// Posts to every live window without a parent; the caller holds the lock.
void PostToTopLevelLocked(UINT message, WPARAM wParam, LPARAM lParam);

// The canonical spelling of a standard control's class name, which matches
// without regard to case ("STATIC" is "Static"); other names as they are.
[[nodiscard]] std::string CanonicalClassName(const std::string& name);

// Creates a control window of the given class (canonical names "Button",
// "Static", "Edit", "ComboBox", "msctls_updown32"; others get a plain window)
// as a child of `parent`. A static control with SS_ICON shows `icon`.
NativeWindow& CreateControl(NativeWindow& parent, const std::string& className,
                            const std::string& text, int id, DWORD style, DWORD exStyle,
                            const RECT& pixels, HFONT font, HICON icon = nullptr);

// Creates a top-level dialog window of the given client size.
std::unique_ptr<NativeWindow> CreateDialogWindow(const std::string& caption, DWORD style,
                                                 DWORD exStyle, int width, int height, HFONT font,
                                                 NativeWindow* owner);

// The icon of a static control with SS_ICON.
[[nodiscard]] HICON StaticIcon(NativeWindow& window);
HICON SetStaticIcon(NativeWindow& window, HICON icon);

// Modal loop support of a dialog window.
void RunModalLoop(NativeWindow& dialog);
void EndModalLoop(NativeWindow& dialog);
[[nodiscard]] bool ModalLoopEnded(const NativeWindow& dialog);

}  // namespace tarvex::platform
