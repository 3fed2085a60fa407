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

SaveFolderDialog::SaveFolderDialog(FileNamingMode naming, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(windownames::kSaveFolder);
    m_outcome.naming = naming;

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
    m_templateOption = Named(new QRadioButton(QStringLiteral("命名模板："), this), "Option3");
    m_templateBox = Named(new QLineEdit(this), "Text1");
    m_templateBox->setEnabled(false);
    auto* templateHint =
        Named(new QLabel(QStringLiteral("可用字段：{title} 标题、{author} 第一作者姓、{authors} 前三位作者、"
                                        "{year} 年份、{journal} 期刊、{doi} DOI；缺少字段时按文章标题命名"),
                         this),
              "Label4");
    templateHint->setStyleSheet(QStringLiteral("color: grey;"));
    templateHint->setWordWrap(true);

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
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(m_templateOption);
    templateRow->addWidget(m_templateBox, 1);
    grid->addLayout(templateRow, 2, 1);
    grid->addWidget(templateHint, 3, 1);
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
    connect(m_templateOption, &QRadioButton::toggled, m_templateBox, &QWidget::setEnabled);

    Load();
}

void SaveFolderDialog::Load() {
    ApplyWindowLook(this, QStringLiteral("选择下载保存路径"));
    if (m_outcome.naming == FileNamingMode::AddressFileName) m_fileNameOption->setChecked(true);
    if (m_outcome.naming == FileNamingMode::Template) m_templateOption->setChecked(true);
    ReadSetting(Store(), SettingKeys::NameTemplate, AppSettings().NameTemplate);
    m_templateBox->setText(AppSettings().NameTemplate);
    LoadComboItems(m_folderBox, FolderHistoryFile());
    ReadSetting(Store(), SettingKeys::SaveFolder, AppSettings().SaveFolder);
    m_folderBox->setEditText(AppSettings().SaveFolder);
    FitComboDropWidth(m_folderBox);
}

void SaveFolderDialog::OnBrowse() {
    m_folderBox->setEditText(
        BrowseForFolder(this, m_folderBox->currentText(), QStringLiteral("请选择要浏览的文件夹:"), false));
}

FileNamingMode SaveFolderDialog::ChosenNaming() const {
    if (m_fileNameOption->isChecked()) return FileNamingMode::AddressFileName;
    if (m_templateOption->isChecked()) return FileNamingMode::Template;
    return FileNamingMode::Title;
}

void SaveFolderDialog::OnOk() {
    m_outcome.naming = ChosenNaming();
    if (m_outcome.naming == FileNamingMode::Template) {
        const QString problem = NameTemplateProblem(m_templateBox->text());
        if (!problem.isEmpty()) {
            ShowError(problem);
            m_templateBox->setFocus();
            return;
        }
    }
    const auto prepared = PrepareSaveFolder(m_folderBox->currentText());
    if (!prepared) {
        ShowError(QStringLiteral("文件夹设置错误！"));
        return;
    }
    m_folderBox->setEditText(prepared->createdPath);
    AppSettings().SaveFolder = prepared->saveFolder;
    Store().Write(SettingKeys::SaveFolder, prepared->saveFolder);
    m_outcome.cancelled = false;
    // The template is kept even when another mode is chosen: it is there
    // again when the third option is.
    if (NameTemplateProblem(m_templateBox->text()).isEmpty()) {
        AppSettings().NameTemplate = m_templateBox->text().trimmed();
        Store().Write(SettingKeys::NameTemplate, AppSettings().NameTemplate);
    }
    Store().Write(SettingKeys::NamingMode, NamingModeSettingText(m_outcome.naming));
    // Repeats are kept here; the next loading of the history drops them.
    m_folderBox->addItem(prepared->createdPath.trimmed());
    SaveComboItems(m_folderBox, FolderHistoryFile());
    accept();
}

void SaveFolderDialog::reject() {
    m_outcome.cancelled = true;
    QDialog::reject();
}

void ShowSaveFolderDialog(QWidget* owner, FileNamingMode naming,
                          std::function<void(const SaveFolderOutcome&)> afterClose) {
    auto* dialog = new SaveFolderDialog(naming, owner);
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
