#pragma once
// What the transfer benchmarks watch of the download list while it runs: the
// first item that starts downloading (the first tick) and the moment the
// whole list is finished, when it ends the event loop with 0. It looks only
// at the rows a change names, and at the whole list only when a changed row
// has ended, so that watching costs the measured program next to nothing.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include "download/downloadlistmodel.h"

class ListFinishWatch {
public:
    explicit ListFinishWatch(DownloadListModel& list) : m_list(list) {
        m_connection = QObject::connect(&list, &QAbstractItemModel::dataChanged,
                                        [this](const QModelIndex& top, const QModelIndex& bottom) {
                                            OnChanged(top.row(), bottom.row());
                                        });
    }
    ~ListFinishWatch() { QObject::disconnect(m_connection); }
    ListFinishWatch(const ListFinishWatch&) = delete;
    ListFinishWatch& operator=(const ListFinishWatch&) = delete;

    // Valid once an item has started downloading.
    const QElapsedTimer& SinceFirstTick() const { return m_sinceFirstTick; }

private:
    void OnChanged(int top, int bottom) {
        bool ended = false;
        for (int row = qMax(0, top); row <= bottom && row < m_list.Count(); ++row) {
            const ItemState state = m_list.At(row)->state;
            if (state == ItemState::Downloading && !m_sinceFirstTick.isValid()) m_sinceFirstTick.start();
            ended = ended || state == ItemState::Done || state == ItemState::Failed;
        }
        if (ended && m_list.IsListFinished()) QCoreApplication::exit(0);
    }

    DownloadListModel& m_list;
    QMetaObject::Connection m_connection;
    QElapsedTimer m_sinceFirstTick;
};
