#include "platform/ui/qt/QtBackend.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <map>

#include "platform/LossyText.h"
#include "platform/Text.h"
#include "platform/WaitPulse.h"
#include "platform/browser/WebBrowser.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

// The icon compiled into the program (resources/velomaris.qrc); a static library's resources
// are registered by hand.
static void InitProgramResources() {
    Q_INIT_RESOURCE(velomaris);
}

namespace velomaris {

namespace {

// GBK to the widgets' UTF-16, lossy: a byte that is not GBK shows as U+FFFD.
QString ToQt(const std::string& gbk) {
    return QString::fromStdString(GbkToUtf8Lossy(gbk));
}

// A label shows line breaks as the models hold them (CR LF, or a lone CR).
QString ToQtLines(const std::string& gbk) {
    QString text = ToQt(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

// The widgets' text back to GBK; empty when it holds a character GBK cannot (U+FFFD of a
// lossy display among them), which is then never written into a model.
std::optional<std::string> FromQt(const QString& text) {
    try {
        return Utf8ToGbk(text.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString RgbStyle(const char* property, const TRgb& rgb) {
    return QStringLiteral("%1: rgb(%2, %3, %4);")
        .arg(QLatin1String(property))
        .arg(rgb.r)
        .arg(rgb.g)
        .arg(rgb.b);
}

// A text colour that reads on a fixed background: black on a light one, white on a dark one.
TRgb ReadableTextOn(const TRgb& background) {
    const int luma = (299 * background.r + 587 * background.g + 114 * background.b) / 1000;
    return luma >= 128 ? TRgb{0, 0, 0} : TRgb{255, 255, 255};
}

// The text colour of a disabled control on this background: the text colour moved part of the
// way towards the background, so the control looks greyed out and its text still reads
// (black on the settings windows' light blue keeps a contrast of 4.6:1).
TRgb DisabledTextOn(const TRgb& background, const TRgb& text) {
    auto towards = [](int from, int to) {
        return static_cast<std::uint8_t>(from + (to - from) * 45 / 100);
    };
    return TRgb{towards(text.r, background.r), towards(text.g, background.g),
                towards(text.b, background.b)};
}

// Gives the widget (and its children, a combo box's edit part) a fixed text colour that dims
// when the widget is disabled. A colour in a style sheet would hold for every state, so a
// disabled box would look the same as an enabled one; the palette has a group for each.
void SetTextColour(QWidget* widget, const TRgb& text, const TRgb& background) {
    const TRgb dimmed = DisabledTextOn(background, text);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, role, QColor(text.r, text.g, text.b));
        }
        palette.setColor(QPalette::Disabled, role, QColor(dimmed.r, dimmed.g, dimmed.b));
    }
    widget->setPalette(palette);
}

// The CJK fonts Debian ships stand in for SimSun.
QFont WindowFont(const TWindowLayout& layout) {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(layout.fontPixels);
    font.setBold(layout.boldFont);
    return font;
}

// A label that the user can click (the address links).
class ClickableLabel final : public QLabel {
public:
    ClickableLabel(QWidget* parent, std::function<void()> onClick)
        : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (rect().contains(event->position().toPoint())) {
            onClick_();
        }
    }

private:
    std::function<void()> onClick_;
};

// The window of a form: a close request goes to the form, which decides.
class FormWindow final : public QMainWindow {
public:
    FormWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The model hides (or minimises) the window itself when it accepts the request.
        event->ignore();
        onClose_();
    }

private:
    std::function<void()> onClose_;
};

// Typed text of an editable combo box goes through the model's key rules, not straight into
// the widget: keys, input-method commits and pastes. Delete, the cursor keys and the other
// editing keys are the line edit's own; the backend takes the text they leave.
class ComboTyping final : public QObject {
public:
    ComboTyping(QObject* parent, std::function<void(const QString&)> typed,
                std::function<void()> backspace)
        : QObject(parent), typed_(std::move(typed)), backspace_(std::move(backspace)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Backspace) {
                backspace_();
                return true;
            }
            if (key->matches(QKeySequence::Paste)) {
                typed_(QGuiApplication::clipboard()->text());
                return true;
            }
            // Ctrl, Alt and Meta make a key a command (select all, undo, ...), not a character.
            const bool command =
                (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) !=
                Qt::NoModifier;
            if (!command && !key->text().isEmpty() && key->text().at(0).isPrint()) {
                typed_(key->text());
                return true;
            }
        } else if (event->type() == QEvent::InputMethod) {
            auto* im = static_cast<QInputMethodEvent*>(event);
            if (!im->commitString().isEmpty()) {
                typed_(im->commitString());
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QString&)> typed_;
    std::function<void()> backspace_;
};

// A combo box whose opened list shows its current text's entry, not the last one picked.
class ValueComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        QComboBox::showPopup();
        const int row = findText(currentText(), Qt::MatchExactly);
        if (row >= 0) {
            view()->setCurrentIndex(model()->index(row, modelColumn()));
            view()->scrollTo(view()->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    }
};

// While a handler waits on the network: what the user does is dropped, not kept for later.
class InputDrop final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::Drop:
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace

struct TQtBackend::Impl {
    struct Window {
        FormWindow* window = nullptr;
        QWidget* client = nullptr;
        bool shownBefore = false;
        std::map<TControl*, QWidget*> widgets;
    };

