#pragma once
// A status bar of numbered text panels (1-based, as the program counts them).
// A click on a panel is reported with its number; what it opens is up to the
// window.
#include <QLabel>
#include <QStatusBar>
#include <vector>

class StatusPanelBar : public QStatusBar {
    Q_OBJECT
public:
    // stretches: one entry per panel; 0 keeps a panel at its contents' width.
    explicit StatusPanelBar(const std::vector<int>& stretches, QWidget* parent = nullptr);

    int PanelCount() const { return int(m_panels.size()); }
    // The panel's label, or nullptr outside 1..PanelCount().
    QLabel* Panel(int number) const;
    QString PanelText(int number) const;
    void SetPanelText(int number, const QString& text);

Q_SIGNALS:
    void panelClicked(int number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QLabel*> m_panels;
};

// What a click on a panel that shows a path or an address may open: an http or
// https address, or an existing file given by its absolute path. Anything else
// (status words, names, other schemes) opens nothing.
enum class PanelTarget { None, WebAddress, LocalFile };
PanelTarget ClassifyPanelText(const QString& text);
