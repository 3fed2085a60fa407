/*
 * Builds the settings dialog, fills it from the shared settings record and, on "确定", takes the
 * fields back into that record and the store. Edits in the fields have no effect until OnOk(),
 * which saves them one by one, then announces the change and closes the dialog; "关闭" rejects and
 * leaves the settings alone. Emptying the download archive is separate: it happens at once after a
 * question, and a later "关闭" does not bring the records back. The archive pointer may be null, and
 * the methods that use it check for that.
 */
#include "shell/gui/optionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/appsettings.h"
#include "app/filehelpers.h"
#include "app/gui/namedcontrol.h"
#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "download/downloadarchive.h"
#include "platform/prompt.h"

namespace {

QLabel* HintLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

}  // namespace

// Creates the controls first, then the layouts, then the connections, and fills in the values
// last. The settings are read only here, so each opening needs a new dialog to show current
// values, as ShowOptionsDialog() provides.
OptionsDialog::OptionsDialog(DownloadArchive* archive, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_archive(archive) {
    setObjectName(windownames::kOptions);
    ApplyWindowLook(this, QStringLiteral("设置"));
    setModal(true);

    auto* methodHeading = Named(new QLabel(QStringLiteral("下载方式："), this), "Label1");
    QFont bold = methodHeading->font();
    bold.setBold(true);
    methodHeading->setFont(bold);
    m_singleMethodOption = Named(new QRadioButton(QStringLiteral("下载方式一 (支持HTTP，单线程，代理服务器下载)"), this),
                    "Option1");
    m_proxyCheck = Named(new QCheckBox(QStringLiteral("下载使用代理服务器"), this), "Check1");
    auto* proxyAddressLabel = Named(new QLabel(QStringLiteral("地址："), this), "Label14");
    m_proxyAddressBox = Named(new QLineEdit(this), "Text6");
    auto* proxyAddressHint = HintLabel(QStringLiteral("(如：proxy.example.com 或者 192.168.0.1)"), "Label6", this);
    auto* proxyPortLabel = Named(new QLabel(QStringLiteral("端口："), this), "Label15");
    m_proxyPortBox = Named(new QLineEdit(this), "Text8");
    auto* proxyPortHint = HintLabel(QStringLiteral("(如：3128 或者 80 等等)"), "Label10", this);
    m_parallelMethodOption = Named(new QRadioButton(QStringLiteral("下载方式二 (支持HTTP，多线程下载)"), this), "Option2");
    m_promptSaveFolderCheck = Named(new QCheckBox(QStringLiteral("提取网页信息时，提示下载保存路径"), this), "Check2");
    auto* sizeLabel = Named(new QLabel(QStringLiteral("下载文件大小不超过：       MB"), this), "Label2");
    m_sizeLimitBox = Named(new QLineEdit(QStringLiteral("10"), this), "Text1");
    m_okButton = Named(new QPushButton(QStringLiteral("确定"), this), "Command1");
    auto* closeButton = Named(new QPushButton(QStringLiteral("关闭"), this), "Command2");
    auto* archiveGroup = Named(new QGroupBox(QStringLiteral("下载存档"), this), "Frame1");
    m_skipArchivedCheck =
        Named(new QCheckBox(QStringLiteral("跳过以前下载过的文章"), archiveGroup), "Check3");
    auto* archiveHint =
        HintLabel(QStringLiteral("(按DOI或网址识别文章；以前下载的文件已不在时，仍会重新下载)"), "Label4",
                  archiveGroup);
    m_archiveCountLabel = Named(new QLabel(archiveGroup), "Label5");
    m_clearArchiveButton = Named(new QPushButton(QStringLiteral("清空下载存档"), archiveGroup), "Command3");
    // Push buttons in a dialog are auto-default, so Enter with the focus on this one would press
    // it. Switching that off keeps Enter from starting to empty the archive.
    m_clearArchiveButton->setAutoDefault(false);

    // The size field takes non-negative decimal numbers only.
    auto* sizeValidator = new QDoubleValidator(0.0, 1.0e9, 6, m_sizeLimitBox);
    // Standard notation refuses exponents, so "1e3" cannot be entered while "1000" can.
    sizeValidator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal separator as a point whatever the system language: "2.5" is
    // accepted, "2,5" is not.
    sizeValidator->setLocale(QLocale::c());
    m_sizeLimitBox->setValidator(sizeValidator);
    m_sizeLimitBox->setFixedWidth(60);

    // The group makes the two methods exclusive: checking one clears the other, which
    // ShowCurrentSettings() relies on when it only ever checks a button.
    auto* methods = new QButtonGroup(this);
    methods->addButton(m_singleMethodOption);
    methods->addButton(m_parallelMethodOption);
    // The fallback for a stored method that is neither 1 nor 2: ShowCurrentSettings() then leaves
    // this button checked, and "确定" would choose method 1.
    m_singleMethodOption->setChecked(true);

    auto* proxy = new QGridLayout;
    // The left margin of 24 indents the proxy fields so that they read as part of the first
    // method.
    proxy->setContentsMargins(24, 0, 0, 0);
    proxy->addWidget(m_proxyCheck, 0, 0, 1, 3);
    proxy->addWidget(proxyAddressLabel, 1, 0);
    proxy->addWidget(m_proxyAddressBox, 1, 1);
    proxy->addWidget(proxyAddressHint, 1, 2);
    proxy->addWidget(proxyPortLabel, 2, 0);
    proxy->addWidget(m_proxyPortBox, 2, 1);
    proxy->addWidget(proxyPortHint, 2, 2);

    // The size text box sits in the gap of its label's caption.
    auto* sizeRow = new QHBoxLayout;
    // Takes the caption up to its first space, "下载文件大小不超过：", as the text before the box. It has to
    // run before the next line, which cuts the original label down to "MB".
    auto* sizeBefore = new QLabel(sizeLabel->text().section(QLatin1Char(' '), 0, 0), this);
    sizeLabel->setText(QStringLiteral("MB"));
    sizeRow->addWidget(sizeBefore);
    sizeRow->addWidget(m_sizeLimitBox);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addStretch();

    auto* archiveLayout = new QGridLayout(archiveGroup);
    archiveLayout->addWidget(m_skipArchivedCheck, 0, 0, 1, 2);
    archiveLayout->addWidget(archiveHint, 1, 0, 1, 2);
    archiveLayout->addWidget(m_archiveCountLabel, 2, 0);
    archiveLayout->addWidget(m_clearArchiveButton, 2, 1, Qt::AlignRight);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(methodHeading);
    layout->addWidget(m_singleMethodOption);
    layout->addLayout(proxy);
    layout->addWidget(m_parallelMethodOption);
    layout->addSpacing(8);
    layout->addWidget(m_promptSaveFolderCheck);
    layout->addLayout(sizeRow);
    layout->addWidget(archiveGroup);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_okButton, &QPushButton::clicked, this, &OptionsDialog::OnOk);
    // Rejecting skips OnOk(), so nothing typed or ticked reaches the record or the store.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clearArchiveButton, &QPushButton::clicked, this, &OptionsDialog::OnClearArchive);
    ShowCurrentSettings();
}

