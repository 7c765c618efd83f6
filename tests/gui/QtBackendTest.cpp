// The Qt backend on its own, with small forms of the test's making on the test's virtual
// display: where a box opens, how the text of a combo box is edited from the keyboard, how a
// handler's network wait looks on screen, and the smaller things a user sees (the list entry
// an opened list shows, the start of a long address, text on a fixed background under a dark
// palette, the compiled-in icon, the tray's tooltip and notifications, a window larger than the
// screen).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GuiStart.h"
#include "net/IdWait.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"
#include "platform/ui/qt/QtBackend.h"
#include "tests/gui/GuiWait.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

constexpr TRgb kBoxBackground{234, 244, 251};

// The keys of the update settings' boxes: backspace and the digits up to lastDigit.
std::function<void(char&)> DigitsUpTo(char lastDigit) {
    return [lastDigit](char& key) {
        if (key != kBackspaceKey && (key < '0' || key > lastDigit)) {
            key = '\0';
        }
    };
}

TControlLayout At(const std::string& name, TRect bounds) {
    TControlLayout control;
    control.name = name;
    control.place.bounds = bounds;
    return control;
}

// A settings window as the program has them: kept above the other windows, with a save
// button that shows a box, an interval box, an hour box and an address box.
class SettingsForm : public TForm {
public:
    explicit SettingsForm(TApplication& app) : TForm(app, "Form4", "settings") {
        interval.SetItems({"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                           "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"});
        interval.SetMaxLength(2);
        interval.OnKeyPress = DigitsUpTo('9');
        hour.OnKeyPress = DigitsUpTo('6');
        save.OnClick = [this] {
            Application().MessageBox("saved", "title", TMessageBoxIcon::mbWarning);
        };
        TWindowLayout layout;
        layout.frame = TFrameKind::fkDialog;
        layout.clientWidth = 360;
        layout.clientHeight = 200;
        layout.controls = {At("interval", {10, 10, 80, 22}), At("hour", {100, 10, 80, 22}),
                           At("address", {10, 50, 120, 22}), At("save", {10, 150, 80, 26}),
                           At("other", {100, 150, 80, 26})};
        for (TControlLayout& control : layout.controls) {
            if (control.name != "save" && control.name != "other") {
                control.background = kBoxBackground;
            }
        }
        SetLayout(layout);
    }
    TComboBox interval{this, "interval"};
    TComboBox hour{this, "hour"};
    TEdit address{this, "address"};
    TButton save{this, "save", "save"};
    TButton other{this, "other", "other"};
};

class QtBackendTest : public ::testing::Test {
protected:
    QtBackendTest() {
        main.SetLayout([] {
            TWindowLayout layout;
            layout.frame = TFrameKind::fkMainWindow;
            layout.clientWidth = 300;
            layout.clientHeight = 200;
            layout.controls = {At("login", {10, 10, 80, 26})};
            return layout;
        }());
    }

    QWidget* ShowSettings() {
        app.Deliver([&] { settings.Show(); });
        QWidget* window = backend.WindowOf(settings);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    template <class Widget>
    Widget* WidgetOf(TControl& control) {
        return dynamic_cast<Widget*>(backend.WidgetOf(control));
    }

    int argc = 1;
    char name[16] = "gui_tests";
    char* argv[2] = {name, nullptr};
    RealClock clock;
    TQtBackend backend{argc, argv, clock};
    TApplication app{backend, clock};
    TForm& main = app.CreateForm<TForm>("Form1", "main");
    TButton login{&main, "login", "login"};
    SettingsForm& settings = app.CreateForm<SettingsForm>();
};

TEST_F(QtBackendTest, ABoxIsModalToAndAboveTheWindowWhoseHandlerShowsIt) {
    app.Deliver([&] { main.Show(); });
    QWidget* window = ShowSettings();
    std::optional<bool> sawParent;
    bool onTop = false;
    bool modal = false;
    QString okText;
    bool okHasIcon = true;
    backend.SetMessageObserver([&](const TMessageBoxRecord& record, QWidget* box) {
        EXPECT_EQ(record.text, "saved");
        sawParent = box->parentWidget() == window;
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        modal = box->isModal();
        auto* ok = static_cast<QMessageBox*>(box)->button(QMessageBox::Ok);
        okText = ok->text();
        okHasIcon = !ok->icon().isNull();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(WidgetOf<QPushButton>(settings.save), Qt::LeftButton);
    ASSERT_TRUE(sawParent.has_value());
    EXPECT_TRUE(*sawParent);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(modal);
    // Qt's own button text in Chinese, like the rest of the program, and without an icon.
    EXPECT_EQ(okText.remove(QChar('&')), QString::fromUtf8("\xE7\xA1\xAE\xE5\xAE\x9A"));
    EXPECT_FALSE(okHasIcon);
}

// One editing step: a key with its modifiers, or text typed, or the clipboard's text pasted.
struct Step {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* typed = nullptr;
    const char* pasted = nullptr;
};
Step Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {key, modifiers, nullptr, nullptr};
}
Step Type(const char* text) {
    return {Qt::Key_unknown, Qt::NoModifier, text, nullptr};
}
Step Paste(const char* text) {
    return {Qt::Key_unknown, Qt::NoModifier, nullptr, text};
}

TEST_F(QtBackendTest, TheUpdateBoxesAreEditedLikeAnyTextBoxUnderTheirKeyFilter) {
    ShowSettings();
    struct Row {
        const char* what;
        bool hourBox;  // else the interval box (two characters at most)
        const char* start;
        std::vector<Step> steps;
        const char* result;
    };
    const Row rows[] = {
        {"backspace", false, "15", {Key(Qt::Key_End), Key(Qt::Key_Backspace)}, "1"},
        {"delete", false, "15", {Key(Qt::Key_Home), Key(Qt::Key_Delete)}, "5"},
        {"backspace inside",
         false,
         "15",
         {Key(Qt::Key_End), Key(Qt::Key_Left), Key(Qt::Key_Backspace)},
         "5"},
        {"select all then type",
         false,
         "15",
         {Key(Qt::Key_A, Qt::ControlModifier), Type("3")},
         "3"},
        {"select all then type over two",
         false,
         "00",
         {Key(Qt::Key_A, Qt::ControlModifier), Type("5")},
         "5"},
        {"home then type", true, "5", {Key(Qt::Key_Home), Type("1")}, "15"},
        {"home then type at the limit", false, "15", {Key(Qt::Key_Home), Type("2")}, "15"},
        {"the filter still decides", true, "", {Type("a7b3")}, "3"},
        {"paste over a selection",
         false,
         "15",
         {Key(Qt::Key_A, Qt::ControlModifier), Paste("x42")},
         "42"},
        {"paste at the cursor",
         true,
         "12",
         {Key(Qt::Key_Home), Key(Qt::Key_Right), Paste("9")},
         "12"},
        {"paste at the cursor under the filter",
         true,
         "12",
         {Key(Qt::Key_Home), Key(Qt::Key_Right), Paste("4")},
         "142"},
        {"shift selection then delete",
         true,
         "123",
         {Key(Qt::Key_Home), Key(Qt::Key_Right, Qt::ShiftModifier),
          Key(Qt::Key_Right, Qt::ShiftModifier), Key(Qt::Key_Delete)},
         "3"},
    };
    for (const Row& row : rows) {
        TComboBox& model = row.hourBox ? settings.hour : settings.interval;
        auto* box = WidgetOf<QComboBox>(model);
        ASSERT_NE(box, nullptr);
        app.Deliver([&] { model.SetText(row.start); });
        QLineEdit* line = box->lineEdit();
        line->setFocus();
        line->setCursorPosition(static_cast<int>(line->text().size()));
        for (const Step& step : row.steps) {
            if (step.typed != nullptr) {
                QTest::keyClicks(line, QString::fromLatin1(step.typed));
            } else if (step.pasted != nullptr) {
                QGuiApplication::clipboard()->setText(QString::fromLatin1(step.pasted));
                QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClick(line, step.key, step.modifiers);
            }
        }
        EXPECT_EQ(model.Text(), row.result) << row.what;
        EXPECT_EQ(line->text(), QString::fromLatin1(row.result)) << row.what;
    }
}

TEST_F(QtBackendTest, TheOpenedListShowsTheEntryOfTheBoxValue) {
    ShowSettings();
    app.Deliver([&] { settings.interval.SetText("15"); });
    auto* box = WidgetOf<QComboBox>(settings.interval);
    box->showPopup();
    EXPECT_EQ(box->view()->currentIndex().row(), 14);
    box->hidePopup();
    // A value the list does not hold highlights nothing new and changes nothing.
    app.Deliver([&] { settings.interval.SetText("99"); });
    box->showPopup();
    box->hidePopup();
    EXPECT_EQ(settings.interval.Text(), "99");
}

TEST_F(QtBackendTest, AnAddressSetByTheProgramShowsItsStartAndTypingKeepsTheCursor) {
    ShowSettings();
    auto* line = WidgetOf<QLineEdit>(settings.address);
    app.Deliver([&] {
        settings.address.SetText("http://www.example.com/a/rather/long/path/to/the/index.php");
    });
    EXPECT_EQ(line->cursorPosition(), 0);
    app.Deliver([&] { settings.address.SetText("abcdef"); });
    line->setFocus();
    line->setCursorPosition(2);
    QTest::keyClicks(line, QStringLiteral("XY"));
    EXPECT_EQ(settings.address.Text(), "abXYcdef");
    EXPECT_EQ(line->cursorPosition(), 4);
}

// A dark desktop palette: light text on dark grounds, dimmer grey text when disabled.
QPalette DarkDesktopPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(250, 250, 250));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return dark;
}

TEST_F(QtBackendTest, TextOnAFixedBackgroundStaysDarkUnderADarkPalette) {
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(DarkDesktopPalette());
    ShowSettings();
    app.Deliver([&] { settings.address.SetText("88888888"); });
    QWidget* line = backend.WidgetOf(settings.address);
    const QImage image = line->grab().toImage();
    QApplication::setPalette(saved);
    int darkPixels = 0;
    int lightTextPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            darkPixels += c.lightness() < 90 ? 1 : 0;
            lightTextPixels += (c.red() > 245 && c.green() > 245 && c.blue() > 245) ? 1 : 0;
        }
    }
    // The background is the fixed light blue; the eights are drawn in dark strokes.
    EXPECT_EQ(image.pixelColor(image.width() - 6, image.height() / 2), QColor(234, 244, 251));
    EXPECT_GT(darkPixels, 20);
    EXPECT_EQ(lightTextPixels, 0);
}

