#pragma once
// The window's modal boxes behind a small interface, so that tests can record
// the texts and answer from a script instead of a person clicking.

#include "update/front_end.h"

#include <QString>

class QWidget;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A notice with one OK button, centred on `parent`, after the kind's sound.
    virtual void notice(QWidget* parent, const QString& text, const QString& title,
                        NoticeKind kind) = 0;
    // A question with OK and Cancel and the warning icon; true for OK.
    virtual bool ask(QWidget* parent, const QString& text, const QString& title) = 0;
};

// The real boxes: QMessageBox with the icon of the kind and the platform's
// alert sound where it has one.
class QtMessageBoxes : public MessageBoxes {
public:
    void notice(QWidget* parent, const QString& text, const QString& title,
                NoticeKind kind) override;
    bool ask(QWidget* parent, const QString& text, const QString& title) override;
};
