#pragma once
// A small filled circle with a white border: the download window's red "running"
// indicator.
#include <QColor>
#include <QWidget>

class IndicatorLamp : public QWidget {
    Q_OBJECT
public:
    explicit IndicatorLamp(const QColor& fill, QWidget* parent = nullptr);

    QColor Fill() const { return m_fill; }
    QSize sizeHint() const override { return QSize(14, 14); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};