    Clock& clock;
    std::unique_ptr<QApplication> qapp;
    TApplication* app = nullptr;
    QTimer dueTimer;
    std::atomic<bool> wakePending{false};
    std::map<TForm*, Window> windows;
    std::map<TMenu*, QMenu*> popupMenus;
    std::map<TTrayIcon*, QSystemTrayIcon*> trayIcons;
    EngineFactory engineFactory;
    MessageObserver messageObserver;
    std::function<void(const TTrayNotification&)> notificationObserver;
    QIcon icon;
    bool guard = false;  // set while the backend itself updates a widget from its model
    // The window whose control the running user action came from (null: none, or not one).
    QPointer<QWidget> handlerWindow;
    // A handler waits on the network: the busy cursor is up and input is dropped.
    bool busy = false;
    // Inside a wait pulse: windows repaint, but no handler of the program runs.
    bool pulsing = false;
    InputDrop inputDrop;
    // Qt's own texts (the standard buttons) in Chinese, like the rest of the program.
    QTranslator qtTranslator;
    bool translatorInstalled = false;

    Impl(int& argc, char** argv, Clock& c) : clock(c) {
        // One Qt application per process: a test process makes it once and shares it.
        if (QCoreApplication::instance() == nullptr) {
            qapp = std::make_unique<QApplication>(argc, argv);
        }
        InitProgramResources();
        icon = QIcon(QStringLiteral(":/velomaris/velomaris.png"));
        QApplication::setWindowIcon(icon);
        if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                              QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            translatorInstalled = QCoreApplication::installTranslator(&qtTranslator);
        }
        // The handlers' network waits keep the windows painted.
        SetWaitPulse([this] { Pulse(); });
        // The tray keeps the program alive with every window hidden.
        QApplication::setQuitOnLastWindowClosed(false);
        dueTimer.setSingleShot(true);
        dueTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&dueTimer, &QTimer::timeout, [this] { Pump(); });
    }

    ~Impl() {
        EndBusy();
        SetWaitPulse(nullptr);
        if (translatorInstalled) {
            QCoreApplication::removeTranslator(&qtTranslator);
        }
        for (auto& [icon, tray] : trayIcons) {
            delete tray;
        }
        for (auto& [menu, popup] : popupMenus) {
            delete popup;
        }
        for (auto& [form, window] : windows) {
            delete window.window;
        }
    }

    // Runs what the application has posted and what is due, then waits for the next due time.
    void Pump() {
        wakePending.store(false);
        if (app == nullptr) {
            return;
        }
        if (pulsing) {
            // A handler is waiting; what is due runs once it has returned (it reschedules).
            return;
        }
        if (!app->Terminated()) {
            app->DispatchPosted();
        }
        if (!app->Terminated()) {
            app->DispatchDue();
        }
        EndBusy();
        if (app->Terminated()) {
            // Ends every loop, message boxes' included.
            QCoreApplication::exit(0);
            return;
        }
        Reschedule();
    }

    void Reschedule() {
        if (app == nullptr) {
            return;
        }
        if (app->HasPosted() || app->Terminated()) {
            PostPump();
            return;
        }
        const auto next = app->NextDueTime();
        if (!next) {
            dueTimer.stop();
            return;
        }
        const std::int64_t wait = std::max<std::int64_t>(0, *next - clock.Now());
        dueTimer.start(static_cast<int>(std::min<std::int64_t>(wait, 24 * 3600 * 1000)));
    }

    void PostPump() {
        if (!wakePending.exchange(true)) {
            QMetaObject::invokeMethod(
                &dueTimer, [this] { Pump(); }, Qt::QueuedConnection);
        }
    }

