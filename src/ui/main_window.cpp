/*
 * Builds the updater's window from Qt widgets and menu actions, and passes every user event on to
 * WindowLogic, which drives the window back through the WindowView calls here. The constructor
 * first builds the controls, menus, shortcuts and timers, and only then makes the logic and calls
 * formShow, so every widget the logic reaches already exists. widget and action map a Control to
 * its widget or menu item, and the setters try the menu item first and then the widget. Calls from
 * the run's thread reach the window through post, and the window's event loop serves them.
 */
#include "ui/main_window.h"

#include "ui/port_combo_box.h"
#include "ui/window_picture.h"

#include "sdi12/sdi12_context.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The picture's side in pixels, used both for the picture at the top left and for the window icon.
constexpr int kPictureSize = 48;
// The longest serial number the entry field accepts, in characters.
constexpr int kSerialNumberMax = 15;

// A label wraps onto further lines rather than being cut off; where it has
// room for more lines than its text needs, the text sits at the top.
QLabel* Label(const char* name, const char* text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // Each control gets its object name, so it can be found with findChild.
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// Adds a named menu item. For a checkable item, Qt toggles the check before it emits triggered.
QAction* Item(QMenu* menu, const char* name, const char* text, bool checkable = false) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    action->setCheckable(checkable);
    return action;
}

} // namespace

// The dialog flags give a title bar, a system menu and a close button, with no minimize or
// maximize buttons. store_ reads env_.settingsPath, which works because env_ is declared, and so
// initialised, before store_.
MainWindow::MainWindow(const WindowBuild& build, const QStringList& arguments,
                       WindowEnvironment env, QWidget* parent)
    : QMainWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      build_(build), env_(std::move(env)), store_(env_.settingsPath) {
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildMenus();
    buildShortcuts();
    // Each of the three timers fires once per start. The logic starts them again through
    // startTimer when it needs them.
    for (QTimer* timer : {&timerEraseWarn_, &timerStart_, &timerConstructorErrors_}) {
        timer->setSingleShot(true);
    }
    timerEraseWarn_.setInterval(static_cast<int>(TimerIntervalMs(WindowTimer::EraseWarn)));
    timerStart_.setInterval(static_cast<int>(TimerIntervalMs(WindowTimer::Start)));
    timerConstructorErrors_.setInterval(
        static_cast<int>(TimerIntervalMs(WindowTimer::ConstructorErrors)));
    // These lambdas use logic_ only when a timer fires, and the timers are only started through
    // the logic, which is made below.
    connect(&timerEraseWarn_, &QTimer::timeout, this,
            [this] { logic_->timerFired(WindowTimer::EraseWarn); });
    connect(&timerStart_, &QTimer::timeout, this,
            [this] { logic_->timerFired(WindowTimer::Start); });
    connect(&timerConstructorErrors_, &QTimer::timeout, this,
            [this] { logic_->timerFired(WindowTimer::ConstructorErrors); });

    LogicEnvironment logic;
    logic.settings = &store_;
    logic.ports = env_.ports;
    // An empty data folder in the environment falls back to WindowDataFolder().
    logic.dataFolder = env_.dataFolder.empty() ? WindowDataFolder() : env_.dataFolder;
    logic.sleep = env_.sleep;
    logic.fileVersion = QUEN_VERSION;
    // The finish callback drops its bool and only emits runFinished.
    logic.runFinished = [this](bool) { emit runFinished(); };
    logic_ = std::make_unique<WindowLogic>(*this, build_, std::move(logic));
    // arguments[0] is the program name and is skipped, so "prog x y" hands the logic {"x", "y"}.
    std::vector<std::string> words;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        words.push_back(arguments[i].toStdString());
    }
    logic_->formShow(words);
    // Sizing and centring come after formShow has set up the texts and visibility.
    fixSize();
    centreOnScreen();
}

