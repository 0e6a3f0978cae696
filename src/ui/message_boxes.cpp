/*
 * Maps each notice kind to a QMessageBox icon and shows every box the same way: a beep, then an
 * application-modal box run in its own event loop until a button is pressed. notice offers only
 * OK; ask offers OK and Cancel under the warning icon and is true only for OK.
 */
#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconOf(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Warning:
        return QMessageBox::Warning;
    case NoticeKind::Error:
        return QMessageBox::Critical;
    case NoticeKind::Information:
        return QMessageBox::Information;
    case NoticeKind::Confirmation:
        return QMessageBox::Question;
    case NoticeKind::Plain:
        break;
    }
    // Plain, and any value outside the listed kinds, gets no icon.
    return QMessageBox::NoIcon;
}

int Show(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon,
         QMessageBox::StandardButtons buttons) {
    // Every kind has a sound of its own on Windows; elsewhere the one bell.
    QApplication::beep();
    QMessageBox box(icon, title, text, buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void QtMessageBoxes::notice(QWidget* parent, const QString& text, const QString& title,
                            NoticeKind kind) {
    Show(parent, text, title, IconOf(kind), QMessageBox::Ok);
}

bool QtMessageBoxes::ask(QWidget* parent, const QString& text, const QString& title) {
    return Show(parent, text, title, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}
