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
#include "app/gui/namedcontrol.h"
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

    auto* folderLabel = Named(new QLabel(QStringLiteral("保存到文件夹："), this), "Label1");
    m_folderBox = Named(new QComboBox(this), "Combo1");
    m_folderBox->setEditable(true);
    m_folderBox->setInsertPolicy(QComboBox::NoInsert);
    m_folderBox->setMinimumWidth(320);
    auto* browseButton = Named(new QPushButton(QStringLiteral("..."), this), "Command1");
    browseButton->setFixedWidth(32);
    browseButton->setAutoDefault(false);

    auto* nameLabel = Named(new QLabel(QStringLiteral("保存文件名为："), this), "Label3");
    m_fileNameOption = Named(new QRadioButton(QStringLiteral("原文件名"), this), "Option1");
    m_titleOption = Named(new QRadioButton(QStringLiteral("文章标题名称"), this), "Option2");
    m_titleOption->setChecked(true);

    auto* okButton = Named(new QPushButton(QStringLiteral("确定"), this), "Command2");
    okButton->setDefault(true);
    auto* cancelButton = Named(new QPushButton(QStringLiteral("取消"), this), "Command3");
    cancelButton->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(folderLabel, 0, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderBox, 1);
    folderRow->addWidget(browseButton);
    grid->addLayout(folderRow, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_fileNameOption);
    nameRow->addWidget(m_titleOption);
    nameRow->addStretch();
    grid->addLayout(nameRow, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(browseButton, &QPushButton::clicked, this, &SaveFolderDialog::OnBrowse);
    connect(okButton, &QPushButton::clicked, this, &SaveFolderDialog::OnOk);
    connect(cancelButton, &QPushButton::clicked, this, &SaveFolderDialog::reject);

    Load();
}

void SaveFolderDialog::Load() {
    ApplyWindowLook(this, QStringLiteral("选择下载保存路径"));
    if (m_outcome.useUrlFileName) m_fileNameOption->setChecked(true);
    LoadComboItems(m_folderBox, FolderHistoryFile());
    ReadSetting(Store(), SettingKeys::SaveFolder, AppSettings().SaveFolder);
    m_folderBox->setEditText(AppSettings().SaveFolder);
    FitComboDropWidth(m_folderBox);
}

void SaveFolderDialog::OnBrowse() {
    m_folderBox->setEditText(
        BrowseForFolder(this, m_folderBox->currentText(), QStringLiteral("请选择要浏览的文件夹:"), false));
}

void SaveFolderDialog::OnOk() {
    m_outcome.useUrlFileName = m_fileNameOption->isChecked();
    const auto prepared = PrepareSaveFolder(m_folderBox->currentText());
    if (!prepared) {
        ShowError(QStringLiteral("文件夹设置错误！"));
        return;
    }
    m_folderBox->setEditText(prepared->createdPath);
    AppSettings().SaveFolder = prepared->saveFolder;
    Store().Write(SettingKeys::SaveFolder, prepared->saveFolder);
    m_outcome.cancelled = false;
    // Repeats are kept here; the next loading of the history drops them.
    m_folderBox->addItem(prepared->createdPath.trimmed());
    SaveComboItems(m_folderBox, FolderHistoryFile());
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