MainWindow::~MainWindow() {
    // The logic is destroyed first, while the controls it may touch still exist.
    logic_.reset();
    // The override cursor is application-wide, so a busy cursor still set would outlive the window
    // unless it is restored here.
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // One pixmap serves as both the window icon and the picture label.
    const QPixmap picture = ProgramPicture(kPictureSize);
    setWindowIcon(QIcon(picture));
    // Image1 holds only the pixmap and is fixed at the picture's size.
    image1_ = Label("Image1", "", client);
    image1_->setPixmap(picture);
    image1_->setFixedSize(kPictureSize, kPictureSize);
    userText1_ = Label("userText1", "This utility updates instrument firmware to", client);
    userText2_ = Label("userText2", "Instrument x.yy", client, true);
    lblConnect_ = Label("lblConnect", "Connect instrument to computer comm port.", client, true);
    commLabel_ = Label("commLabel", "Use computer comm port:", client);
    cbCommPort_ = new PortComboBox(client);
    cbCommPort_->setObjectName(QStringLiteral("cbCommPort"));
    cbCommPort_->setToolTip(QStringLiteral("Pick your comm port from this list."));
    QFont bold = cbCommPort_->font();
    bold.setBold(true);
    cbCommPort_->setFont(bold);
    label1_ = Label("Label1", "Status:", client, true);
    statusText_ = Label("statusText", "", client);
    // The status text and the serial number row start hidden, and the logic shows them through
    // setVisible.
    statusText_->hide();
    statusBar_ = new QProgressBar(client);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    // The bar runs from 0 to 100, and setBar passes the logic's position straight through.
    statusBar_->setRange(0, 100);
    statusBar_->setValue(0);
    statusBar_->setTextVisible(false);
    newSN_ = Label("newSN", "New Serial Number", client);
    newSNstr_ = new QLineEdit(client);
    newSNstr_->setObjectName(QStringLiteral("newSNstr"));
    // The field refuses any typing past kSerialNumberMax (15) characters.
    newSNstr_->setMaxLength(kSerialNumberMax);
    newSN_->hide();
    newSNstr_->hide();
    btnClose_ = new QPushButton(QStringLiteral("Close"), client);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnStart_ = new QPushButton(QStringLiteral("Start"), client);
    btnStart_->setObjectName(QStringLiteral("btnStart"));
    // Start is the default at first, so Enter presses it through buildShortcuts.
    makeDefault(btnStart_);

    auto* top = new QGridLayout;
    // The picture spans both text rows in column 0, and column 1 takes the spare width.
    top->addWidget(image1_, 0, 0, 2, 1);
    top->addWidget(userText1_, 0, 1);
    top->addWidget(userText2_, 1, 1);
    top->setColumnStretch(1, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(label1_);
    status->addWidget(statusText_, 1);
    auto* serial = new QHBoxLayout;
    serial->addWidget(newSN_);
    serial->addWidget(newSNstr_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStart_);
    buttons->addWidget(btnClose_);
    auto* column = new QVBoxLayout(client);
    column->addLayout(top);
    column->addWidget(lblConnect_);
    column->addWidget(commLabel_);
    column->addWidget(cbCommPort_);
    column->addLayout(status);
    column->addWidget(statusBar_);
    column->addLayout(serial);
    // The stretch keeps the buttons at the bottom when the window is taller than the controls
    // need.
    column->addStretch(1);
    column->addLayout(buttons);

    connect(cbCommPort_, &PortComboBox::aboutToOpen, this,
            [this] { logic_->cbCommPortDropDown(); });
    // Qt emits activated only when the user picks an entry, not when setPorts calls
    // setCurrentIndex, so refilling the list does not loop back into cbCommPortChange.
    connect(cbCommPort_, &QComboBox::activated, this,
            [this](int index) { logic_->cbCommPortChange(index); });
    connect(btnStart_, &QPushButton::clicked, this, [this] { logic_->btnStartClick(); });
    // Close goes through QWidget::close, so closeEvent's guard decides whether the window really
    // closes.
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    openFirmwareFile1_ = Item(file, "OpenFirmwareFile1", "&Open Firmware File...");
    openFirmwareFile1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Opening a firmware file starts disabled until the logic enables it.
    openFirmwareFile1_->setEnabled(false);
    updateFirmware1_ = Item(file, "UpdateFirmware1", "&Update Firmware");
    updateFirmware1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    file->addSeparator();
    exit1_ = Item(file, "Exit1", "&Exit");
    exit1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    verboseErrorFile1_ = Item(settings, "VerboseErrorFile1", "&Verbose Error File", true);
    forceFindAllCommPorts1_ =
        Item(settings, "ForceFindAllCommPorts1", "Force Find All &Comm Ports", true);
    dontEraseData1_ = Item(settings, "DontEraseData1", "&Don't Erase Data", true);
    promptforSerialNumber1_ =
        Item(settings, "PromptforSerialNumber1", "&Replace Serial Number", true);
    // The separator is kept as an action so that setVisible can show or hide it along with the
    // sensor items.
    n3_ = settings->addSeparator();
    n3_->setObjectName(QStringLiteral("N3"));
    set1_ = Item(settings, "Set1", "Set Digital Sensor to:");
    // Set1 is a disabled line of text above the two sensor-type items.
    set1_->setEnabled(false);
    n4TR1_ = Item(settings, "N4TR1", "4TR", true);
    txtm1_ = Item(settings, "TXTM1", "TX-TM", true);
    // These items start hidden, and only the logic's setVisible calls bring them out.
    for (QAction* hidden : {dontEraseData1_, promptforSerialNumber1_, n3_, set1_, n4TR1_, txtm1_}) {
        hidden->setVisible(false);
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help2_ = Item(help, "Help2", "&Help");
    help2_->setShortcut(QKeySequence(Qt::Key_F1));
    help->addSeparator();
    about1_ = Item(help, "About1", "&About...");

    // Items whose handlers take no arguments are wired from this table. Update Firmware shares
    // Start's handler.
    const std::pair<QAction*, void (WindowLogic::*)()> handlers[] = {
        {openFirmwareFile1_, &WindowLogic::openFirmwareFile1Click},
        {updateFirmware1_, &WindowLogic::btnStartClick},
        {verboseErrorFile1_, &WindowLogic::verboseErrorFile1Click},
        {forceFindAllCommPorts1_, &WindowLogic::forceFindAllCommPorts1Click},
        {dontEraseData1_, &WindowLogic::dontEraseData1Click},
        {promptforSerialNumber1_, &WindowLogic::promptforSerialNumber1Click},
        {help2_, &WindowLogic::help2Click},
        {about1_, &WindowLogic::about1Click},
    };
    for (const auto& [item, handler] : handlers) {
        connect(item, &QAction::triggered, this,
                [this, handler = handler] { (logic_.get()->*handler)(); });
    }
    // Exit also goes through close, so the same close guard applies.
    connect(exit1_, &QAction::triggered, this, &QWidget::close);
    // Both sensor items lead to one handler, each with its own sensor type.
    connect(n4TR1_, &QAction::triggered, this, [this] { logic_->chooseSensorType(kSensor4TR); });
    connect(txtm1_, &QAction::triggered, this, [this] { logic_->chooseSensorType(kSensorTXTM); });
}

// A main window has no default and cancel buttons of its own: Enter presses
// the default button and Esc presses Close, as in a dialog.
void MainWindow::buildShortcuts() {
    // Both the main Return key and the keypad's Enter key press the default button.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] {
            // Enter presses the default button only while it is enabled, so a disabled Start
            // cannot be pressed from the keyboard.
            if (defaultButton_ != nullptr && defaultButton_->isEnabled()) {
                defaultButton_->click();
            }
        });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        // Esc presses Close only while it is enabled, which then leads into closeEvent's guard
        // just as a click does.
        if (btnClose_->isEnabled()) {
            btnClose_->click();
        }
    });
}

