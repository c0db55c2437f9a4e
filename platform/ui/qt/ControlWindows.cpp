// The window classes: the dialog window and the standard controls, each a
// NativeWindow over a Qt widget with the class's own message behaviour.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/Accelerators.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/UpDownSteps.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/qt/FaceText.h"
#include "platform/ui/qt/NativeWindow.h"

namespace tarvex::platform {

namespace {

QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.c_str());
}

// Removes the mnemonic markers of a control text ("&&" stays one "&").
QString WithoutMnemonics(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        out.push_back(text[i]);
    }
    return ToQ(out);
}

// ---- dialog -----------------------------------------------------------------------

class DialogWindow final : public NativeWindow {
  public:
    using NativeWindow::NativeWindow;

    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_SYSCOMMAND:
                return SysCommand(static_cast<UINT>(wParam) & 0xFFF0);
            case WM_CLOSE:
                Dispatch(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return 0;
            case WM_CONTEXTMENU:
                if (reinterpret_cast<NativeWindow*>(wParam) == this) {
                    ShowSystemMenu(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                    return 0;
                }
                break;
            default:
                break;
        }
        return NativeWindow::DefProc(message, wParam, lParam);
    }

    void SetText(const std::string& text) override {
        NativeWindow::SetText(text);
        if (Widget() != nullptr) {
            Widget()->setWindowTitle(ToQ(text));
        }
    }

    void Move(int x, int y, int width, int height) override {
        if (Widget() != nullptr) {
            Widget()->setGeometry(x, y, std::max(width, 1), std::max(height, 1));
        }
    }

    bool HandleKey(QKeyEvent* event) override {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (RunAccelerator(event->key(), mods)) {
            return true;
        }
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            Dispatch(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier) {
            EnterPressed();
            return true;
        }
        if (event->key() == Qt::Key_Space && mods == Qt::AltModifier) {
            Dispatch(WM_SYSCOMMAND, SC_KEYMENU, ' ');
            return true;
        }
        return false;
    }

    void RunLoop() {
        if (ended_) {
            return;
        }
        QEventLoop loop;
        loop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
    }

    void EndLoop() {
        ended_ = true;
        if (Widget() != nullptr) {
            Widget()->hide();
        }
        if (loop_ != nullptr) {
            loop_->quit();
        }
    }

    [[nodiscard]] bool Ended() const noexcept { return ended_; }

    // The window whose modeless dialog this is (nullptr for others).
    void SetOwner(DialogWindow* owner) noexcept { owner_ = owner; }

  private:
    // A shortcut of this dialog's table, or of the dialog that owns it, sends
    // its command to the dialog whose table has it.
    bool RunAccelerator(int qtKey, Qt::KeyboardModifiers mods) {
        const bool letter = qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z;
        const bool digit = qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9;
        const bool function = qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12;
        const bool homeOrEnd = qtKey == Qt::Key_Home || qtKey == Qt::Key_End;
        if (!letter && !digit && !function && !homeOrEnd) {
            return false;  // the tables hold letters, digits, Home, End and function keys only
        }
        // Letters and digits are their own virtual-key codes; F1..F12 follow VK_F1.
        WORD key = static_cast<WORD>(qtKey);
        if (function) {
            key = static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
        } else if (homeOrEnd) {
            key = qtKey == Qt::Key_Home ? VK_HOME : VK_END;
        }
        const KeyPress press{key, (mods & Qt::ControlModifier) != 0,
                             (mods & Qt::ShiftModifier) != 0, (mods & Qt::AltModifier) != 0};
        for (DialogWindow* w = this; w != nullptr; w = w->owner_) {
            const auto* dialog = dynamic_cast<const CDialog*>(w->Attached());
            if (dialog == nullptr) {
                continue;
            }
            if (const std::optional<WORD> command =
                    FindAccelerator(dialog->Accelerators(), press)) {
                w->Dispatch(WM_COMMAND, MAKEWPARAM(*command, 1), 0);
                return true;
            }
        }
        return false;
    }