    // A user action: runs through the general error report like any handler, then the timers
    // the handler armed are scheduled. source is the widget the action came from; a box the
    // handler shows belongs to its window. While a handler waits on the network no other one
    // runs: the action is dropped.
    void Deliver(const std::function<void()>& handler, QWidget* source = nullptr) {
        if (app == nullptr || pulsing) {
            return;
        }
        QPointer<QWidget> outer = handlerWindow;
        handlerWindow = source != nullptr ? source->window() : nullptr;
        app->Deliver(handler);
        handlerWindow = outer;
        EndBusy();
        Reschedule();
    }

    // Called by every network wait of a handler that lasts: the busy cursor goes up, pending
    // paints, exposes and resizes are served, and what the user did meanwhile is dropped.
    void Pulse() {
        if (!busy) {
            busy = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ServeWithoutInput();
    }

    void ServeWithoutInput() {
        const bool wasPulsing = pulsing;
        pulsing = true;
        qApp->installEventFilter(&inputDrop);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(&inputDrop);
        pulsing = wasPulsing;
    }

    // The handler has returned (or shows a box): the input made while it waited is dropped
    // and the cursor is the normal one again.
    void EndBusy() {
        if (!busy || pulsing) {
            return;
        }
        ServeWithoutInput();
        busy = false;
        QApplication::restoreOverrideCursor();
    }

    // The window a box belongs to: the one whose control ran the handler, else the active one.
    QWidget* BoxParent() const {
        if (handlerWindow != nullptr && handlerWindow->isVisible()) {
            return handlerWindow;
        }
        QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active->isVisible() && qobject_cast<QMenu*>(active) == nullptr) {
            return active;
        }
        return nullptr;
    }

    Window* Find(TForm* form) {
        auto it = windows.find(form);
        return it == windows.end() ? nullptr : &it->second;
    }

    QWidget* WidgetOf(TControl& control) {
        TForm* form = control.ParentForm();
        Window* window = form != nullptr ? Find(form) : nullptr;
        if (window == nullptr) {
            return nullptr;
        }
        auto it = window->widgets.find(&control);
        return it == window->widgets.end() ? nullptr : it->second;
    }

    Window& Build(TForm& form) {
        if (Window* existing = Find(&form)) {
            return *existing;
        }
        app = &form.Application();
        Window& w = windows[&form];
        const TWindowLayout& layout = form.Layout();
        w.window = new FormWindow(
            [this, &form] { Deliver([&form] { form.Close(); }, Find(&form)->window); });
        w.window->setObjectName(QString::fromStdString(form.Name()));
        w.window->setWindowTitle(ToQt(form.Caption()));
        w.window->setWindowIcon(icon);
        w.window->setFont(WindowFont(layout));
        Qt::WindowFlags flags =
            Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (layout.frame == TFrameKind::fkMainWindow) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
        } else {
            flags |= Qt::WindowStaysOnTopHint;
        }
        w.window->setWindowFlags(flags);
        w.client = new QWidget(w.window);
        w.client->setFixedSize(layout.clientWidth, layout.clientHeight);
        w.window->setCentralWidget(w.client);