// WCAG's relative luminance and contrast ratio (1 to 21).
double Luminance(const QColor& c) {
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of the text drawn inside a box on a light background: its darkest pixel, away
// from the frame.
QColor TextColourIn(QWidget* box) {
    const QImage image = box->grab().toImage();
    QColor darkest(255, 255, 255);
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() / 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness()) {
                darkest = c;
            }
        }
    }
    return darkest;
}

TEST_F(QtBackendTest, DisabledBoxesOnAFixedBackgroundShowDimmerButReadableText) {
    const QPalette saved = QApplication::palette();
    const QPalette dark = DarkDesktopPalette();
    const QColor background(234, 244, 251);
    ShowSettings();
    app.Deliver([&] {
        settings.address.SetText("88888888");
        settings.interval.SetText("88");
    });
    struct Case {
        const char* palette;
        TControl* box;
    };
    for (const Case& c : {Case{"desktop", &settings.address}, Case{"desktop", &settings.interval},
                          Case{"dark", &settings.address}, Case{"dark", &settings.interval}}) {
        SCOPED_TRACE(std::string(c.palette) + " " + c.box->Name());
        QApplication::setPalette(std::string(c.palette) == "dark" ? dark : saved);
        QWidget* widget = backend.WidgetOf(*c.box);
        app.Deliver([&] { c.box->SetEnabled(true); });
        const QColor enabled = TextColourIn(widget);
        app.Deliver([&] { c.box->SetEnabled(false); });
        ASSERT_FALSE(widget->isEnabled());
        const QColor disabled = TextColourIn(widget);
        app.Deliver([&] { c.box->SetEnabled(true); });
        // Greyed out: visibly lighter than the enabled text, on the same fixed background.
        EXPECT_GT(disabled.lightness(), enabled.lightness() + 40)
            << enabled.name().toStdString() << " " << disabled.name().toStdString();
        EXPECT_GE(Contrast(enabled, background), 7.0) << enabled.name().toStdString();
        // Still readable.
        EXPECT_GE(Contrast(disabled, background), 3.0) << disabled.name().toStdString();
    }
    QApplication::setPalette(saved);
}

