/*
 * Builds a row of sunken labels, numbers them from 1 and turns a left click on one into
 * panelClicked with its number. ClassifyPanelText is separate from the bar and decides from a text
 * alone whether it names something that can be opened.
 */
#include "download/gui/statuspanelbar.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

#include "platform/fetchpolicy.h"

StatusPanelBar::StatusPanelBar(const std::vector<int>& stretches, QWidget* parent) : QStatusBar(parent) {
    for (size_t i = 0; i < stretches.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Plain text keeps markup in a shown address or name from being rendered.
        panel->setTextFormat(Qt::PlainText);
        panel->setContentsMargins(3, 0, 3, 0);
        panel->installEventFilter(this);
        addWidget(panel, stretches[i]);
        m_panels.push_back(panel);
    }
}

QLabel* StatusPanelBar::Panel(int number) const {
    // Numbers outside the range give nullptr, so PanelText returns an empty string and
    // SetPanelText does nothing. With three panels, 3 maps to index 2 while 0 and 4 are refused.
    if (number < 1 || number > PanelCount()) return nullptr;
    return m_panels[size_t(number - 1)];
}

QString StatusPanelBar::PanelText(int number) const {
    const QLabel* panel = Panel(number);
    return panel ? panel->text() : QString();
}

void StatusPanelBar::SetPanelText(int number, const QString& text) {
    if (QLabel* panel = Panel(number)) panel->setText(text);
}

bool StatusPanelBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        for (int i = 0; i < PanelCount(); ++i) {
            QLabel* panel = m_panels[size_t(i)];
            // Qt sends the release to the label that was pressed even if the pointer has left it,
            // so the position test lets a user drag away to cancel.
            if (watched == panel && mouse->button() == Qt::LeftButton &&
                panel->rect().contains(mouse->position().toPoint())) {
                Q_EMIT panelClicked(i + 1);
                return true;
            }
        }
    }
    return QStatusBar::eventFilter(watched, event);
}

PanelTarget ClassifyPanelText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return PanelTarget::None;
    // A web address is opened as the program would fetch it; nothing else.
    if (fetchpolicy::IsFetchable(QUrl(trimmed, QUrl::StrictMode))) return PanelTarget::WebAddress;
    const QFileInfo file(trimmed);
    // A relative path would depend on the current directory, so it is refused; a folder fails
    // isFile().
    if (file.isAbsolute() && file.isFile()) return PanelTarget::LocalFile;
    return PanelTarget::None;
}
