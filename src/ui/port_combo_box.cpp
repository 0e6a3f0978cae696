#include "ui/port_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

void PortComboBox::showPopup() {
    emit aboutToOpen();
    QComboBox::showPopup();
}

// The box as the style draws it, with the chosen port's name elided to the
// room the style leaves for it.
void PortComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