    LRESULT SysCommand(UINT command) {
        QWidget* w = Widget();
        switch (command) {
            case SC_CLOSE:
                Dispatch(WM_CLOSE, 0, 0);
                break;
            case SC_MINIMIZE:
                w->showMinimized();
                break;
            case SC_MAXIMIZE:
                w->showMaximized();
                break;
            case SC_RESTORE:
                w->showNormal();
                break;
            case SC_KEYMENU:
                ShowSystemMenu(w->mapToGlobal(QPoint(0, 0)));
                break;
            default:
                break;
        }
        return 0;
    }

    // Enter clicks the focused push button; elsewhere it is the default
    // button's command (IDOK unless a control has the default style).
    void EnterPressed() {
        NativeWindow* focus = FromWidget(Widget()->focusWidget());
        if (focus != nullptr && focus != this && focus->ClassName() == "Button") {
            if (auto* button = qobject_cast<QPushButton*>(focus->Widget())) {
                button->click();
                return;
            }
        }
        int id = IDOK;
        for (NativeWindow* c = FirstChild(); c != nullptr; c = c->NextSibling()) {
            if (c->ClassName() == "Button" && (c->Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                id = c->Id();
                break;
            }
        }
        Dispatch(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }

    QEventLoop* loop_ = nullptr;
    bool ended_ = false;
    DialogWindow* owner_ = nullptr;
};

// ---- button ----------------------------------------------------------------------

class ButtonWindow final : public NativeWindow {
  public:
    using NativeWindow::NativeWindow;
    void SetText(const std::string& text) override {
        NativeWindow::SetText(text);
        if (auto* b = qobject_cast<QPushButton*>(Widget())) {
            b->setText(WithoutMnemonics(text));
        }
    }
    void Wire() {
        auto* b = qobject_cast<QPushButton*>(Widget());
        QObject::connect(b, &QPushButton::clicked, b, [this] { NotifyParent(BN_CLICKED); });
    }
};

// ---- static ----------------------------------------------------------------------

// What a control's parent says its text colour is: the parent gets `message`
// (WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT) with a context holding `own`, and the
// colour it leaves there is the answer. `dc` is created on first use.
QColor ColourFromParent(NativeWindow& control, std::unique_ptr<CDC>& dc, UINT message, QColor own) {
    if (!dc) {
        dc = std::make_unique<CDC>();
        dc->CreateCompatibleDC(nullptr);
    }
    dc->SetTextColor(RGB(own.red(), own.green(), own.blue()));
    control.Parent()->Dispatch(message, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                               reinterpret_cast<LPARAM>(&control));
    const COLORREF chosen = dc->GetTextColor();
    return QColor(GetRValue(chosen), GetGValue(chosen), GetBValue(chosen));
}

class StaticWidget final : public QWidget {
  public:
    StaticWidget(QWidget* parent, DWORD style) : QWidget(parent), style_(style) {
        // Without the notify style the control lets the mouse through to its parent.
        setAttribute(Qt::WA_TransparentForMouseEvents, (style & SS_NOTIFY) == 0);
    }
    void SetContent(QString text, QImage icon) {
        text_ = std::move(text);
        icon_ = std::move(icon);
        update();
    }
    // Asked before each paint of text for the colour to draw it in, given the
    // control's own.
    std::function<QColor(QColor)> textColour;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const DWORD type = style_ & SS_TYPEMASK;
        if (type == SS_BLACKFRAME) {
            p.setPen(Qt::black);
            p.drawRect(0, 0, width() - 1, height() - 1);
            return;
        }
        if (type == SS_ICON) {
            // The whole image, at the control's size (the system icon size).
            if (!icon_.isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(rect(), icon_);
            }
            return;
        }
        Qt::Alignment align = Qt::AlignLeft;
        if (type == SS_CENTER) {
            align = Qt::AlignHCenter;
        } else if (type == SS_RIGHT) {
            align = Qt::AlignRight;
        }
        const QColor own = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText);
        p.setPen(textColour ? textColour(own) : own);
        // A control lower than one line of its font shows that one line with
        // its bottom on the control's bottom: only the blank leading above
        // the capitals is lost, where a line set from the top would lose the
        // descenders.
        const bool lineFits = LineHeightOf(font()) <= height();
        const int vertical =
            lineFits ? (Qt::AlignTop | Qt::TextWordWrap) : (Qt::AlignBottom | Qt::TextSingleLine);
        DrawTextIn(p, font(), rect(), static_cast<int>(align) | vertical, text_);
    }
    // The control handles its clicks itself (its window procedure decides).
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }

  private:
    DWORD style_;
    QString text_;
    QImage icon_;
};