        std::map<std::string, QWidget*> containers;
        std::map<std::string, QTabWidget*> pageControls;
        auto containerOf = [&](const TPlace& place) -> QWidget* {
            if (place.container.empty()) {
                return w.client;
            }
            if (place.page >= 0) {
                auto it = pageControls.find(place.container);
                return it == pageControls.end() ? w.client : it->second->widget(place.page);
            }
            auto it = containers.find(place.container);
            return it == containers.end() ? w.client : it->second;
        };
        auto makeControl = [&](const TControlLayout& entry) {
            auto* control = dynamic_cast<TControl*>(form.FindComponent(entry.name));
            if (control == nullptr) {
                return;
            }
            QWidget* parent = containerOf(entry.place);
            QWidget* widget = MakeWidget(*control, parent);
            if (widget == nullptr) {
                return;
            }
            if (auto* tabs = dynamic_cast<QTabWidget*>(widget)) {
                pageControls[entry.name] = tabs;
            }
            widget->setObjectName(QString::fromStdString(entry.name));
            const TRect& r = entry.place.bounds;
            widget->setGeometry(r.left, r.top, r.width, r.height);
            // A fixed background keeps its text readable under any desktop palette. The
            // palette is set before the style sheet, which keeps the colours it does not set.
            if (entry.textColor || entry.background) {
                const QColor window = widget->palette().color(QPalette::Window);
                const TRgb background = entry.background
                                            ? *entry.background
                                            : TRgb{static_cast<std::uint8_t>(window.red()),
                                                   static_cast<std::uint8_t>(window.green()),
                                                   static_cast<std::uint8_t>(window.blue())};
                SetTextColour(widget,
                              entry.textColor ? *entry.textColor : ReadableTextOn(background),
                              background);
            }
            QString style;
            if (entry.background) {
                style += RgbStyle("background-color", *entry.background);
            }
            if (entry.bold) {
                // A style sheet would otherwise leave the edit part of a combo box regular.
                style += QStringLiteral("font-weight: bold;");
            }
            if (!style.isEmpty()) {
                widget->setStyleSheet(style);
            }
            if (entry.bold) {
                QFont font = widget->font();
                font.setBold(true);
                widget->setFont(font);
            }
            if (auto* label = dynamic_cast<QLabel*>(widget)) {
                label->setWordWrap(entry.wordWrap);
                label->setAlignment(entry.wordWrap ? Qt::AlignLeft | Qt::AlignTop
                                                   : Qt::AlignLeft | Qt::AlignVCenter);
            }
            w.widgets[control] = widget;
            for (TChange what : {TChange::chText, TChange::chEnabled, TChange::chVisible,
                                 TChange::chHint, TChange::chChecked, TChange::chItems,
                                 TChange::chItemIndex, TChange::chActivePage}) {
                Sync(*control, widget, what);
            }
            if (control->Cursor() == TCursor::crHandPoint) {
                widget->setCursor(Qt::PointingHandCursor);
            }
        };
        // Page controls first, then the panels (which may sit on their pages), then the rest.
        auto isPageControl = [&](const TControlLayout& entry) {
            return dynamic_cast<TPageControl*>(form.FindComponent(entry.name)) != nullptr;
        };
        for (const TControlLayout& entry : layout.controls) {
            if (isPageControl(entry)) {
                makeControl(entry);
            }
        }
        for (const TPanelLayout& panel : layout.panels) {
            QWidget* parent = containerOf(panel.place);
            QWidget* widget;
            if (panel.kind == TPanelKind::pkGroupBox) {
                widget = new QGroupBox(parent);
            } else {
                auto* frame = new QFrame(parent);
                if (panel.kind == TPanelKind::pkLine) {
                    // A thin rule; the style's sunken line is too faint on a light theme.
                    frame->setStyleSheet(QStringLiteral("background-color: rgb(160, 180, 200);"));
                } else {
                    frame->setFrameShape(QFrame::StyledPanel);
                }
                widget = frame;
            }
            widget->setObjectName(QString::fromStdString(panel.name));
            const TRect& r = panel.place.bounds;
            widget->setGeometry(r.left, r.top, r.width, r.height);
            containers[panel.name] = widget;
        }
        for (const TControlLayout& entry : layout.controls) {
            if (!isPageControl(entry)) {
                makeControl(entry);
            }
        }
        for (TComponent* component : form.Components()) {
            auto* menu = dynamic_cast<TMenu*>(component);
            if (menu != nullptr && menu->Kind() == TMenuKind::mkMenuBar) {
                FillMenu(*w.window->menuBar(), menu->Items());
            }
        }
        w.window->adjustSize();
        w.window->setFixedSize(w.window->sizeHint());
        return w;
    }

    template <class QtMenu>
    void FillMenu(QtMenu& target, const std::vector<TMenuItem*>& items) {
        for (TMenuItem* item : items) {
            if (item->IsSeparator()) {
                target.addSeparator();
                continue;
            }
            if (!item->Items().empty()) {
                QMenu* sub = target.addMenu(ToQt(item->Caption()));
                sub->setObjectName(QString::fromStdString(item->Name()));
                sub->setToolTipsVisible(true);
                sub->menuAction()->setToolTip(ToQt(item->Hint()));
                sub->menuAction()->setObjectName(QString::fromStdString(item->Name()));
                FillMenu(*sub, item->Items());
                continue;
            }
            QAction* action = target.addAction(ToQt(item->Caption()));
            action->setObjectName(QString::fromStdString(item->Name()));
            action->setToolTip(ToQt(item->Hint()));
            action->setEnabled(item->Enabled());
            QObject::connect(action, &QAction::triggered,
                             [this, item] { Deliver([item] { item->Click(); }); });
        }
    }

    QMenu* PopupFor(TMenu& menu) {
        auto it = popupMenus.find(&menu);
        if (it != popupMenus.end()) {
            return it->second;
        }
        auto* popup = new QMenu();
        popup->setObjectName(QString::fromStdString(menu.Name()));
        if (menu.Owner() != nullptr) {
            popup->setFont(WindowFont(menu.Owner()->Layout()));
        }
        FillMenu(*popup, menu.Items());
        popupMenus[&menu] = popup;
        return popup;
    }

    QWidget* MakeWidget(TControl& control, QWidget* parent) {
        if (auto* pages = dynamic_cast<TPageControl*>(&control)) {
            auto* tabs = new QTabWidget(parent);
            for (int i = 0; i < pages->PageCount(); ++i) {
                tabs->addTab(new QWidget(), ToQt(pages->PageCaption(i)));
            }
            QObject::connect(tabs, &QTabWidget::currentChanged, [this, pages, tabs](int index) {
                if (!guard && index >= 0) {
                    Deliver([pages, index] { pages->SetActivePageIndex(index); }, tabs);
                }
            });
            return tabs;
        }
        if (auto* browser = dynamic_cast<TWebBrowser*>(&control)) {
            if (auto* engine = dynamic_cast<TWidgetBrowserEngine*>(&browser->Engine())) {
                QWidget* view = engine->View();
                view->setParent(parent);
                view->show();
                return view;
            }
            return new QWidget(parent);
        }
        if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
            auto* box = new ValueComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            // Typing goes through the model's key rules only: no completion of its own.
            box->setCompleter(nullptr);
            box->lineEdit()->installEventFilter(new ComboTyping(
                box,
                [this, combo, box](const QString& text) {
                    EditCombo(*combo, box, [text](TComboBox& model, size_t start, size_t length) {
                        const auto gbk = FromQt(text);
                        return gbk ? model.TypeTextAt(*gbk, start, length) : start;
                    });
                },
                [this, combo, box] {
                    EditCombo(*combo, box, [](TComboBox& model, size_t start, size_t length) {
                        return model.KeyPressAt(kBackspaceKey, start, length);
                    });
                }));
            // What the line edit changed by itself (Delete, cut, undo, a drop or a middle-click
            // paste): text it removed is gone, text it put in passes the key rules as if typed.
            QObject::connect(box->lineEdit(), &QLineEdit::textEdited,
                             [this, combo, box](const QString&) {
                                 if (!guard) {
                                     TakeLineEdit(*combo, box);
                                 }
                             });
            QObject::connect(box, &QComboBox::activated, [this, combo, box](int index) {
                if (!guard) {
                    Deliver([combo, index] { combo->SetItemIndex(index); }, box);
                }
            });
            return box;
        }
        if (auto* edit = dynamic_cast<TEdit*>(&control)) {
            auto* line = new QLineEdit(parent);
            if (edit->PasswordChar() != '\0') {
                line->setEchoMode(QLineEdit::Password);
            }
            QObject::connect(line, &QLineEdit::textEdited, [this, edit, line](const QString& text) {
                if (guard) {
                    return;
                }
                // A character GBK cannot hold (or a lossy U+FFFD) never reaches the model: the
                // box goes back to what the model holds.
                if (auto gbk = FromQt(text)) {
                    Deliver([edit, gbk] { edit->SetText(*gbk); }, line);
                } else {
                    Sync(*edit, line, TChange::chText);
                }
            });
            return line;
        }
        if (auto* check = dynamic_cast<TCheckableControl*>(&control)) {
            QAbstractButton* button = dynamic_cast<TRadioButton*>(check) != nullptr
                                          ? static_cast<QAbstractButton*>(new QRadioButton(parent))
                                          : new QCheckBox(parent);
            // The model decides the checked state (its click handler sets it); the widget only
            // shows it.
            QObject::connect(button, &QAbstractButton::clicked, [this, check, button](bool) {
                Deliver([check] { check->Click(); }, button);
                Sync(*check, button, TChange::chChecked);
            });
            return button;
        }
        if (auto* button = dynamic_cast<TButton*>(&control)) {
            auto* push = new QPushButton(parent);
            QObject::connect(push, &QPushButton::clicked, [this, button, push] {
                Deliver([button] { button->Click(); }, push);
            });
            return push;
        }
        if (dynamic_cast<TLabel*>(&control) != nullptr) {
            return new ClickableLabel(parent, [this, &control, parent] {
                Deliver([&control] { control.Click(); }, parent);
            });
        }
        return nullptr;
    }

    // A key or typed text at the line edit's cursor: the model edits its text at the same
    // place (as GBK byte offsets), and the cursor goes where the model says.
    void EditCombo(TComboBox& combo, QComboBox* box,
                   const std::function<size_t(TComboBox&, size_t, size_t)>& edit) {
        QLineEdit* line = box->lineEdit();
        const QString shown = line->text();
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        const int length = line->hasSelectedText() ? line->selectionLength() : 0;
        const auto before = FromQt(shown.left(start));
        const auto selected = FromQt(shown.mid(start, length));
        if (!before || !selected) {
            return;  // the box shows what GBK cannot hold; the model is not touched
        }
        const std::string old = combo.Text();
        std::optional<size_t> cursor;
        Deliver([&] { cursor = edit(combo, before->size(), selected->size()); }, box);
        // A key the model refused leaves the text, the cursor and the selection as they were.
        ShowComboText(combo, box, combo.Text() != old ? cursor : std::nullopt);
    }

    // The line edit changed its text by itself: compared with the model's text, the part it
    // removed is removed and the part it inserted is typed in its place.
    void TakeLineEdit(TComboBox& combo, QComboBox* box) {
        QLineEdit* line = box->lineEdit();
        const QString shown = ToQt(combo.Text());
        const QString edited = line->text();
        qsizetype prefix = 0;
        while (prefix < shown.size() && prefix < edited.size() && shown[prefix] == edited[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        while (suffix < shown.size() - prefix && suffix < edited.size() - prefix &&
               shown[shown.size() - 1 - suffix] == edited[edited.size() - 1 - suffix]) {
            ++suffix;
        }
        const auto before = FromQt(shown.left(prefix));
        const auto removed = FromQt(shown.mid(prefix, shown.size() - prefix - suffix));
        const auto inserted = FromQt(edited.mid(prefix, edited.size() - prefix - suffix));
        std::optional<size_t> cursor;
        if (before && removed && inserted) {
            Deliver(
                [&] {
                    if (inserted->empty()) {
                        std::string text = combo.Text();
                        text.erase(before->size(), removed->size());
                        combo.SetText(std::move(text));
                        cursor = before->size();
                    } else {
                        cursor = combo.TypeTextAt(*inserted, before->size(), removed->size());
                    }
                },
                box);
        }
        ShowComboText(combo, box, cursor);
    }

    void ShowComboText(TComboBox& combo, QComboBox* box, std::optional<size_t> cursor) {
        Sync(combo, box, TChange::chText);
        if (cursor) {
            const std::string& text = combo.Text();
            box->lineEdit()->setCursorPosition(
                static_cast<int>(ToQt(text.substr(0, std::min(*cursor, text.size()))).size()));
        }
    }

    void Sync(TControl& control, QWidget* widget, TChange what) {
        const bool wasGuarded = guard;
        guard = true;
        switch (what) {
            case TChange::chText:
                if (auto* label = dynamic_cast<QLabel*>(widget)) {
                    label->setText(ToQtLines(control.Caption()));
                } else if (auto* combo = dynamic_cast<QComboBox*>(widget)) {
                    if (combo->currentText() != ToQt(control.Text())) {
                        combo->setEditText(ToQt(control.Text()));
                    }
                } else if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
                    // Text the user is typing is already there, cursor and all; text the
                    // program sets is shown from its start (a long address is read from the
                    // left).
                    if (line->text() != ToQt(control.Text())) {
                        line->setText(ToQt(control.Text()));
                        line->setCursorPosition(0);
                    }
                } else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
                    button->setText(ToQt(control.Caption()));
                }
                break;
            case TChange::chEnabled:
                widget->setEnabled(control.Enabled());
                break;
            case TChange::chVisible:
                widget->setVisible(control.Visible());
                break;
            case TChange::chHint:
                widget->setToolTip(ToQt(control.Hint()));
                break;
            case TChange::chChecked:
                if (auto* check = dynamic_cast<TCheckableControl*>(&control)) {
                    if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
                        // A radio button group of Qt refuses to clear its checked button by
                        // itself; the model clears it through its sibling instead.
                        button->setAutoExclusive(false);
                        button->setChecked(check->Checked());
                        button->setAutoExclusive(dynamic_cast<QRadioButton*>(button) != nullptr);
                    }
                }
                break;
            case TChange::chItems:
                if (auto* model = dynamic_cast<TComboBox*>(&control)) {
                    if (auto* combo = dynamic_cast<QComboBox*>(widget)) {
                        combo->clear();
                        for (const std::string& item : model->Items()) {
                            combo->addItem(ToQt(item));
                        }
                    }
                }
                // A new list drops the selection: shown as the selection is shown.
                [[fallthrough]];
            case TChange::chItemIndex:
                if (auto* model = dynamic_cast<TComboBox*>(&control)) {
                    if (auto* combo = dynamic_cast<QComboBox*>(widget)) {
                        combo->setCurrentIndex(model->ItemIndex());
                        combo->setEditText(ToQt(model->Text()));
                    }
                }
                break;
            case TChange::chActivePage:
                if (auto* model = dynamic_cast<TPageControl*>(&control)) {
                    if (auto* tabs = dynamic_cast<QTabWidget*>(widget)) {
                        tabs->setCurrentIndex(model->ActivePageIndex());
                    }
                }
                break;
        }
        guard = wasGuarded;
    }

    void Place(Window& w, TForm& form) {
        if (!w.shownBefore) {
            // Centred on the screen the first time it is shown.
            w.shownBefore = true;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                w.window->move(PlaceOnScreen(screen->availableGeometry(), w.window->frameSize()));
            }
        }
        (void)form;
    }
};

