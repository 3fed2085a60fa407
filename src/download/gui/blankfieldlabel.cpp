/*
 * Draws a caption in two pieces with a control between them. The first space in the text splits
 * it, and the width of the first piece fixes where the control goes; size hint, painting and
 * placement all start from that same position. The control is placed again whenever it is set, the
 * label is resized or a layout request arrives.
 */
#include "download/gui/blankfieldlabel.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kGap = 3;
}

BlankFieldLabel::BlankFieldLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void BlankFieldLabel::SetField(QWidget* field) {
    m_field = field;
    if (!field) return;
    field->setParent(this);
    // setParent hides a widget, so it has to be shown again here.
    field->show();
    PlaceField();
    updateGeometry();
}

QString BlankFieldLabel::Before() const {
    const int blank = text().indexOf(QLatin1Char(' '));
    return blank < 0 ? text() : text().left(blank);
}

QString BlankFieldLabel::After() const {
    const int blank = text().indexOf(QLatin1Char(' '));
    if (blank < 0) return QString();
    // Skips the whole run of blanks: for "ab   cd" the run starts at 2, end stops at 5 and "cd"
    // remains.
    int end = blank;
    while (end < text().size() && text().at(end) == QLatin1Char(' ')) ++end;
    return text().mid(end);
}

int BlankFieldLabel::FieldLeft() const {
    return fontMetrics().horizontalAdvance(Before()) + kGap;
}

QSize BlankFieldLabel::sizeHint() const {
    const QSize field = m_field ? m_field->sizeHint() : QSize(0, 0);
    const int width = FieldLeft() + field.width() + kGap + fontMetrics().horizontalAdvance(After());
    return QSize(width, qMax(field.height(), fontMetrics().height()));
}

void BlankFieldLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(QRect(0, 0, FieldLeft(), height()), Qt::AlignLeft | Qt::AlignVCenter, Before());
    // QRect::right() is left + width - 1, hence the + 1: a control at 50, 40 wide, has right 89,
    // and the text starts at 93.
    const int afterLeft = m_field ? m_field->geometry().right() + 1 + kGap : FieldLeft();
    painter.drawText(QRect(afterLeft, 0, qMax(0, width() - afterLeft), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, After());
}

bool BlankFieldLabel::event(QEvent* event) {
    // The control's size hint changed (its list was filled): make room again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        PlaceField();
    }
    return QLabel::event(event);
}

void BlankFieldLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    PlaceField();
}

void BlankFieldLabel::PlaceField() {
    if (!m_field) return;
    const QSize size = m_field->sizeHint();
    m_field->setGeometry(FieldLeft(), (height() - size.height()) / 2, size.width(), size.height());
}