class StaticWindow final : public NativeWindow {
  public:
    using NativeWindow::NativeWindow;
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN && (Style() & SS_NOTIFY) != 0) {
            NativeWindow::DefProc(message, wParam, lParam);
            NotifyParent(STN_CLICKED);
            return 0;
        }
        return NativeWindow::DefProc(message, wParam, lParam);
    }
    void SetText(const std::string& text) override {
        NativeWindow::SetText(text);
        Refresh();
    }
    void SetIconImage(HICON icon) {
        icon_ = icon;
        Refresh();
    }
    [[nodiscard]] HICON IconHandle() const noexcept { return icon_; }

    // An icon control takes the system icon size, whatever it was given.
    void Move(int x, int y, int width, int height) override {
        if ((Style() & SS_TYPEMASK) == SS_ICON) {
            width = GetSystemMetrics(SM_CXICON);
            height = GetSystemMetrics(SM_CYICON);
        }
        NativeWindow::Move(x, y, width, height);
    }

    // As the platform does before a static control paints its text: the
    // parent gets WM_CTLCOLORSTATIC with a context holding the control's own
    // text colour, and the colour it leaves there is the one drawn.
    void Wire() {
        if (auto* w = dynamic_cast<StaticWidget*>(Widget())) {
            w->textColour = [this](QColor own) {
                return Parent() != nullptr
                           ? ColourFromParent(*this, colours_, WM_CTLCOLORSTATIC, own)
                           : own;
            };
        }
    }

  private:
    void Refresh() {
        if (auto* w = dynamic_cast<StaticWidget*>(Widget())) {
            const QString shown =
                (Style() & SS_NOPREFIX) != 0 ? ToQ(text_) : WithoutMnemonics(text_);
            w->SetContent(shown, icon_ != nullptr ? icon_->image : QImage());
        }
    }
    HICON icon_ = nullptr;
    std::unique_ptr<CDC> colours_;
};

// ---- edit ------------------------------------------------------------------------

// A line edit that lets its window ask the parent for colours before each paint.
class EditWidget final : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    std::function<void()> beforePaint;

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (beforePaint) {
            beforePaint();
        }
        QLineEdit::paintEvent(event);
    }
};

class EditWindow final : public NativeWindow {
  public:
    using NativeWindow::NativeWindow;
    [[nodiscard]] std::string Text() const override {
        auto* e = qobject_cast<QLineEdit*>(Widget());
        return e != nullptr ? e->text().toStdString() : text_;
    }
    void SetText(const std::string& text) override {
        NativeWindow::SetText(text);
        if (auto* e = qobject_cast<QLineEdit*>(Widget())) {
            // Readouts are rewritten many times a second, mostly with the
            // text they already show; leaving those alone spares a repaint.
            const QString wanted = ToQ(text);
            if (e->text() == wanted) {
                return;
            }
            e->setText(wanted);
            e->setCursorPosition(0);
        }
    }
    void Wire() {
        auto* e = static_cast<EditWidget*>(Widget());
        QObject::connect(e, &QLineEdit::textChanged, e, [this] { NotifyParent(EN_CHANGE); });
        ownText_ = e->palette().color(QPalette::Active, QPalette::Text);
        e->beforePaint = [this] { AskParentForColours(); };
    }

  private:
    // As the platform does before an edit control paints: the parent gets
    // WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC for a read-only or disabled edit)
    // with a context holding the control's own text colour, and the colour
    // it leaves there is the one the text is drawn in.
    void AskParentForColours() {
        auto* e = static_cast<EditWidget*>(Widget());
        if (Parent() == nullptr || e == nullptr) {
            return;
        }
        const bool staticKind = e->isReadOnly() || !e->isEnabled();
        const QColor wanted = ColourFromParent(
            *this, colours_, staticKind ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, ownText_);
        if (e->palette().color(QPalette::Active, QPalette::Text) != wanted) {
            QPalette palette = e->palette();
            palette.setColor(QPalette::Active, QPalette::Text, wanted);
            palette.setColor(QPalette::Inactive, QPalette::Text, wanted);
            e->setPalette(palette);
        }
    }

