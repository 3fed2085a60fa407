#include "download/gui/urlreplacedialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/gui/windowhub.h"
#include "download/listoperations.h"
#include "platform/prompt.h"

namespace {

template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromUtf8(name));
    return object;
}

}  // namespace

UrlReplaceDialog::UrlReplaceDialog(DownloadListModel* list, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_list(list) {
    setObjectName(QStringLiteral("UrlReplace"));
    ApplyWindowLook(this, QStringLiteral("网址批量替换"));

    Label1 = Named(new QLabel(QStringLiteral("所有网址中的字符串："), this), "Label1");
    Text1 = Named(new QLineEdit(this), "Text1");
    Label2 = Named(new QLabel(QStringLiteral("将被全部替换为字符串："), this), "Label2");
    Text2 = Named(new QLineEdit(this), "Text2");
    Text1->setMinimumWidth(360);
    Command1 = Named(new QPushButton(QStringLiteral("替换"), this), "Command1");
    Command1->setDefault(true);
    Command2 = Named(new QPushButton(QStringLiteral("取消"), this), "Command2");
    Command2->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Text1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Text2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &UrlReplaceDialog::OnReplace);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

void UrlReplaceDialog::OnReplace() {
    const QString find = Text1->text();
    if (!AcceptReplaceText(find)) return;
    AddressReplaceOutcome outcome;
    if (m_list) outcome = ReplaceInAddresses(*m_list, find, Text2->text());
    accept();
    ShowInformation(AddressReplaceDoneText(outcome));
}

UrlReplaceDialog* ShowUrlReplaceDialog(QWidget* owner, DownloadListModel* list) {
    auto* dialog = new UrlReplaceDialog(list, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->adjustSize();
    if (QScreen* screen = dialog->screen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    return dialog;
}
