// The yardstick for the panel's start-up, memory and CPU: a plain Qt 6
// Widgets program with no framework of ours, showing the panel's widgets in
// kind and number (two drop lists, fifteen read-only readouts, eighteen
// labels with the link's status line, seven push buttons, two up-down
// arrows, three colour tiles and a stick drawn by hand) in a maximised
// window whose children are scaled with it, and rewriting the readouts 100
// times a second as a running engine would. measure_panel.sh runs it beside
// the panel.
//
// usage: tarvex-bare-qt-panel     (the window is titled "Bare Qt panel")
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <vector>

namespace {

// The panel's template grid: children are placed in these units and scaled
// to the client area.
constexpr int kGridWidth = 264;
constexpr int kGridHeight = 173;

// A filled tile with a centred caption, or, as the stick, a bar at a level.
class FilledWidget final : public QWidget {
  public:
    FilledWidget(QWidget* parent, QColor fill, QString caption)
        : QWidget(parent), fill_(fill), caption_(std::move(caption)) {}
    void SetLevel(int permille) {
        if (permille != permille_) {
            permille_ = permille;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), permille_ < 0 ? fill_ : QColor(Qt::gray));
        if (permille_ >= 0) {
            const int level = height() * permille_ / 1000;
            p.fillRect(QRect(0, height() - level, width(), level), fill_);
        }
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawText(rect(), Qt::AlignCenter, caption_);
    }

  private:
    QColor fill_;
    QString caption_;
    int permille_ = -1;  // below 0: a tile, not a stick
};

// Two arrows, one above the other.
class ArrowsWidget final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const int w = width();
        const int h = height() / 2;
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawPolygon(QPolygon({QPoint(w / 2, 2), QPoint(1, h - 2), QPoint(w - 2, h - 2)}));
        p.drawPolygon(QPolygon({QPoint(w / 2, 2 * h - 2), QPoint(1, h + 2), QPoint(w - 2, h + 2)}));
    }
};

class BarePanel final : public QWidget {
  public:
    BarePanel() {
        setWindowTitle("Bare Qt panel");
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);

        auto place = [this](QWidget* w, QRect grid) { placed_.push_back({w, grid}); };

        auto* port = new QComboBox(this);
        port->addItem("SIM0");
        place(port, {7, 9, 54, 12});
        auto* rate = new QComboBox(this);
        rate->addItems({"20Hz", "50Hz", "100Hz"});
        place(rate, {175, 10, 26, 12});

        const std::array<const char*, 3> tiles{"Stop", "Ready", "Start"};
        for (int i = 0; i < 3; ++i) {
            place(new FilledWidget(this, QColor(255, 0, 0), tiles[i]), {7, 126 - 39 * i, 54, 39});
        }
        stick_ = new FilledWidget(this, QColor(0, 160, 0), "Throttle Stick");
        stick_->SetLevel(0);  // the stick stays put, as with no operator
        place(stick_, {203, 7, 53, 159});

        // Fifteen readouts, each with its label, in three columns; two more
        // labels stand alone, as in the panel.
        for (int i = 0; i < 15; ++i) {
            const int column = i / 6;
            const int row = i % 6;
            const int x = 64 + 46 * column;
            const int y = 24 + 13 * row;
            place(new QLabel(QString("Readout%1:").arg(i), this), {x, y + 2, 24, 10});
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(true);
            place(edit, {x + 24, y, 20, 12});
            readouts_.push_back(edit);
        }
        place(new QLabel("ProtocolVersion:", this), {65, 10, 52, 10});
        place(new QLabel("UpdateRate:", this), {135, 11, 40, 10});
        place(new QLabel("SIM0: connected", this), {7, 21, 54, 8});  // the link's status line

        const std::array<const char*, 7> pushes{"Enable Ctrl",   "ExhaustAir",    "TestGlowPlug",
                                                "TestFuelValve", "TestIgniValve", "TestPump",
                                                "TestStarter"};
        place(new QPushButton(pushes[0], this), {7, 29, 54, 19});
        for (int i = 1; i < 7; ++i) {
            place(new QPushButton(pushes[i], this),
                  {62 + 48 * ((i - 1) / 2), 135 + 17 * ((i - 1) % 2), 48, 14});
        }
        place(new ArrowsWidget(this), {129, 89, 8, 14});
        place(new ArrowsWidget(this), {129, 115, 8, 14});

        connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
        refresh_.start(10);
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        QFont scaled = font();
        scaled.setPixelSize(std::max(8, width() / 80));
        for (const Placed& p : placed_) {
            p.widget->setGeometry(
                p.grid.x() * width() / kGridWidth, p.grid.y() * height() / kGridHeight,
                p.grid.width() * width() / kGridWidth, p.grid.height() * height() / kGridHeight);
            p.widget->setFont(scaled);
        }
    }

  private:
    // One telemetry frame's worth of texts: the live values (the first six
    // readouts) change, the settings keep theirs. A readout that keeps its
    // text is left alone, as the panel leaves it.
    void Refresh() {
        ++step_;
        for (std::size_t i = 0; i < readouts_.size(); ++i) {
            const unsigned value = i < kLiveReadouts ? (step_ * (i + 1)) % 100000 : i;
            const QString text = QString::number(value);
            if (readouts_[i]->text() != text) {
                readouts_[i]->setText(text);
            }
        }
    }

    static constexpr std::size_t kLiveReadouts = 6;

    struct Placed {
        QWidget* widget;
        QRect grid;
    };
    std::vector<Placed> placed_;
    std::vector<QLineEdit*> readouts_;
    FilledWidget* stick_ = nullptr;
    QTimer refresh_;
    unsigned step_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BarePanel panel;
    panel.showMaximized();
    return QApplication::exec();
}