    QColor ownText_;
    std::unique_ptr<CDC> colours_;
};

// ---- combo box -------------------------------------------------------------------

// A drop-down list whose arrow fills the style's button, however high the
// field grows: the style's own arrow keeps a fixed size of a few pixels.
class ListBoxWidget final : public QComboBox {
  public:
    using QComboBox::QComboBox;

    // Called each time the open list has closed, with or without a pick.
    void OnListClosed(std::function<void()> closed) { closed_ = std::move(closed); }

    // The list's popup is made on first use: it is watched from then on.
    void showPopup() override {
        QComboBox::showPopup();
        QWidget* popup = view() != nullptr ? view()->window() : nullptr;
        if (popup != nullptr && popup != watchedPopup_) {
            popup->installEventFilter(this);
            watchedPopup_ = popup;
        }
    }

  protected:
    // The popup's own hiding is the close: whatever closes it (a pick, a
    // click outside, Escape) and however late, the owner is told once it is
    // no longer shown.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watchedPopup_ && event->type() == QEvent::Hide && closed_) {
            closed_();
        }
        return QComboBox::eventFilter(watched, event);
    }

    // A closed list takes no wheel: Qt would pick the next entry at once,
    // and a stray notch while scrolling past it would change what the
    // owner is using (the serial port of a running engine). The wheel is
    // swallowed, not passed on to the window. The open list scrolls in its
    // own popup, which this does not touch.
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.subControls &= ~QStyle::SC_ComboBoxArrow;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);

        const QRect button =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        const int side = std::max(3, std::min(button.width() - 4, height() / 2));
        const int rise = std::max(2, side / 2);
        const QPoint c = button.center();
        const int top = c.y() - rise / 2;
        QPolygon triangle;
        triangle << QPoint(c.x() - side / 2, top) << QPoint(c.x() + side / 2, top)
                 << QPoint(c.x(), top + rise);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                         QPalette::ButtonText));
        painter.drawPolygon(triangle);
    }

  private:
    std::function<void()> closed_;
    QWidget* watchedPopup_ = nullptr;  // owned by the box, as its list's window
};

