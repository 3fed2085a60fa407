/*
 * Sets column widths, row stripes and drop-down widths on Qt item views. FitListColumns sends each
 * column through SetListColumnWidth, which checks the view and the range before ResizeColumn makes
 * the tree or table call. Callers count columns from 1, Qt from 0, and the shift happens between
 * those two. No state is kept here; the results live in the widgets.
 */
#include "app/gui/listdisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

namespace {

// Zero for a null view or one without a model, so the fitting loop does nothing then.
int ColumnCount(QAbstractItemView* list) {
    return list && list->model() ? list->model()->columnCount(list->rootIndex()) : 0;
}

// qobject_cast passes null through, so a null view counts as no report view and callers need no
// test of their own.
bool IsReportView(QAbstractItemView* list) {
    return qobject_cast<QTreeView*>(list) || qobject_cast<QTableView*>(list);
}

void ResizeColumn(QAbstractItemView* list, int index, int widthCode) {
    if (auto* tree = qobject_cast<QTreeView*>(list)) {
        // Any negative code fits the column to its contents, not just kAutoColumnWidth.
        if (widthCode < 0)
            tree->resizeColumnToContents(index);
        else
            tree->setColumnWidth(index, widthCode);
    } else if (auto* table = qobject_cast<QTableView*>(list)) {
        if (widthCode < 0)
            table->resizeColumnToContents(index);
        else
            table->setColumnWidth(index, widthCode);
    }
}

}  // namespace

void SetListColumnWidth(QAbstractItemView* list, int column, int widthCode) {
    if (!IsReportView(list)) return;
    if (column < 1 || column > ColumnCount(list)) return;
    ResizeColumn(list, column - 1, widthCode);
}

void FitListColumns(QAbstractItemView* list, int widthCode) {
    const int count = ColumnCount(list);
    for (int column = 1; column <= count; ++column) SetListColumnWidth(list, column, widthCode);
}

void PaintRowStripes(QAbstractItemView* list, bool withIconMargin, int rowHeight) {
    if (!list) return;
    int height = rowHeight;
    if (height <= 0) {
        // A font 16 pixels high gives rows of 17, or 21 with the icon margin. A positive rowHeight
        // is used as given, without the margin.
        height = 1 + QFontMetrics(list->font()).height();
        if (withIconMargin) height += 4;
    }
    QPalette palette = list->palette();
    // Row 0 is painted with Base and row 1 with AlternateBase, so the green must be in Base to
    // come first.
    palette.setColor(QPalette::Base, QColor(kStripeRed, kStripeGreen, kStripeBlue));
    palette.setColor(QPalette::AlternateBase, Qt::white);
    list->setPalette(palette);
    list->setAlternatingRowColors(true);
    if (auto* tree = qobject_cast<QTreeView*>(list)) tree->setUniformRowHeights(true);
    if (auto* table = qobject_cast<QTableView*>(list)) {
        // The style sheet below has rules for QTreeView only, so a table gets its row height from
        // its vertical header.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(height);
    }
    // The row height reaches item views through their style sheet; the colours
    // stay in the palette. An item rule of a style sheet also takes over the
    // painting of selected rows, so those get the palette's selection colours
    // back by name (without it they were white text on a white row).
    list->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; padding: 0px; border: 0px; }"
                                       "QTreeView::item:selected { background: palette(highlight);"
                                       " color: palette(highlighted-text); }")
                            .arg(height));
}

void FitComboDropWidth(QComboBox* combo) {
    if (!combo || combo->count() == 0) return;
    QString longest;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        // Compares character counts, not pixels: of "iiii" and "WWW" the first is measured.
        if (text.size() > longest.size()) longest = text;
    }
    int width = QFontMetrics(combo->font()).horizontalAdvance(longest) + 7;
    // Beyond 8 entries room is added for a vertical scroll bar, which would otherwise take its
    // width from the text.
    if (combo->count() > 8) width += combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (QScreen* screen = combo->screen()) {
        // The space from the box's left edge to the screen's right edge: a box at x = 1700 on a
        // screen ending at 1919 has 219 pixels. A result of zero or less sets no cap.
        const int room = screen->geometry().right() - combo->mapToGlobal(QPoint(0, 0)).x();
        if (room > 0) width = qMin(width, room);
    }
    combo->view()->setMinimumWidth(width);
}