// Only one of Start and Close shows as the default, and defaultButton_ records which one Enter
// presses. This reads both buttons, so it must run only after both exist.
void MainWindow::makeDefault(QPushButton* button) {
    for (QPushButton* each : {btnStart_, btnClose_}) {
        each->setDefault(each == button);
    }
    defaultButton_ = button;
}

// Maps a Control to its widget. Menu items and the caption are not widgets, so they give null, and
// the setters use that to fall through.
QWidget* MainWindow::widget(Control control) const {
    switch (control) {
    case Control::userText1:
        return userText1_;
    case Control::userText2:
        return userText2_;
    case Control::lblConnect:
        return lblConnect_;
    case Control::commLabel:
        return commLabel_;
    case Control::cbCommPort:
        return cbCommPort_;
    case Control::statusText:
        return statusText_;
    case Control::newSN:
        return newSN_;
    case Control::newSNstr:
        return newSNstr_;
    case Control::btnClose:
        return btnClose_;
    case Control::btnStart:
        return btnStart_;
    // Any Control not listed above gives null, which makes the setters leave it alone.
    default:
        return nullptr;
    }
}

QAction* MainWindow::action(Control control) const {
    switch (control) {
    case Control::OpenFirmwareFile1:
        return openFirmwareFile1_;
    case Control::UpdateFirmware1:
        return updateFirmware1_;
    case Control::Exit1:
        return exit1_;
    case Control::VerboseErrorFile1:
        return verboseErrorFile1_;
    case Control::ForceFindAllCommPorts1:
        return forceFindAllCommPorts1_;
    case Control::DontEraseData1:
        return dontEraseData1_;
    case Control::PromptforSerialNumber1:
        return promptforSerialNumber1_;
    case Control::N3:
        return n3_;
    case Control::Set1:
        return set1_;
    case Control::N4TR1:
        return n4TR1_;
    case Control::TXTM1:
        return txtm1_;
    case Control::Help2:
        return help2_;
    case Control::About1:
        return about1_;
    default:
        return nullptr;
    }
}

// The order of checks matters: the caption first, then menu items, then the serial field, then any
// label. A button or the port list matches none of these and keeps its text.
void MainWindow::setText(Control control, std::string_view text) {
    // A string_view need not end in a null, so the length is passed explicitly.
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (control == Control::Caption) {
        setWindowTitle(shown);
    } else if (QAction* item = action(control); item != nullptr) {
        item->setText(shown);
    } else if (control == Control::newSNstr) {
        newSNstr_->setText(shown);
    } else if (auto* label = qobject_cast<QLabel*>(widget(control)); label != nullptr) {
        label->setText(shown);
    }
}