class ComboWindow final : public NativeWindow {
  public:
    using NativeWindow::NativeWindow;

    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        auto* box = qobject_cast<QComboBox*>(Widget());
        if (box == nullptr) {
            return NativeWindow::DefProc(message, wParam, lParam);
        }
        const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
        switch (message) {
            case CB_ADDSTRING:
                return Insert(*box, box->count(), lParam);
            case CB_INSERTSTRING:
                return Insert(*box, index < 0 ? box->count() : index, lParam);
            case CB_DELETESTRING:
                if (index < 0 || index >= box->count()) {
                    return CB_ERR;
                }
                box->removeItem(index);
                selection_ = box->currentIndex();
                return box->count();
            case CB_RESETCONTENT:
                box->clear();
                selection_ = -1;
                return 0;
            case CB_GETCOUNT:
                return box->count();
            case CB_GETCURSEL:
                return box->currentIndex() < 0 ? CB_ERR : box->currentIndex();
            case CB_SETCURSEL:
                if (index < 0 || index >= box->count()) {
                    box->setCurrentIndex(-1);
                    selection_ = -1;
                    return CB_ERR;
                }
                box->setCurrentIndex(index);
                selection_ = index;
                return index;
            case CB_GETLBTEXTLEN:
                if (index < 0 || index >= box->count()) {
                    return CB_ERR;
                }
                return static_cast<LRESULT>(box->itemText(index).toStdString().size());
            case CB_GETLBTEXT: {
                if (index < 0 || index >= box->count() || lParam == 0) {
                    return CB_ERR;
                }
                const std::string text = box->itemText(index).toStdString();
                auto* out = reinterpret_cast<char*>(lParam);
                std::copy(text.begin(), text.end(), out);
                out[text.size()] = '\0';
                return static_cast<LRESULT>(text.size());
            }
            case CB_GETDROPPEDSTATE:
                return box->view() != nullptr && box->view()->isVisible() ? TRUE : FALSE;
            case CB_GETDROPPEDCONTROLRECT: {
                auto* rect = reinterpret_cast<RECT*>(lParam);
                if (rect == nullptr) {
                    return CB_ERR;
                }
                *rect = ScreenRect();
                rect->bottom = rect->top + droppedHeight_;
                return TRUE;
            }
            default:
                return NativeWindow::DefProc(message, wParam, lParam);
        }
    }

    [[nodiscard]] std::string Text() const override {
        auto* box = qobject_cast<QComboBox*>(Widget());
        return box != nullptr ? box->currentText().toStdString() : std::string();
    }

    // The height given is that of the box with its list. The box itself, the
    // selection field, is as high as its font needs, whatever was given, so
    // that the chosen entry is never cut.
    void Move(int x, int y, int width, int height) override {
        droppedHeight_ = std::max(height, 0);
        NativeWindow::Move(x, y, width, FieldHeight());
    }

    void Wire(ListBoxWidget& box) {
        // activated() comes only from the operator's choice, and comes for
        // every pick, the entry already shown included: the owner is told
        // each time, as it relies on.
        QObject::connect(&box, &QComboBox::activated, &box, [this](int chosen) {
            selection_ = chosen;
            NotifyParent(CBN_SELCHANGE);
        });
        // The close is posted: a pick is notified right after the popup
        // hides, and the owner hears the pick first, then the close, as a
        // drop-down list tells it (CBN_CLOSEUP), outside the popup's own
        // event.
        box.OnListClosed([this] {
            ::PostMessage(Parent(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(Id()), CBN_CLOSEUP),
                          reinterpret_cast<LPARAM>(this));
        });
    }

    // A new font gives the selection field the height that font needs.
    void FontChanged() override {
        if (QWidget* w = Widget()) {
            NativeWindow::Move(w->x(), w->y(), w->width(), FieldHeight());
        }
    }

  private:
    LRESULT Insert(QComboBox& box, int index, LPARAM text) {
        if (index > box.count()) {
            return CB_ERR;
        }
        const char* s = text != 0 ? reinterpret_cast<const char*>(text) : "";
        box.insertItem(index, ToQ(s));
        if (selection_ < 0) {
            box.setCurrentIndex(
                -1);  // Qt selects the first item of an empty box; the list does not
        }
        selection_ = box.currentIndex();
        return index;
    }

    // What the style needs for one line of the box's font, frame and margins
    // included.
    [[nodiscard]] int FieldHeight() const {
        QWidget* w = Widget();
        return w != nullptr ? w->sizeHint().height() : 0;
    }

    int droppedHeight_ = 0;
    int selection_ = -1;
};

// ---- up-down ---------------------------------------------------------------------

class UpDownWidget final : public QWidget {
  public:
    using QWidget::QWidget;
    int pressedHalf = 0;  // -1 upper, +1 lower

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int h = height() / 2;
        for (int half = 0; half < 2; ++half) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = QRect(0, half * h, width(), half == 0 ? h : height() - h);
            const bool down = pressedHalf == (half == 0 ? -1 : 1);
            option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
            DrawArrow(p, option.rect, half == 0);
        }
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }

  private:
    // A solid triangle that grows with its half, as the platform's scroll
    // arrows do: the style's own arrow keeps a fixed size and shrinks to a
    // dot beside large text.
    void DrawArrow(QPainter& p, const QRect& half, bool up) const {
        const int side = std::max(3, std::min(half.width() * 3 / 5, half.height() * 6 / 5));
        const int rise = std::max(2, side / 2);
        const QPoint c = half.center();
        const int top = c.y() - rise / 2;
        const int bottom = top + rise;
        QPolygon triangle;
        if (up) {
            triangle << QPoint(c.x(), top) << QPoint(c.x() - side / 2, bottom)
                     << QPoint(c.x() + side / 2, bottom);
        } else {
            triangle << QPoint(c.x(), bottom) << QPoint(c.x() - side / 2, top)
                     << QPoint(c.x() + side / 2, top);
        }
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::ButtonText);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(triangle);
        p.restore();
    }
};

