#pragma once
// The port drop-down: tells the window each time it is about to open, so the
// list is enumerated again and shows ports plugged in since.

#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void aboutToOpen();
};