QPoint PlaceOnScreen(const QRect& area, const QSize& frame) {
    // Centred; a window larger than the screen keeps its top left corner (and so its title
    // bar) on the screen.
    const int x = area.left() + (area.width() - frame.width()) / 2;
    const int y = area.top() + (area.height() - frame.height()) / 2;
    return {std::max(area.left(), x), std::max(area.top(), y)};
}

TQtBackend::TQtBackend(int& argc, char** argv, Clock& clock)
    : impl_(std::make_unique<Impl>(argc, argv, clock)) {}

TQtBackend::~TQtBackend() = default;

void TQtBackend::SetBrowserEngineFactory(EngineFactory factory) {
    impl_->engineFactory = std::move(factory);
}

void TQtBackend::SetMessageObserver(MessageObserver observer) {
    impl_->messageObserver = std::move(observer);
}

void TQtBackend::SetNotificationObserver(std::function<void(const TTrayNotification&)> observer) {
    impl_->notificationObserver = std::move(observer);
}

bool TQtBackend::Busy() const {
    return impl_->busy;
}

void TQtBackend::SetApplicationIcon(const QIcon& icon) {
    impl_->icon = icon;
    QApplication::setWindowIcon(icon);
}

QWidget* TQtBackend::WindowOf(TForm& form) {
    return impl_->Build(form).window;
}