class UpDownWindow final : public NativeWindow {
  public:
    using NativeWindow::NativeWindow;

    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                Press(GET_Y_LPARAM(lParam));
                return 0;
            case WM_LBUTTONUP:
                Release();
                return 0;
            case UDM_SETRANGE32:
                lowest_ = static_cast<int>(static_cast<std::intptr_t>(wParam));
                highest_ = static_cast<int>(lParam);
                position_ = Clamp(position_);
                return 0;
            case UDM_GETRANGE32:
                if (wParam != 0) {
                    *reinterpret_cast<int*>(wParam) = lowest_;
                }
                if (lParam != 0) {
                    *reinterpret_cast<int*>(lParam) = highest_;
                }
                return 0;
            case UDM_SETPOS32: {
                const int previous = position_;
                position_ = Clamp(static_cast<int>(lParam));
                return previous;
            }
            case UDM_GETPOS32:
                return position_;
            default:
                return NativeWindow::DefProc(message, wParam, lParam);
        }
    }

    void Wire(UpDownWidget& widget) {
        arrows_ = &widget;
        repeat_.setParent(&widget);
        QObject::connect(&repeat_, &QTimer::timeout, &widget, [this] {
            repeat_.setInterval(kUpDownRepeatMs);
            Step();
        });
    }

  private:
    void Press(int y) {
        UpDownWidget* w = arrows_;
        w->pressedHalf = y < w->height() / 2 ? -1 : 1;
        w->update();
        held_.start();
        Step();
        repeat_.start(kUpDownFirstRepeatMs);
    }

    void Release() {
        repeat_.stop();
        UpDownWidget* w = arrows_;
        w->pressedHalf = 0;
        w->update();
    }

    // One step: the parent is told first and may cancel it.
    void Step() {
        UpDownWidget* w = arrows_;
        if (w->pressedHalf == 0 || Parent() == nullptr) {
            return;
        }
        const int magnitude = UpDownStepForHeldTime(static_cast<int>(held_.elapsed()));
        // The upper arrow moves towards `highest_`, which is below `lowest_`
        // in the default range.
        const int towardsHighest = highest_ >= lowest_ ? magnitude : -magnitude;
        NMUPDOWN notice{};
        notice.hdr = NMHDR{this, static_cast<UINT_PTR>(Id()), UDN_DELTAPOS};
        notice.iPos = position_;
        notice.iDelta = w->pressedHalf < 0 ? towardsHighest : -towardsHighest;
        const LRESULT cancel = Parent()->Dispatch(WM_NOTIFY, static_cast<WPARAM>(Id()),
                                                  reinterpret_cast<LPARAM>(&notice));
        if (cancel == 0) {
            position_ = Clamp(position_ + notice.iDelta);
        }
    }

    [[nodiscard]] int Clamp(int value) const noexcept {
        return std::clamp(value, std::min(lowest_, highest_), std::max(lowest_, highest_));
    }

    UpDownWidget* arrows_ = nullptr;  // owned by Qt as a child of the dialog's widget
    int lowest_ = 100;
    int highest_ = 0;
    int position_ = 0;
    QTimer repeat_;
    QElapsedTimer held_;
};

}  // namespace