// For 3 rows this gives "下载存档中有3条记录".
QString ArchiveCountText(int rows) {
    return QStringLiteral("下载存档中有%1条记录").arg(rows);
}

// Without an archive the label is empty; with an empty one it reports 0 records. In both cases
// rows is 0 and the clear button is disabled.
void OptionsDialog::ShowArchiveCount() {
    const int rows = m_archive ? m_archive->Count() : 0;
    m_archiveCountLabel->setText(m_archive ? ArchiveCountText(rows) : QString());
    m_clearArchiveButton->setEnabled(rows > 0);
}

void OptionsDialog::OnClearArchive() {
    // The null test comes first, so no question is asked when there is no archive to empty.
    if (!m_archive || !Prompt().Message(kConfirmClearArchive, MessageLook::Question)) return;
    QString failure;
    if (!m_archive->Clear(&failure)) ShowError(failure);
    // Counts again after success and failure alike, so the label and the button follow what the
    // archive now holds.
    ShowArchiveCount();
}

void OptionsDialog::ShowCurrentSettings() {
    // A reference to the shared record, not a copy: whatever is read from the store below lands in
    // the settings the whole program uses.
    AppSettingsRecord& settings = AppSettings();
    if (!DownloadWindowLoadedThisRun()) {
        // The download window fills these when it loads; read them ourselves.
        ReadDownloadMethodAndProxy(Store(), settings);
    }
    // The flags are integers and only 1 counts as on; another value shows as unchecked and is
    // stored as 0 on "确定".
    m_proxyCheck->setChecked(settings.ProxyEnabled == 1);
    m_proxyAddressBox->setText(settings.ProxyAddress);
    m_proxyPortBox->setText(settings.ProxyPort);
    if (settings.DownloadMethod == 1) m_singleMethodOption->setChecked(true);
    if (settings.DownloadMethod == 2) m_parallelMethodOption->setChecked(true);
    m_promptSaveFolderCheck->setChecked(settings.PromptSaveFolderOnHarvest == 1);
    m_sizeLimitBox->setText(NumberText(settings.MaxFileSizeMB));
    m_skipArchivedCheck->setChecked(settings.SkipArchivedArticles == 1);
    ShowArchiveCount();
}

