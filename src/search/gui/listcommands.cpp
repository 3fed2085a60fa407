#include "search/gui/listcommands.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

#include "platform/prompt.h"
#include "search/analysislist.h"
#include "search/gui/browserview.h"
#include "search/gui/searchwindow.h"

ListCommands::ListCommands(SearchWindow* window)
    : QObject(window), m_window(window), m_listViewport(window->ListView1->viewport()) {
    setObjectName(QStringLiteral("ListCommands"));
    connect(window->menu清除选中项, &QAction::triggered, this, [this] { Clear(ClearRule::Selected); });
    connect(window->menu清除分析成功项, &QAction::triggered, this, [this] { Clear(ClearRule::Succeeded); });
    connect(window->menu清除标题含指定字符项, &QAction::triggered, this,
            [this] { Clear(ClearRule::TitleContains); });
    connect(window->menu清除标题不含指定字符项, &QAction::triggered, this,
            [this] { Clear(ClearRule::TitleLacks); });
    connect(window->menu清空全部, &QAction::triggered, this, &ListCommands::ClearAll);
    connect(window->menu网页源码另存为, &QAction::triggered, this, &ListCommands::SavePageSource);

    QPushButton* exportButton = window->Command7;
    connect(exportButton, &QPushButton::clicked, this, &ListCommands::Export);
    exportButton->setEnabled(window->AnalysisList().Count() > 0);
    connect(&window->AnalysisList(), &AnalysisListModel::CountChanged, exportButton,
            [exportButton](int count) { exportButton->setEnabled(count > 0); });

    QTreeView* list = window->ListView1;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &ListCommands::PopUpClearMenu);
    m_listViewport->installEventFilter(this);
}

bool ListCommands::Analysing() const {
    // The window's stop flag is clear for the length of an analysis run.
    return !m_window->AnalysisStopFlag();
}

QSet<QString> ListCommands::SelectedKeys() const {
    QSet<QString> keys;
    const QItemSelectionModel* selection = m_window->ListView1->selectionModel();
    if (!selection) return keys;
    for (const QModelIndex& row : selection->selectedRows())
        keys.insert(row.data(AnalysisListModel::KeyRole).toString());
    return keys;
}

void ListCommands::Clear(ClearRule rule) {
    ClearAnalysisItems(m_window->AnalysisList(), rule, Analysing(), SelectedKeys());
}

void ListCommands::ClearAll() {
    ClearWholeAnalysisList(m_window->AnalysisList(), Analysing());
}

void ListCommands::Export() {
    ExportAnalysisList(m_window->AnalysisList());
}

void ListCommands::SavePageSource() {
    const QString path = Prompt().SaveFileName(kTextFileFilter, kTextFileExtension);
    if (path.isEmpty()) return;
    QPointer<ListCommands> self(this);
    m_window->WebBrowser1->TakeDocumentSource([self, path](const std::optional<QString>& html) {
        const bool written = ::SavePageSource(path, html);
        if (self) Q_EMIT self->PageSourceSaveEnded(written);
    });
}

void ListCommands::BrowseSelectedItem() {
    const QItemSelectionModel* selection = m_window->ListView1->selectionModel();
    if (!selection) return;
    // The item with the focus when it is selected, else the first selected one.
    QModelIndex item = selection->currentIndex();
    if (!item.isValid() || !selection->isRowSelected(item.row(), QModelIndex())) {
        const QModelIndexList rows = selection->selectedRows();
        if (rows.isEmpty()) return;
        item = *std::min_element(rows.cbegin(), rows.cend(), [](const QModelIndex& a, const QModelIndex& b) {
            return a.row() < b.row();
        });
    }
    const QString key = item.siblingAtColumn(0).data(AnalysisListModel::KeyRole).toString();
    if (!key.isEmpty()) m_window->WebBrowser1->Navigate(key);
}

void ListCommands::PopUpClearMenu(const QPoint& atViewport) {
    m_window->menuClear->popup(m_listViewport->mapToGlobal(atViewport));
}

bool ListCommands::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: events still arrive while the window is being
    // destroyed. The view has handled the double click's first press already,
    // so the selection is the one the user sees.
    if (watched == m_listViewport && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        BrowseSelectedItem();
    return QObject::eventFilter(watched, event);
}