std::string CanonicalClassName(const std::string& name) {
    static const char* const known[] = {"Button", "Static", "Edit", "ComboBox", "msctls_updown32"};
    for (const char* k : known) {
        const std::string candidate(k);
        if (candidate.size() == name.size() &&
            std::equal(name.begin(), name.end(), candidate.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return candidate;
        }
    }
    return name;
}

NativeWindow& CreateControl(NativeWindow& parent, const std::string& requestedClass,
                            const std::string& text, int id, DWORD style, DWORD exStyle,
                            const RECT& px, HFONT font, HICON icon) {
    const std::string className = CanonicalClassName(requestedClass);
    QWidget* parentWidget = parent.Widget();
    std::unique_ptr<NativeWindow> window;
    std::unique_ptr<QWidget> widget;
    if (className == "Button") {
        window = std::make_unique<ButtonWindow>(className, id, style, exStyle, &parent);
        auto button = std::make_unique<QPushButton>(parentWidget);
        button->setAutoDefault(false);
        button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        widget = std::move(button);
    } else if (className == "Static") {
        window = std::make_unique<StaticWindow>(className, id, style, exStyle, &parent);
        widget = std::make_unique<StaticWidget>(parentWidget, style);
    } else if (className == "Edit") {
        window = std::make_unique<EditWindow>(className, id, style, exStyle, &parent);
        auto edit = std::make_unique<EditWidget>(parentWidget);
        edit->setReadOnly((style & ES_READONLY) != 0);
        edit->setFrame((style & WS_BORDER) != 0);
        widget = std::move(edit);
    } else if (className == "ComboBox") {
        window = std::make_unique<ComboWindow>(className, id, style, exStyle, &parent);
        auto box = std::make_unique<ListBoxWidget>(parentWidget);
        box->setEditable(false);
        widget = std::move(box);
    } else if (className == "msctls_updown32") {
        window = std::make_unique<UpDownWindow>(className, id, style, exStyle, &parent);
        widget = std::make_unique<UpDownWidget>(parentWidget);
    } else {
        window = std::make_unique<NativeWindow>(className, id, style, exStyle, &parent);
        widget = std::make_unique<QWidget>(parentWidget);
    }
    widget->setFocusPolicy((style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::NoFocus);
    widget->setEnabled((style & WS_DISABLED) == 0);
    NativeWindow& created = parent.AddChild(std::move(window));
    QWidget* rawWidget = widget.get();
    created.Create(std::move(widget));
    if (auto* b = dynamic_cast<ButtonWindow*>(&created)) {
        b->Wire();
    } else if (auto* c = dynamic_cast<ComboWindow*>(&created)) {
        c->Wire(*static_cast<ListBoxWidget*>(rawWidget));
    } else if (auto* e = dynamic_cast<EditWindow*>(&created)) {
        e->SetText(text);
        e->Wire();
    } else if (auto* u = dynamic_cast<UpDownWindow*>(&created)) {
        u->Wire(*static_cast<UpDownWidget*>(rawWidget));
    } else if (auto* st = dynamic_cast<StaticWindow*>(&created)) {
        st->Wire();
    }
    if (auto* s = dynamic_cast<StaticWindow*>(&created); s != nullptr && icon != nullptr) {
        s->SetIconImage(icon);
    }
    if (dynamic_cast<EditWindow*>(&created) == nullptr) {
        created.SetText(text);
    }
    created.SetFont(font);
    created.Move(px.left, px.top, px.right - px.left, px.bottom - px.top);
    rawWidget->setVisible((style & WS_VISIBLE) != 0);
    return created;
}

std::unique_ptr<NativeWindow> CreateDialogWindow(const std::string& caption, DWORD style,
                                                 DWORD exStyle, int width, int height, HFONT font,
                                                 NativeWindow* owner) {
    auto window = std::make_unique<DialogWindow>("#32770", 0, style, exStyle, nullptr);
    auto widget =
        std::make_unique<QWidget>(owner != nullptr ? owner->Widget() : nullptr, Qt::Dialog);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if ((style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((style & WS_MAXIMIZEBOX) != 0) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    if ((style & WS_MINIMIZEBOX) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    widget->setWindowFlags(flags);
    widget->setWindowModality(Qt::ApplicationModal);
    widget->resize(std::max(width, 1), std::max(height, 1));
    window->SetOwner(dynamic_cast<DialogWindow*>(owner));
    window->Create(std::move(widget));
    window->SetText(caption);
    window->SetFont(font);
    return window;
}

void RunModalLoop(NativeWindow& dialog) {
    if (auto* d = dynamic_cast<DialogWindow*>(&dialog)) {
        d->RunLoop();
    }
}

void EndModalLoop(NativeWindow& dialog) {
    if (auto* d = dynamic_cast<DialogWindow*>(&dialog)) {
        d->EndLoop();
    }
}

bool ModalLoopEnded(const NativeWindow& dialog) {
    const auto* d = dynamic_cast<const DialogWindow*>(&dialog);
    return d != nullptr && d->Ended();
}

HICON StaticIcon(NativeWindow& window) {
    auto* s = dynamic_cast<StaticWindow*>(&window);
    return s != nullptr ? s->IconHandle() : nullptr;
}

HICON SetStaticIcon(NativeWindow& window, HICON icon) {
    auto* s = dynamic_cast<StaticWindow*>(&window);
    if (s == nullptr) {
        return nullptr;
    }
    HICON previous = s->IconHandle();
    s->SetIconImage(icon);
    return previous;
}

}  // namespace tarvex::platform