// Saves field by field, updating the record before the store each time, so that what is written is
// the value the program now works with.
void OptionsDialog::OnOk() {
    AppSettingsRecord& settings = AppSettings();
    SettingsStore& store = Store();
    // A loaded download window shows the new method at once.
    if (m_singleMethodOption->isChecked())
        SetDownloadMethod(1);
    else if (m_parallelMethodOption->isChecked())
        SetDownloadMethod(2);
    // Writes the method held in the record, not the button's state, so it must stay after the
    // SetDownloadMethod() calls.
    store.Write(SettingKeys::DownloadMethod, QString::number(settings.DownloadMethod));
    settings.ProxyEnabled = m_proxyCheck->isChecked() ? 1 : 0;
    store.Write(SettingKeys::ProxyEnabled, QString::number(settings.ProxyEnabled));
    settings.ProxyAddress = m_proxyAddressBox->text().trimmed();
    store.Write(SettingKeys::ProxyAddress, settings.ProxyAddress);
    settings.ProxyPort = m_proxyPortBox->text().trimmed();
    store.Write(SettingKeys::ProxyPort, settings.ProxyPort);
    // Only a message: the proxy values are already stored, and the remaining settings are saved
    // and the dialog closed all the same. With the proxy off, address and port are not checked.
    if (settings.ProxyEnabled == 1 && (settings.ProxyAddress.isEmpty() || !IsNumericText(settings.ProxyPort)))
        ShowError(QStringLiteral("代理服务器网址或者端口格式不对！"));
    settings.PromptSaveFolderOnHarvest = m_promptSaveFolderCheck->isChecked() ? 1 : 0;
    store.Write(SettingKeys::PromptSaveFolderOnHarvest, QString::number(settings.PromptSaveFolderOnHarvest));
    // A size text that is not a number (the validator lets an empty field
    // through) keeps the current limit, so the stored value stays a number.
    ParseNumber(m_sizeLimitBox->text(), &settings.MaxFileSizeMB);
    store.Write(SettingKeys::MaxFileSizeMB, NumberText(settings.MaxFileSizeMB));
    settings.SkipArchivedArticles = m_skipArchivedCheck->isChecked() ? 1 : 0;
    store.Write(SettingKeys::SkipArchivedArticles, QString::number(settings.SkipArchivedArticles));
    // Sent once every field is in the record and the store, so that a listener reading either sees
    // the complete new settings. Moved higher up, it would expose a mixture of old and new values.
    Q_EMIT SettingsEvents().transferSettingsChanged();
    accept();
}

// The call returns only when the dialog is closed. The result of exec() is not needed, since
// OnOk() has already saved everything by then, and the dialog is destroyed on return.
void ShowOptionsDialog(QWidget* owner, DownloadArchive* archive) {
    OptionsDialog dialog(archive, owner);
    dialog.exec();
}
