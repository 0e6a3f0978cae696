#pragma once
// The port drop-down: tells the window each time it is about to open, so the
// list is enumerated again and shows ports plugged in since. A port's name
// longer than the box ends in an ellipsis rather than being cut off.

#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void aboutToOpen();

protected:
    void paintEvent(QPaintEvent* event) override;
};
