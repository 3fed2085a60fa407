/*
 * Paints a circle filled with one colour, in a widget of fixed size.
 */
#include "download/gui/indicatorlamp.h"

#include <QPainter>

IndicatorLamp::IndicatorLamp(const QColor& fill, QWidget* parent) : QWidget(parent), m_fill(fill) {
    setFixedSize(sizeHint());
}

void IndicatorLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(m_fill);
    // The inset keeps the 1.5 wide pen, reaching 0.75 past the edge, unclipped.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}