// Menu items are tried first. A Control with neither a menu item nor a widget changes nothing.
void MainWindow::setEnabled(Control control, bool enabled) {
    if (QAction* item = action(control); item != nullptr) {
        item->setEnabled(enabled);
    } else if (QWidget* each = widget(control); each != nullptr) {
        each->setEnabled(enabled);
    }
}

void MainWindow::setVisible(Control control, bool visible) {
    if (QAction* item = action(control); item != nullptr) {
        item->setVisible(visible);
    } else if (QWidget* each = widget(control); each != nullptr) {
        each->setVisible(visible);
    }
}

// Only menu items can be checked, so any other Control is ignored.
void MainWindow::setChecked(Control control, bool checked) {
    if (QAction* item = action(control); item != nullptr) {
        item->setChecked(checked);
    }
}

// Clears and refills the list, then selects by index. An index of -1 leaves nothing selected.
void MainWindow::setPorts(const std::vector<std::string>& items, int selected) {
    cbCommPort_->clear();
    for (const std::string& item : items) {
        cbCommPort_->addItem(QString::fromStdString(item));
    }
    cbCommPort_->setCurrentIndex(selected);
}

void MainWindow::setBar(int position) {
    statusBar_->setValue(position);
}

void MainWindow::setDefaultButton(Control button) {
    // Any Control other than btnClose makes Start the default.
    makeDefault(button == Control::btnClose ? btnClose_ : btnStart_);
}

void MainWindow::focus(Control control) {
    if (QWidget* each = widget(control); each != nullptr) {
        each->setFocus();
    }
}

std::string MainWindow::serialNumber() const {
    // Returns the text as typed, so it is at most kSerialNumberMax characters.
    return newSNstr_->text().toStdString();
}

// Each timer uses the interval set in the constructor. Starting a timer that is already running
// restarts its interval.
void MainWindow::startTimer(WindowTimer timer) {
    switch (timer) {
    case WindowTimer::EraseWarn:
        timerEraseWarn_.start();
        break;
    case WindowTimer::Start:
        timerStart_.start();
        break;
    case WindowTimer::ConstructorErrors:
        timerConstructorErrors_.start();
        break;
    }
}

// The flag keeps the override-cursor stack balanced. Repeated calls with the same value push or
// pop nothing, so each restore matches one set.
void MainWindow::setBusyCursor(bool busy) {
    if (busy == busyCursor_) {
        return;
    }
    busyCursor_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Messages go to env_.boxes, which the environment must supply.
void MainWindow::notice(std::string_view text, std::string_view title, NoticeKind kind) {
    env_.boxes->notice(this, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())), kind);
}

bool MainWindow::ask(std::string_view text, std::string_view title) {
    return env_.boxes->ask(this,
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                           QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

// Every kind has a sound of its own on Windows; here the one bell.
void MainWindow::playSound(NoticeKind) {
    QApplication::beep();
}

// When env_.chooseFirmwareFile is set, it replaces the dialog. A cancel leaves the path empty, and
// that comes back as an empty string.
std::string MainWindow::chooseFirmwareFile() {
    QString path;
    if (env_.chooseFirmwareFile) {
        path = env_.chooseFirmwareFile(this);
    } else {
        QFileDialog dialog(this, QStringLiteral("Please select a firmware file"),
                           QDir::currentPath(),
                           QStringLiteral("Firmware File (*.txt);;Any File (*.*)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // Only a file that exists can be accepted.
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setSizeGripEnabled(true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = dialog.selectedFiles().front();
        }
    }
    // encodeName gives the path in the file system's local 8-bit encoding, so names with non-ASCII
    // characters reach the loader in a form the OS can open.
    return QFile::encodeName(path).toStdString();
}

void MainWindow::closeWindow() {
    // Goes through close, so closeEvent still asks the logic first.
    close();
}

// The run's calls go through a queue of ours, served as soon as the window's
// event loop comes round. The wake-up names the slot rather than carrying a
// function: nothing of ours is made in the run's thread and freed in the
// window's behind Qt's back, where a race checker could not see the order.
void MainWindow::post(std::function<void()> call) {
    requests_.post(std::move(call), false);
    // Each post queues one wake-up by slot name. A queued invokeMethod may be called from the
    // run's thread, and it runs serveRequests later in the window's thread.
    QMetaObject::invokeMethod(this, "serveRequests", Qt::QueuedConnection);
}

void MainWindow::serveRequests() {
    requests_.serve();
}

// Every close request asks the logic, whether it comes from Close, Exit, Esc, the title bar or
// closeWindow. If the logic refuses, the event is ignored and the window stays open.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!logic_->closeRequested()) {
        event->ignore();
        return;
    }
    event->accept();
}
