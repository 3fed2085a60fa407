/*
 * Lets the user choose a target folder and a same-name rule, then copies the files in m_files
 * through a CopyRun. The constructor builds the widgets and calls Load, which restores the folder
 * history, the last folder and the last rule. One button both starts and stops a run, and its
 * caption is the state that tells which. The run's signals drive the progress bar and the file
 * label, and its end, by whatever cause, resets them in OnRunFinished. Closing the dialog deletes
 * a run that is still going.
 */
#include "tools/gui/copydialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/filehelpers.h"
#include "app/folderhistory.h"
#include "app/gui/combohistory.h"
#include "app/gui/listdisplay.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "platform/datafolder.h"
#include "platform/prompt.h"
#include "tools/copyrun.h"
#include "app/gui/namedcontrol.h"

namespace {
const char* const kStart = "开始";
const char* const kStop = "停止";
// Index 4, used when no valid option is stored. The radio buttons are counted from 0, so it is
// Option1[3].
constexpr int kDefaultOption = int(SameNameOption::OverwriteIfSameSizeAndTime);
}  // namespace

CopyDialog::CopyDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form_Copy_Move"));
    setModal(true);

    Label1 = Named(new QLabel(QStringLiteral("目的文件夹："), this), QStringLiteral("Label1"));
    Combo1 = Named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(340);
    Command3 = Named(new QPushButton(QStringLiteral("浏览"), this), QStringLiteral("Command3"));
    Command3->setAutoDefault(false);

    Frame1 = Named(new QGroupBox(QStringLiteral("如果同名文件已经存在"), this), QStringLiteral("Frame1"));
    const QStringList captions{QStringLiteral("跳过"), QStringLiteral("覆盖"), QStringLiteral("自动重命名"),
                               QStringLiteral("文件大小和修改时间均相同：覆盖；否则：自动重命名"),
                               QStringLiteral("文件大小相同：覆盖；否则：自动重命名")};
    auto* options = new QVBoxLayout(Frame1);
    // The captions must stay in the order of SameNameOption, because button i stands for option i
    // + 1.
    for (int i = 0; i < captions.size(); ++i) {
        auto* option = Named(new QRadioButton(captions[i], Frame1), QStringLiteral("Option1(%1)").arg(i + 1));
        options->addWidget(option);
        Option1 << option;
    }
    Option1[kDefaultOption - 1]->setChecked(true);

    Label4 = Named(new QLabel(QStringLiteral("当前文件："), this), QStringLiteral("Label4"));
    Label3 = Named(new QLabel(this), QStringLiteral("Label3"));
    Label3->setFrameShape(QFrame::Panel);
    Label3->setFrameShadow(QFrame::Sunken);
    Label3->setMinimumWidth(340);
    Label2 = Named(new QLabel(QStringLiteral("进度;"), this), QStringLiteral("Label2"));
    ProgressBar1 = Named(new QProgressBar(this), QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    Command1 = Named(new QPushButton(QString::fromUtf8(kStart), this), QStringLiteral("Command1"));
    Command2 = Named(new QPushButton(QStringLiteral("关闭"), this), QStringLiteral("Command2"));
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Command3, 0, 2);
    grid->addWidget(Frame1, 1, 0, 1, 3);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(Label3, 2, 1, 1, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(ProgressBar1, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command3, &QPushButton::clicked, this, &CopyDialog::OnBrowse);
    connect(Command1, &QPushButton::clicked, this, &CopyDialog::Execute);
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
    // Has to come last, as Load fills widgets that are created above.
    Load();
}

void CopyDialog::Load() {
    ApplyWindowLook(this, QStringLiteral("复制文件..."));
    LoadComboItems(Combo1, FolderHistoryFile());
    Combo1->model()->sort(0);
    const QString stored = Store().Read(SettingKeys::CopyTargetFolder);
    const QString folder = stored.isEmpty() ? WithTrailingSeparator(ProgramDataFolder()) : stored;
    FitComboDropWidth(Combo1);
    Combo1->setEditText(folder);
    // A missing or unreadable setting turns into 0, which is outside 1 to 5 and so gives the
    // default. A stored "2" checks Option1[1].
    const std::optional<SameNameOption> option =
        SameNameOptionFromIndex(Store().Read(SettingKeys::CopyOptionIndex).trimmed().toInt());
    Option1[int(option.value_or(SameNameOption(kDefaultOption))) - 1]->setChecked(true);
}

