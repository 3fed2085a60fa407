#pragma once
// Copying a list of files into one folder, with five rules for a file of the
// same name that is already there. CopyRun copies one piece of one file at a
// time and lets the event loop run in between, so that the window stays
// responsive and Stop() is seen at once. Every copy is written to a temporary
// file beside its target and put in place under the target's name only once it
// is complete (with the source's modification time): a copy that is stopped or
// fails leaves nothing under that name, and a file it was to replace stays as it
// was.
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The options of "如果同名文件已经存在", by their index 1 to 5.
enum class SameNameOption {
    Skip = 1,                        // 跳过
    Overwrite = 2,                   // 覆盖
    AutoRename = 3,                  // 自动重命名
    OverwriteIfSameSizeAndTime = 4,  // else a numbered name
    OverwriteIfSameSize = 5,         // else a numbered name
};

// The option of a stored index; nullopt outside 1..5.
std::optional<SameNameOption> SameNameOptionFromIndex(int index);

// 复制相同文件自动重命名's name: in folder, the source's name with any bracketed
// number dropped from its base name ("paper[003].pdf" gives "paper.pdf"), or
// when that is taken the first free "stem[001].ext", "stem[002].ext", ...
QString NumberedCopyTarget(const QString& source, const QString& folder);

// Where source goes in folder under the option, or "" when it is passed over
// (skipped). When the size or modification time of either file cannot be
// read, options 4 and 5 take the files as different.
QString CopyTargetFor(const QString& source, const QString& folder, SameNameOption option);

// Whether two folder paths name the same folder on disk.
bool IsSameFolder(const QString& a, const QString& b);

class CopyRun : public QObject {
    Q_OBJECT
public:
    // folder ends with a separator; sources are full paths.
    CopyRun(const QStringList& sources, const QString& folder, SameNameOption option,
            QObject* parent = nullptr);

    // Starts the run; nothing is copied before the event loop runs.
    void Start();
    // Ends the run: the copy in progress is dropped, no further file is begun.
    // Finished follows (asynchronously).
    void Stop();
    bool IsRunning() const { return m_running; }

    // The number of bytes copied in one step.
    static constexpr qint64 kPieceSize = 1 << 20;

Q_SIGNALS:
    // The run reached the source at this position (1-based).
    void Position(int position);
    // The file of that name is being looked at.
    void CurrentFile(const QString& name);
    // Another piece of the current file is written: bytes so far.
    void PieceCopied(qint64 bytes);
    // Once, when the run has ended (all done or stopped).
    void Finished();

private:
    void Step();
    void BeginFile();
    void CopyPiece();
    void EndFile(bool keep);
    void Schedule();

    QStringList m_sources;
    QString m_folder;
    SameNameOption m_option;
    int m_next = 0;
    bool m_running = false;
    bool m_finished = false;
    bool m_awaitingTarget = false;  // the current file's name is shown, its target not yet chosen
    std::unique_ptr<QFile> m_source;
    std::unique_ptr<QFile> m_target;  // the temporary file beside m_targetPath
    QString m_targetPath;
};
