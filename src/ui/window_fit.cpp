// The window's size and place. The client area is 313 x 262 at 96 dpi, scaled
// with the screen's font resolution, and keeps that size wherever the texts
// fit. A label whose longest text (of every text it can show in this start's
// mode) needs more lines than one is given room for them at the start, and the
// window grows taller by what does not fit in its spare room: nothing is ever
// cut off, and nothing moves while a run changes the texts.

#include "ui/main_window.h"

#include "window/window_label_texts.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 262;
constexpr double kDesignDpi = 96.0;

int Scaled(int pixels, double scale) {
    return static_cast<int>(pixels * scale + 0.5);
}

// A control that appears later keeps its room while hidden, so that showing
// it moves nothing and never squeezes another.
void KeepRoom(QWidget* control) {
    QSizePolicy policy = control->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    control->setSizePolicy(policy);
}

} // namespace

void MainWindow::fixSize() {
    const QScreen* screen = this->screen();
    const double scale = screen != nullptr ? screen->logicalDotsPerInch() / kDesignDpi : 1.0;
    const int width = Scaled(kClientWidth, scale);
    reserveLines(width);
    QWidget* client = centralWidget();
    const int needed = client->layout()->totalHeightForWidth(width);
    client->setFixedSize(width, std::max(Scaled(kClientHeight, scale), needed));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Lays the controls out at the window's width, then gives each label the
// height of the longest text it can show at the width it got.
void MainWindow::reserveLines(int clientWidth) {
    KeepRoom(statusText_);
    if (logic_->choices().factoryMode) {
        KeepRoom(newSN_);
        KeepRoom(newSNstr_);
    }
    QWidget* client = centralWidget();
    client->setFixedWidth(clientWidth);
    client->resize(clientWidth, client->layout()->totalHeightForWidth(clientWidth));
    client->layout()->activate();
    const WindowMode mode{build_, logic_->choices().repMode, logic_->choices().factoryMode};
    for (const LabelTexts& each :
         WindowLabelTexts(mode, logic_->state().loader.imageName.c_str())) {
        auto* label = client->findChild<QLabel*>(QString::fromStdString(each.label));
        if (label == nullptr) {
            continue;
        }
        const QString shown = label->text();
        int height = label->heightForWidth(label->width());
        for (const std::string& text : each.texts) {
            label->setText(QString::fromStdString(text));
            height = std::max(height, label->heightForWidth(label->width()));
        }
        label->setText(shown);
        label->setMinimumHeight(height);
    }
    client->layout()->activate();
}

// Once the platform knows the window's frame, the frame is centred.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        centreOnScreen();
    }
}

// Centred in the screen's free area, frame and all.
void MainWindow::centreOnScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    adjustSize();
    const QRect area = screen->availableGeometry();
    const QSize size = frameGeometry().size().expandedTo(this->size());
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);
}