QWidget* TQtBackend::WidgetOf(TControl& control) {
    return impl_->WidgetOf(control);
}

void TQtBackend::RunLoop(TApplication& app) {
    impl_->app = &app;
    // A wait of the start-up's handlers (an update mode started at launch) is over.
    impl_->EndBusy();
    impl_->Reschedule();
    if (!app.Terminated()) {
        QApplication::exec();
    }
    impl_->dueTimer.stop();
    for (auto& [form, window] : impl_->windows) {
        window.window->hide();
    }
}

void TQtBackend::Wake() {
    impl_->PostPump();
}

void TQtBackend::ShowModalMessage(TApplication& app, const TMessageBoxRecord& record) {
    impl_->app = &app;
    if (app.Terminated()) {
        return;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (record.kind == TMessageKind::mkMessageBox) {
        switch (record.icon) {
            case TMessageBoxIcon::mbWarning:
                icon = QMessageBox::Warning;
                break;
            case TMessageBoxIcon::mbError:
                icon = QMessageBox::Critical;
                break;
            case TMessageBoxIcon::mbInformation:
                icon = QMessageBox::Information;
                break;
            case TMessageBoxIcon::mbQuestion:
                icon = QMessageBox::Question;
                break;
            case TMessageBoxIcon::mbNone:
                break;
        }
    }
    // The box belongs to the window whose handler shows it: modal to it, and above it even
    // when that window is kept above the others.
    QWidget* parent = impl_->BoxParent();
    impl_->EndBusy();
    QMessageBox box(icon, ToQt(record.title), ToQtLines(record.text), QMessageBox::Ok, parent);
    // A title and a close box, as a message box has; kept above a window kept above others.
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (parent != nullptr && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    box.setWindowFlags(flags);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowIcon(impl_->icon);
    // The buttons show their text alone, as the rest of the program does.
    for (QAbstractButton* button : box.buttons()) {
        button->setIcon(QIcon());
    }
    if (app.MainForm() != nullptr) {
        box.setFont(WindowFont(app.MainForm()->Layout()));
    }
    if (impl_->messageObserver) {
        QTimer::singleShot(0, &box, [this, record, &box] { impl_->messageObserver(record, &box); });
    }
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    // Timers armed before the box must tick while it is open.
    impl_->Reschedule();
    box.exec();
    impl_->Reschedule();
}

void TQtBackend::FormVisibilityChanged(TForm& form) {
    Impl::Window& w = impl_->Build(form);
    if (form.Visible()) {
        impl_->Place(w, form);
        w.window->show();
        w.window->raise();
    } else {
        w.window->hide();
    }
}

void TQtBackend::BringToFront(TForm& form) {
    Impl::Window& w = impl_->Build(form);
    if (form.Visible()) {
        w.window->show();
        w.window->raise();
        w.window->activateWindow();
    }
}

void TQtBackend::RestoreApplication(TApplication& app) {
    if (app.MainForm() == nullptr) {
        return;
    }
    Impl::Window& w = impl_->Build(*app.MainForm());
    if (w.window->isMinimized()) {
        w.window->showNormal();
    }
}

void TQtBackend::MinimizeApplication(TApplication& app) {
    if (app.MainForm() != nullptr) {
        impl_->Build(*app.MainForm()).window->showMinimized();
    }
}

void TQtBackend::PopupMenu(TMenu& menu, TPoint at) {
    impl_->PopupFor(menu)->popup(QPoint(at.x, at.y));
}

TPoint TQtBackend::CursorPos() const {
    const QPoint pos = QCursor::pos();
    return {pos.x(), pos.y()};
}

void TQtBackend::ControlChanged(TControl& control, TChange what) {
    if (auto* form = dynamic_cast<TForm*>(&control)) {
        if (Impl::Window* w = impl_->Find(form); w != nullptr && what == TChange::chText) {
            w->window->setWindowTitle(ToQt(form->Caption()));
        }
        return;
    }
    if (QWidget* widget = impl_->WidgetOf(control)) {
        impl_->Sync(control, widget, what);
    }
}

void TQtBackend::TrayIconChanged(TTrayIcon& icon) {
    QSystemTrayIcon*& tray = impl_->trayIcons[&icon];
    if (!icon.Registered()) {
        if (tray != nullptr) {
            tray->hide();
        }
        return;
    }
    if (tray == nullptr) {
        tray = new QSystemTrayIcon(impl_->icon, qApp);
        tray->setObjectName(QString::fromStdString(icon.Name()));
        // The owner's pop-up menu is the icon's context menu.
        if (icon.Owner() != nullptr) {
            for (TComponent* component : icon.Owner()->Components()) {
                auto* menu = dynamic_cast<TMenu*>(component);
                if (menu != nullptr && menu->Kind() == TMenuKind::mkPopup) {
                    tray->setContextMenu(impl_->PopupFor(*menu));
                    break;
                }
            }
        }
        QObject::connect(tray, &QSystemTrayIcon::activated,
                         [this, &icon](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::DoubleClick) {
                                 impl_->Deliver([&icon] { icon.MouseEvent(WM_LBUTTONDBLCLK); });
                             } else if (reason == QSystemTrayIcon::Trigger) {
                                 impl_->Deliver([&icon] { icon.MouseEvent(WM_LBUTTONDOWN); });
                             }
                         });
    }
    tray->setToolTip(ToQtLines(icon.ToolTip()));
    tray->show();
}

void TQtBackend::TrayNotify(TTrayIcon& icon, const TTrayNotification& notification) {
    auto it = impl_->trayIcons.find(&icon);
    if (it == impl_->trayIcons.end() || it->second == nullptr) {
        return;
    }
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
    switch (notification.icon) {
        case TMessageBoxIcon::mbWarning:
            kind = QSystemTrayIcon::Warning;
            break;
        case TMessageBoxIcon::mbError:
            kind = QSystemTrayIcon::Critical;
            break;
        case TMessageBoxIcon::mbInformation:
        case TMessageBoxIcon::mbQuestion:
            kind = QSystemTrayIcon::Information;
            break;
        case TMessageBoxIcon::mbNone:
            break;
    }
    it->second->showMessage(ToQt(notification.title), ToQtLines(notification.text), kind,
                            kTrayNotificationMs);
    if (impl_->notificationObserver) {
        impl_->notificationObserver(notification);
    }
}

bool TQtBackend::SystemTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<TBrowserEngine> TQtBackend::CreateBrowserEngine(TWebBrowser& browser) {
    if (!impl_->engineFactory) {
        return nullptr;
    }
    return impl_->engineFactory(browser);
}

}  // namespace velomaris
