#pragma once
// A caption with a run of blanks in which another control sits, such as
// "两个文件下载间隔：        秒" with the interval list in the gap. The label's
// text stays the whole caption; the part before the blanks is drawn left of
// the control and the part after them right of it.
#include <QLabel>
#include <QPointer>

class BlankFieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit BlankFieldLabel(const QString& caption, QWidget* parent = nullptr);

    // Puts the control into the gap (it becomes the label's child).
    void SetField(QWidget* field);
    QWidget* Field() const { return m_field; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString Before() const;
    QString After() const;
    int FieldLeft() const;
    void PlaceField();

    QPointer<QWidget> m_field;
};
