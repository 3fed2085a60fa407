#include "search/gui/listcommands.h"

#include <QPointer>

#include "platform/prompt.h"
#include "search/analysislist.h"
#include "browser/gui/browserview.h"
#include "search/gui/searchwindowface.h"

ListCommands::ListCommands(AnalysisListModel& list, SearchWindowFace& window, BrowserView& browser,
                           std::function<bool()> analysing, QObject* parent)
    : QObject(parent), m_list(list), m_window(window), m_browser(browser), m_analysing(std::move(analysing)) {
    setObjectName(QStringLiteral("ListCommands"));
}

void ListCommands::Clear(ClearRule rule) {
    ClearAnalysisItems(m_list, rule, m_analysing(), m_window.SelectedKeys());
}

void ListCommands::ClearAll() {
    ClearWholeAnalysisList(m_list, m_analysing());
}

void ListCommands::Export() {
    ExportAnalysisList(m_list);
}

void ListCommands::ExportCitations(CitationFormat format) {
    ExportAnalysisCitations(m_list, m_window.SelectedKeys(), format);
}

void ListCommands::SavePageSource() {
    const QString path = Prompt().SaveFileName(kTextFileFilter, kTextFileExtension);
    if (path.isEmpty()) return;
    QPointer<ListCommands> self(this);
    m_browser.TakeDocumentSource([self, path](const std::optional<QString>& html) {
        const bool written = ::SavePageSource(path, html);
        if (self) Q_EMIT self->PageSourceSaveEnded(written);
    });
}

void ListCommands::BrowseSelectedItem() {
    const QString key = m_window.PickedKey();
    if (!key.isEmpty()) m_browser.Navigate(key);
}
