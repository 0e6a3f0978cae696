#include "ui/main_window.h"

#include "ui/port_combo_box.h"
#include "ui/window_picture.h"

#include "update/run_control.h"

#include <QCloseEvent>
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

constexpr int kPictureSize = 48;
constexpr int kRequestIntervalMs = 10; // how often a run's requests are served
constexpr int kSerialNumberMax = 15;

// A label wraps onto further lines rather than being cut off; where it has
// room for more lines than its text needs, the text sits at the top.
QLabel* Label(const char* name, const char* text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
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

QAction* Item(QMenu* menu, const char* name, const char* text, bool checkable = false) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    action->setCheckable(checkable);
    return action;
}

} // namespace

MainWindow::MainWindow(const WindowBuild& build, const QStringList& arguments,
                       WindowEnvironment env, QWidget* parent)
    : QMainWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      build_(build), env_(std::move(env)) {
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildMenus();
    buildShortcuts();
    for (QTimer* timer : {&timerEraseWarn_, &timerStart_, &timerConstructorErrors_}) {
        timer->setSingleShot(true);
    }
    timerEraseWarn_.setInterval(500);
    timerStart_.setInterval(100);
    timerConstructorErrors_.setInterval(100);
    connect(&timerEraseWarn_, &QTimer::timeout, this, &MainWindow::timerEraseWarnTimer);
    connect(&timerStart_, &QTimer::timeout, this, &MainWindow::timerStartTimer);
    connect(&timerConstructorErrors_, &QTimer::timeout, this,
            &MainWindow::timerConstructorErrorsTimer);
    requestTimer_.setInterval(kRequestIntervalMs);
    connect(&requestTimer_, &QTimer::timeout, this, [this] { requests_.serve(); });
    formShow(arguments);
    fixSize();
    centreOnScreen();
}

MainWindow::~MainWindow() {
    seeRunToItsEnd();
    formClose();
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    const QPixmap picture = ProgramPicture(kPictureSize);
    setWindowIcon(QIcon(picture));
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
    statusText_->hide();
    statusBar_ = new QProgressBar(client);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setRange(0, 100);
    statusBar_->setValue(0);
    statusBar_->setTextVisible(false);
    newSN_ = Label("newSN", "New Serial Number", client);
    newSNstr_ = new QLineEdit(client);
    newSNstr_->setObjectName(QStringLiteral("newSNstr"));
    newSNstr_->setMaxLength(kSerialNumberMax);
    newSN_->hide();
    newSNstr_->hide();
    btnClose_ = new QPushButton(QStringLiteral("Close"), client);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnStart_ = new QPushButton(QStringLiteral("Start"), client);
    btnStart_->setObjectName(QStringLiteral("btnStart"));
    makeDefault(btnStart_);

    auto* top = new QGridLayout;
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
    column->addStretch(1);
    column->addLayout(buttons);

    connect(cbCommPort_, &PortComboBox::aboutToOpen, this, &MainWindow::cbCommPortDropDown);
    connect(cbCommPort_, &QComboBox::activated, this, &MainWindow::cbCommPortChange);
    connect(btnStart_, &QPushButton::clicked, this, &MainWindow::btnStartClick);
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    openFirmwareFile1_ = Item(file, "OpenFirmwareFile1", "&Open Firmware File...");
    openFirmwareFile1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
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
    n3_ = settings->addSeparator();
    n3_->setObjectName(QStringLiteral("N3"));
    set1_ = Item(settings, "Set1", "Set Digital Sensor to:");
    set1_->setEnabled(false);
    n4TR1_ = Item(settings, "N4TR1", "4TR", true);
    txtm1_ = Item(settings, "TXTM1", "TX-TM", true);
    for (QAction* hidden : {dontEraseData1_, promptforSerialNumber1_, n3_, set1_, n4TR1_, txtm1_}) {
        hidden->setVisible(false);
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help2_ = Item(help, "Help2", "&Help");
    help2_->setShortcut(QKeySequence(Qt::Key_F1));
    help->addSeparator();
    about1_ = Item(help, "About1", "&About...");

    connect(openFirmwareFile1_, &QAction::triggered, this, &MainWindow::openFirmwareFile1Click);
    connect(updateFirmware1_, &QAction::triggered, this, &MainWindow::btnStartClick);
    connect(exit1_, &QAction::triggered, this, &QWidget::close);
    connect(verboseErrorFile1_, &QAction::triggered, this, &MainWindow::verboseErrorFile1Click);
    connect(forceFindAllCommPorts1_, &QAction::triggered, this,
            [this](bool checked) { findAllComms_ = checked; });
    connect(dontEraseData1_, &QAction::triggered, this,
            [this](bool checked) { choices_.dontEraseData = checked; });
    connect(promptforSerialNumber1_, &QAction::triggered, this,
            &MainWindow::promptforSerialNumber1Click);
    connect(n4TR1_, &QAction::triggered, this, [this] { chooseSensorType(122); });
    connect(txtm1_, &QAction::triggered, this, [this] { chooseSensorType(125); });
    connect(help2_, &QAction::triggered, this, &MainWindow::help2Click);
    connect(about1_, &QAction::triggered, this, &MainWindow::about1Click);
}

// A main window has no default and cancel buttons of its own: Enter presses
// the default button and Esc presses Close, as in a dialog.
void MainWindow::buildShortcuts() {
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] {
            if (defaultButton_ != nullptr && defaultButton_->isEnabled()) {
                defaultButton_->click();
            }
        });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (btnClose_->isEnabled()) {
            btnClose_->click();
        }
    });
}

void MainWindow::makeDefault(QPushButton* button) {
    for (QPushButton* each : {btnStart_, btnClose_}) {
        each->setDefault(each == button);
    }
    defaultButton_ = button;
}

// While the window goes away under a run, nobody is left to read a box: the
// run has been asked to stop, and a question is answered Cancel, which never
// lets a run go on.
void MainWindow::showNotice(const QString& text, const QString& title, NoticeKind kind) {
    if (closing_) {
        return;
    }
    env_.boxes->notice(this, text, title, kind);
}

bool MainWindow::askQuestion(const QString& text, const QString& title) {
    if (closing_) {
        return false;
    }
    return env_.boxes->ask(this, text, title);
}

void MainWindow::showStatus(const QString& text) {
    statusText_->setText(text);
    statusText_->show();
}

void MainWindow::hideStatus() {
    statusText_->hide();
}

void MainWindow::setBar(int position) {
    statusBar_->setValue(position);
}

void MainWindow::setConnectLabel(const QString& text) {
    lblConnect_->setText(text);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!QuitGuard(state_)) {
        event->ignore();
        return;
    }
    event->accept();
}
