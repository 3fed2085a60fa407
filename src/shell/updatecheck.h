#pragma once
// The update check: once per start the cover asks the maker's update site for
// the newest version (a one-line text "major.minor.revision" in the file
// <update site>/<program name>/newver.txt) and announces it when it is newer
// than this build.
//
// UpdateCheck runs one check through a request control of its owner's (the
// cover's uXMLHTTP2) and ends with exactly one of its signals, or none at all
// when the answer is not a newer version or carries a status above 600:
//   NewerVersion(text)  the trimmed text of a newer version
//   Unreachable()       the site answered with another status, or not at all
// With no update site set, Start() makes no request and nothing is signalled.
#include <QObject>
#include <QString>
#include <optional>

class AsyncHttpRequest;

struct ProgramVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 revision = 0;
};

// The update file's version: the text trimmed, at most 20 characters, three
// parts separated by "." each made of decimal digits (blanks around a part
// allowed); nullopt for anything else.
std::optional<ProgramVersion> ParseUpdateVersion(const QString& text);

// Whether the update file names a version newer than own: the three numbers
// compared exactly, major first, then minor, then revision.
bool IsNewerVersion(const QString& updateText, const ProgramVersion& own);

// The address of the update file for a site and a program name; a separator
// is put between them when the site lacks one. "" when no site is set.
QString UpdateFileAddress(const QString& site, const QString& programName);

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(AsyncHttpRequest* request, const ProgramVersion& own, QObject* parent = nullptr);

    // Starts the check of the update file at that address; "" does nothing.
    void Start(const QString& updateFileAddress);

Q_SIGNALS:
    void NewerVersion(const QString& versionText);
    void Unreachable();

private:
    void OnArrived();

    AsyncHttpRequest* m_request;
    ProgramVersion m_own;
};
