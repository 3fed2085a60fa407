/*
 * Shows the download settings for editing and saves them when the user confirms. The constructor
 * builds the controls and ends with ShowCurrentSettings, which copies the shared AppSettings
 * record into them. OnOk copies the controls back into that record, writes the values to the
 * store, emits transferSettingsChanged and accepts. Command2 or the window's close button rejects
 * the dialog, and the edits are dropped.
 */
#include "app/gui/optionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/appsettings.h"
#include "app/filehelpers.h"
#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "platform/prompt.h"

namespace {

// Hands the widget back, so that it can be created, named and assigned in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QLabel* HintLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(windownames::kOptions);
    ApplyWindowLook(this, QStringLiteral("设置"));
    setModal(true);

    Label1 = Named(new QLabel(QStringLiteral("下载方式："), this), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Option1 = Named(new QRadioButton(QStringLiteral("下载方式一 (支持HTTP，单线程，代理服务器下载)"), this),
                    "Option1");
    Check1 = Named(new QCheckBox(QStringLiteral("下载使用代理服务器"), this), "Check1");
    Label14 = Named(new QLabel(QStringLiteral("地址："), this), "Label14");
    Text6 = Named(new QLineEdit(this), "Text6");
    Label6 = HintLabel(QStringLiteral("(如：proxy.example.com 或者 192.168.0.1)"), "Label6", this);
    Label15 = Named(new QLabel(QStringLiteral("端口："), this), "Label15");
    Text8 = Named(new QLineEdit(this), "Text8");
    Label10 = HintLabel(QStringLiteral("(如：3128 或者 80 等等)"), "Label10", this);
    Option2 = Named(new QRadioButton(QStringLiteral("下载方式二 (支持HTTP，多线程下载)"), this), "Option2");
    Check2 = Named(new QCheckBox(QStringLiteral("提取网页信息时，提示下载保存路径"), this), "Check2");
    Label2 = Named(new QLabel(QStringLiteral("下载文件大小不超过：       MB"), this), "Label2");
    Text1 = Named(new QLineEdit(QStringLiteral("10"), this), "Text1");
    Command1 = Named(new QPushButton(QStringLiteral("确定"), this), "Command1");
    Command2 = Named(new QPushButton(QStringLiteral("关闭"), this), "Command2");

    // The size field takes non-negative decimal numbers only.
    auto* sizeValidator = new QDoubleValidator(0.0, 1.0e9, 6, Text1);
    // Standard notation refuses exponents such as 1e3, and the C locale keeps the decimal point a
    // dot whatever the system language is.
    sizeValidator->setNotation(QDoubleValidator::StandardNotation);
    sizeValidator->setLocale(QLocale::c());
    Text1->setValidator(sizeValidator);
    Text1->setFixedWidth(60);

    auto* methods = new QButtonGroup(this);
    methods->addButton(Option1);
    methods->addButton(Option2);
    // The fallback for a DownloadMethod that is neither 1 nor 2, for which ShowCurrentSettings
    // checks neither button.
    Option1->setChecked(true);

    auto* proxy = new QGridLayout;
    proxy->setContentsMargins(24, 0, 0, 0);
    proxy->addWidget(Check1, 0, 0, 1, 3);
    proxy->addWidget(Label14, 1, 0);
    proxy->addWidget(Text6, 1, 1);
    proxy->addWidget(Label6, 1, 2);
    proxy->addWidget(Label15, 2, 0);
    proxy->addWidget(Text8, 2, 1);
    proxy->addWidget(Label10, 2, 2);

    // The size text box sits in the gap of its label's caption.
    auto* sizeRow = new QHBoxLayout;
    // Takes the caption up to its first space as the label left of the text box. This has to come
    // before the next line, which replaces the caption with the unit alone.
    auto* sizeBefore = new QLabel(Label2->text().section(QLatin1Char(' '), 0, 0), this);
    Label2->setText(QStringLiteral("MB"));
    sizeRow->addWidget(sizeBefore);
    sizeRow->addWidget(Text1);
    sizeRow->addWidget(Label2);
    sizeRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Option1);
    layout->addLayout(proxy);
    layout->addWidget(Option2);
    layout->addSpacing(8);
    layout->addWidget(Check2);
    layout->addLayout(sizeRow);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &OptionsDialog::OnOk);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    // Must come last: it fills the controls made above and may override the Option1 default.
    ShowCurrentSettings();
}

