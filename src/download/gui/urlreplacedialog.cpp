/*
 * Asks for a text and its replacement, applies them to the addresses in the list, and reports the
 * outcome after closing. ShowUrlReplaceDialog creates the window and returns at once, while the
 * button's click later drives OnReplace.
 */
#include "download/gui/urlreplacedialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/gui/namedcontrol.h"
#include "app/gui/windowhub.h"
#include "download/listoperations.h"
#include "platform/prompt.h"

UrlReplaceDialog::UrlReplaceDialog(DownloadListModel* list, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_list(list) {
    setObjectName(QStringLiteral("UrlReplace"));
    ApplyWindowLook(this, QStringLiteral("网址批量替换"));

    auto* findLabel = Named(new QLabel(QStringLiteral("所有网址中的字符串："), this), "Label1");
    m_findBox = Named(new QLineEdit(this), "Text1");
    auto* replaceLabel = Named(new QLabel(QStringLiteral("将被全部替换为字符串："), this), "Label2");
    m_replaceBox = Named(new QLineEdit(this), "Text2");
    m_findBox->setMinimumWidth(360);
    auto* replaceButton = Named(new QPushButton(QStringLiteral("替换"), this), "Command1");
    // Enter in either box therefore runs the replacement.
    replaceButton->setDefault(true);
    auto* cancelButton = Named(new QPushButton(QStringLiteral("取消"), this), "Command2");
    cancelButton->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_findBox, 0, 1);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(m_replaceBox, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(replaceButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(replaceButton, &QPushButton::clicked, this, &UrlReplaceDialog::OnReplace);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void UrlReplaceDialog::OnReplace() {
    const QString find = m_findBox->text();
    if (!AcceptReplaceText(find)) return;
    AddressReplaceOutcome outcome;
    // The list is held by a QPointer, which turns null if the list is destroyed while the dialog
    // is open. Nothing is replaced then, and the default outcome is reported.
    if (m_list) outcome = ReplaceInAddresses(*m_list, find, m_replaceBox->text());
    // Closing starts the dialog's deletion, so the code after it uses only the local outcome and
    // no member.
    accept();
    ShowInformation(AddressReplaceDoneText(outcome));
}

// The caller must not delete the dialog or keep the plain pointer after it closes.
UrlReplaceDialog* ShowUrlReplaceDialog(QWidget* owner, DownloadListModel* list) {
    auto* dialog = new UrlReplaceDialog(list, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    // The size has to be final before centring, as half of it is subtracted. On an available area
    // of 1920 by 1040 at the origin, a 500 by 120 dialog moves to (959-249, 519-59) = (710, 460).
    dialog->adjustSize();
    if (QScreen* screen = dialog->screen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    return dialog;
}