int CopyDialog::OptionIndex() const {
    for (int i = 0; i < Option1.size(); ++i)
        if (Option1[i]->isChecked()) return i + 1;
    return kDefaultOption;
}

// Only fills the field. The folder is created and remembered when Execute runs.
void CopyDialog::OnBrowse() {
    Combo1->setEditText(
        BrowseForFolder(this, Combo1->currentText(), QStringLiteral("请选择要浏览的文件夹:"), false));
}

void CopyDialog::Execute() {
    // An empty result is taken as failure. The field is then left empty and nothing is stored.
    const QString created = CreateFolderPath(Combo1->currentText().trimmed());
    Combo1->setEditText(created);
    if (created.isEmpty()) {
        ShowError(QStringLiteral("创建文件夹出错！"));
        return;
    }
    // CopyRun requires the folder to end with a separator.
    m_folder = WithTrailingSeparator(created);
    Combo1->setEditText(m_folder);
    Store().Write(SettingKeys::CopyTargetFolder, m_folder);
    Store().Write(SettingKeys::CopyOptionIndex, QString::number(OptionIndex()));
    const QString shown = m_folder.trimmed();
    // This match ignores case, so a folder typed in other letter case is not added to the history
    // twice.
    if (Combo1->findText(shown, Qt::MatchFixedString) < 0) {
        Combo1->addItem(shown);
        Combo1->model()->sort(0);
        // Adding an item or sorting can change the edit text, so it is set again.
        Combo1->setEditText(m_folder);
    }
    SaveComboItems(Combo1, FolderHistoryFile());

    Label3->clear();
    // Files that have gone since they were handed over are dropped, so the range of the progress
    // bar counts only files that are there. With none left, no run is started.
    QStringList present;
    for (const QString& path : m_files)
        if (FileExists(path)) present << path;
    m_files = present;
    if (m_files.isEmpty()) return;

    // Any caption but the start one means a run was begun. Stop returns at once, and the run is
    // cleaned up later, when its Finished signal reaches OnRunFinished.
    if (Command1->text() != QString::fromUtf8(kStart)) {
        Command1->setText(QString::fromUtf8(kStart));
        if (m_run) m_run->Stop();
        return;
    }
    Command1->setText(QString::fromUtf8(kStop));
    // Position counts from 1, so with three files the range is 0 to 4 and the bar stands at 3
    // while the last file is copied, not yet full.
    ProgressBar1->setRange(0, int(m_files.size()) + 1);
    ProgressBar1->setValue(0);
    const std::optional<SameNameOption> option = SameNameOptionFromIndex(OptionIndex());
    m_run = new CopyRun(m_files, m_folder, option.value_or(SameNameOption(kDefaultOption)), this);
    connect(m_run, &CopyRun::Position, ProgressBar1, &QProgressBar::setValue);
    connect(m_run, &CopyRun::CurrentFile, Label3, &QLabel::setText);
    connect(m_run, &CopyRun::Finished, this, &CopyDialog::OnRunFinished);
    m_run->Start();
}

// Qt ends the dialog through here for the close button, Esc and the window's own close box alike.
// Disconnecting first keeps OnRunFinished and its message from running. The run is deleted at once
// and not later, because the caller may remove the source files as soon as exec returns.
void CopyDialog::done(int result) {
    if (m_run) {
        m_run->disconnect(this);
        delete m_run;
        Command1->setText(QString::fromUtf8(kStart));
        ProgressBar1->setValue(0);
        Label3->clear();
    }
    QDialog::done(result);
}

void CopyDialog::OnRunFinished() {
    // The run is still emitting Finished at this point, so it may not be deleted directly.
    if (m_run) m_run->deleteLater();
    ProgressBar1->setValue(0);
    Label3->clear();
    Command1->setText(QString::fromUtf8(kStart));
    ShowInformation(QStringLiteral("复制文件完成！"));
    // Emitted only after the call that shows the message has returned.
    Q_EMIT RunFinished();
}
