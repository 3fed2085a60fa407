#pragma once
// UrlReplace "网址批量替换": replaces a text in the addresses (keys and
// referring pages) of every item of the download list. A fixed tool window,
// centred on the screen, shown modally without a nested event loop; it
// deletes itself when closed.
#include <QDialog>
#include <QPointer>

#include "download/downloadlistmodel.h"

class QLabel;
class QLineEdit;
class QPushButton;

class UrlReplaceDialog : public QDialog {
    Q_OBJECT
public:
    UrlReplaceDialog(DownloadListModel* list, QWidget* parent = nullptr);

    QLabel* Label1;         // "所有网址中的字符串："
    QLineEdit* Text1;       // the text to find, used as typed
    QLabel* Label2;         // "将被全部替换为字符串："
    QLineEdit* Text2;       // its replacement, which may be empty
    QPushButton* Command1;  // "替换"
    QPushButton* Command2;  // "取消"

private:
    // "替换": an empty text is refused with the dialog kept open; otherwise
    // every address is changed, the dialog closes and the outcome is shown.
    void OnReplace();

    QPointer<DownloadListModel> m_list;
};

// Shows the dialog over owner for the list; returns it (it deletes itself).
UrlReplaceDialog* ShowUrlReplaceDialog(QWidget* owner, DownloadListModel* list);
