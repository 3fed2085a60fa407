#include "search/gui/savefolderdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/appsettings.h"
#include "app/folderhistory.h"
#include "app/gui/combohistory.h"
#include "app/gui/listdisplay.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "app/windownames.h"
#include "platform/prompt.h"
#include "search/savefolderchoice.h"

SaveFolderDialog::SaveFolderDialog(bool useUrlFileName, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(windownames::kSaveFolder);
    m_outcome.useUrlFileName = useUrlFileName;

    Label1 = new QLabel(QStringLiteral("保存到文件夹："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(320);
    Command1 = new QPushButton(QStringLiteral("..."), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFixedWidth(32);
    Command1->setAutoDefault(false);

    Label3 = new QLabel(QStringLiteral("保存文件名为："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Option1 = new QRadioButton(QStringLiteral("原文件名"), this);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("文章标题名称"), this);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setChecked(true);

    Command2 = new QPushButton(QStringLiteral("确定"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setDefault(true);
    Command3 = new QPushButton(QStringLiteral("取消"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Combo1, 1);
    folderRow->addWidget(Command1);
    grid->addLayout(folderRow, 0, 1);
    grid->addWidget(Label3, 1, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Option1);
    nameRow->addWidget(Option2);
    nameRow->addStretch();
    grid->addLayout(nameRow, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &SaveFolderDialog::OnBrowse);
    connect(Command2, &QPushButton::clicked, this, &SaveFolderDialog::OnOk);
    connect(Command3, &QPushButton::clicked, this, &SaveFolderDialog::reject);

    Load();
}

void SaveFolderDialog::Load() {
    ApplyWindowLook(this, QStringLiteral("选择下载保存路径"));
    if (m_outcome.useUrlFileName) Option1->setChecked(true);
    LoadComboItems(Combo1, FolderHistoryFile());
    ReadSetting(Store(), SettingKeys::SaveFolder, AppSettings().SaveFolder);
    Combo1->setEditText(AppSettings().SaveFolder);
    FitComboDropWidth(Combo1);
}

void SaveFolderDialog::OnBrowse() {
    Combo1->setEditText(
        BrowseForFolder(this, Combo1->currentText(), QStringLiteral("请选择要浏览的文件夹:"), false));
}

void SaveFolderDialog::OnOk() {
    m_outcome.useUrlFileName = Option1->isChecked();
    const auto prepared = PrepareSaveFolder(Combo1->currentText());
    if (!prepared) {
        ShowError(QStringLiteral("文件夹设置错误！"));
        return;
    }
    Combo1->setEditText(prepared->createdPath);
    AppSettings().SaveFolder = prepared->saveFolder;
    Store().Write(SettingKeys::SaveFolder, prepared->saveFolder);
    m_outcome.cancelled = false;
    // Repeats are kept here; the next loading of the history drops them.
    Combo1->addItem(prepared->createdPath.trimmed());
    SaveComboItems(Combo1, FolderHistoryFile());
    accept();
}

void SaveFolderDialog::reject() {
    m_outcome.cancelled = true;
    QDialog::reject();
}

void ShowSaveFolderDialog(QWidget* owner, bool useUrlFileName,
                          std::function<void(const SaveFolderOutcome&)> afterClose) {
    auto* dialog = new SaveFolderDialog(useUrlFileName, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, afterClose = std::move(afterClose)](int) {
        if (afterClose) afterClose(dialog->Outcome());
    });
    dialog->show();
    if (QScreen* screen = dialog->screen()) {
        dialog->adjustSize();
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    }
}