void OptionsDialog::ShowCurrentSettings() {
    // A reference to the shared record, so the read below fills AppSettings itself and not a copy.
    AppSettingsRecord& settings = AppSettings();
    if (!DownloadWindowLoadedThisRun()) {
        // The download window fills these when it loads; read them ourselves.
        ReadDownloadMethodAndProxy(Store(), settings);
    }
    // Only the value 1 checks the box; any other number shows as off. OnOk writes just 1 or 0.
    Check1->setChecked(settings.ProxyEnabled == 1);
    Text6->setText(settings.ProxyAddress);
    Text8->setText(settings.ProxyPort);
    if (settings.DownloadMethod == 1) Option1->setChecked(true);
    if (settings.DownloadMethod == 2) Option2->setChecked(true);
    Check2->setChecked(settings.PromptSaveFolderOnHarvest == 1);
    Text1->setText(NumberText(settings.MaxFileSizeMB));
}

// Each setting goes into the shared record first and is written to the store from there, so the
// running program and the next start work from the same values.
void OptionsDialog::OnOk() {
    AppSettingsRecord& settings = AppSettings();
    SettingsStore& store = Store();
    // A loaded download window shows the new method at once.
    if (Option1->isChecked())
        SetDownloadMethod(1);
    else if (Option2->isChecked())
        SetDownloadMethod(2);
    // Takes the method from the record, not from the buttons, so SetDownloadMethod has to run
    // before this line.
    store.Write(SettingKeys::DownloadMethod, QString::number(settings.DownloadMethod));
    settings.ProxyEnabled = Check1->isChecked() ? 1 : 0;
    store.Write(SettingKeys::ProxyEnabled, QString::number(settings.ProxyEnabled));
    // Trimmed first, so that spaces pasted around the address are not stored and a field holding
    // only spaces counts as empty in the check below.
    settings.ProxyAddress = Text6->text().trimmed();
    store.Write(SettingKeys::ProxyAddress, settings.ProxyAddress);
    settings.ProxyPort = Text8->text().trimmed();
    store.Write(SettingKeys::ProxyPort, settings.ProxyPort);
    // Looked at only while the proxy is on; an empty address is reported whatever the port is. The
    // message just informs: the values are already stored, and saving goes on after it.
    if (settings.ProxyEnabled == 1 && (settings.ProxyAddress.isEmpty() || !IsNumericText(settings.ProxyPort)))
        ShowError(QStringLiteral("代理服务器网址或者端口格式不对！"));
    settings.PromptSaveFolderOnHarvest = Check2->isChecked() ? 1 : 0;
    store.Write(SettingKeys::PromptSaveFolderOnHarvest, QString::number(settings.PromptSaveFolderOnHarvest));
    // A size text that is not a number (the validator lets an empty field
    // through) keeps the current limit, so the stored value stays a number.
    ParseNumber(Text1->text(), &settings.MaxFileSizeMB);
    store.Write(SettingKeys::MaxFileSizeMB, NumberText(settings.MaxFileSizeMB));
    // Emitted after the last write, so a directly connected slot finds the new values in both the
    // record and the store.
    Q_EMIT SettingsEvents().transferSettingsChanged();
    accept();
}

// The dialog can live on the stack because exec returns only once it is closed. Each call builds a
// new one, which therefore shows the settings of that moment.
void ShowOptionsDialog(QWidget* owner) {
    OptionsDialog dialog(owner);
    dialog.exec();
}
