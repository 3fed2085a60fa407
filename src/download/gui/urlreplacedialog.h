#pragma once
// UrlReplace "网址批量替换": replaces a text in the addresses (keys and
// referring pages) of every item of the download list. A fixed tool window,
// centred on the screen, shown modally without a nested event loop; it
// deletes itself when closed.
#include <QDialog>
#include <QPointer>

#include "download/downloadlistmodel.h"

class QLineEdit;

class UrlReplaceDialog : public QDialog {
    Q_OBJECT
public:
    UrlReplaceDialog(DownloadListModel* list, QWidget* parent = nullptr);

private:
    // "替换": an empty text is refused with the dialog kept open; otherwise
    // every address is changed, the dialog closes and the outcome is shown.
    void OnReplace();

    QPointer<DownloadListModel> m_list;
    QLineEdit* m_findBox;     // Text1: the text to find, used as typed
    QLineEdit* m_replaceBox;  // Text2: its replacement, which may be empty
};

// Shows the dialog over owner for the list; returns it (it deletes itself).
UrlReplaceDialog* ShowUrlReplaceDialog(QWidget* owner, DownloadListModel* list);