TEST_F(QtBackendTest, ANetworkWaitShowsTheBusyCursorRepaintsAndDropsInput) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    app.Deliver([&] { main.Show(); });
    QWidget* window = ShowSettings();
    auto* other = WidgetOf<QPushButton>(settings.other);
    auto* address = WidgetOf<QLineEdit>(settings.address);
    int otherClicks = 0;
    settings.other.OnClick = [&] { ++otherClicks; };
    // A timer of the program: it must not tick inside the waiting handler.
    TTimer timer(main, "Timer1");
    timer.SetInterval(10);
    bool waiting = false;
    int ticksDuringWait = 0;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        ticksDuringWait += waiting ? 1 : 0;
    };
    app.Deliver([&] { timer.SetEnabled(true); });

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    window->installEventFilter(&counter);

    bool busyCursor = false;
    bool busy = false;
    int paintsBefore = -1;
    int paintsDuringWait = 0;
    QTimer peer;  // the server, which answers once the window has repainted
    peer.setInterval(10);
    QObject::connect(&peer, &QTimer::timeout, [&] {
        if (paintsBefore >= 0 && counter.paints > paintsBefore) {
            paintsDuringWait = counter.paints;
            peer.stop();
            ASSERT_EQ(::write(fds[1], "x", 1), 1);
        }
    });
    login.OnClick = [&] {
        waiting = true;
        // While the handler waits, the user clicks, types and closes a window, and the
        // window is asked to repaint, as an expose does.
        QTimer::singleShot(0, [&] {
            busyCursor = QApplication::overrideCursor() != nullptr &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            busy = backend.Busy();
            QTest::mouseClick(other, Qt::LeftButton);
            address->setFocus();
            QTest::keyClicks(address, QStringLiteral("typed"));
            window->close();
            paintsBefore = counter.paints;
            window->update();
        });
        peer.start();
        try {
            TIdOperationDeadline bound(kGuiWaitMs);
            EXPECT_EQ(WaitForSocket(fds[0], POLLIN, -1), TIdWaitResult::Ready);
        } catch (const EIdOperationTimeout&) {
            ADD_FAILURE() << "the window never repainted while the handler waited";
        }
        waiting = false;
    };
    QTest::mouseClick(WidgetOf<QPushButton>(login), Qt::LeftButton);
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(busy);
    EXPECT_GT(paintsDuringWait, paintsBefore);
    EXPECT_EQ(ticksDuringWait, 0);
    // Once the handler is back: the cursor is the normal one, nothing of what the user did
    // meanwhile has run or runs now, and the timers go on.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(backend.Busy());
    const int ticksAtEnd = ticks;
    EXPECT_TRUE(WaitUntil([&] { return ticks > ticksAtEnd; }, 5000));
    EXPECT_EQ(otherClicks, 0);
    EXPECT_EQ(settings.address.Text(), "");
    EXPECT_TRUE(settings.Visible());
    EXPECT_TRUE(window->isVisible());
    // Input after the wait is served again.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1);
    window->removeEventFilter(&counter);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(QtBackendTest, TheTrayTooltipShowsTheStatusAndNotificationsReachTheTray) {
    TTrayIcon tray(&main, "TrayIcon1");
    std::vector<TTrayNotification> sent;
    backend.SetNotificationObserver([&](const TTrayNotification& n) { sent.push_back(n); });
    app.Deliver([&] { tray.Register("tip"); });
    auto* icon = qApp->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("tip"));
    app.Deliver([&] { tray.SetStatusText("last 08:05 ok\r\nnext 08:06"); });
    EXPECT_EQ(icon->toolTip(), QStringLiteral("tip\nlast 08:05 ok\nnext 08:06"));
    const TTrayNotification failed{"title", "failed", TMessageBoxIcon::mbError};
    app.Deliver([&] { EXPECT_TRUE(tray.Notify(failed)); });
    EXPECT_EQ(sent, std::vector<TTrayNotification>{failed});
    app.Deliver([&] { tray.Delete(); });
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(QtBackendIconTest, TheIconIsCompiledInAndAFileBesideTheProgramOverridesIt) {
    const std::string shipped = ReadFile(ProgramDirectory() + kProgramIconFileName);
    ASSERT_FALSE(shipped.empty());
    // A program directory holding only the executable and the templates.
    TempDir bare;
    ScopedProgramDirectory programDirectory(bare.Path());
    int argc = 1;
    char name[] = "velomaris";
    char* argv[] = {name, nullptr};
    RealClock clock;
    {
        auto backend = MakeDesktopBackend(argc, argv, clock);
        QFile compiled(QStringLiteral(":/velomaris/velomaris.png"));
        ASSERT_TRUE(compiled.open(QIODevice::ReadOnly));
        EXPECT_EQ(compiled.readAll().toStdString(), shipped);
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(),
                  QIcon(QStringLiteral(":/velomaris/velomaris.png")).pixmap(32).toImage());
    }
    // A different picture beside the program is used instead.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(bare.File(kProgramIconFileName)), "PNG"));
    auto backend = MakeDesktopBackend(argc, argv, clock);
    EXPECT_EQ(QApplication::windowIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST(PlaceOnScreenTest, AWindowIsCentredAndItsTitleBarNeverLeavesTheScreen) {
    struct Row {
        QRect area;
        QSize frame;
        QPoint expected;
    };
    const Row rows[] = {
        {{0, 0, 1280, 900}, {400, 300}, {440, 300}},
        {{0, 0, 1280, 900}, {1280, 900}, {0, 0}},
        // Twice the main window on a 1280 x 900 screen: the top left corner stays on it.
        {{0, 0, 1280, 900}, {1860, 1340}, {0, 0}},
        {{0, 0, 1280, 900}, {1000, 1340}, {140, 0}},
        // A panel on top or at the left of the screen.
        {{64, 30, 1216, 870}, {1860, 1340}, {64, 30}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PlaceOnScreen(row.area, row.frame), row.expected)
            << row.frame.width() << "x" << row.frame.height();
    }
}

}  // namespace
}  // namespace velomaris
