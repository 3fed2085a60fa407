#pragma once
// The complete-file rule: whether a body that arrived to its end is the whole
// file it claims to be. A PDF ends with its "%%EOF" marker (a few blank lines
// or spaces may follow it), so a PDF whose last kilobyte lacks the marker was
// cut short, whatever length the server declared or however the connection
// ended. A body sent as application/pdf that does not begin with "%PDF-" is
// no PDF at all (an error or login page under the wrong label).
//
// The rule looks only at plain data: the file's type, the Content-Type of the
// answer, and the first and last bytes of the body. Bodies of other types,
// and bodies that are no PDF and were not sent as one (a web page where a PDF
// was expected, which the type correction then names for what it is), pass.
#include <QByteArray>
#include <QString>

// How many bytes at each end of the body the rule reads.
inline constexpr qint64 kCompleteFileHeadBytes = 5;
inline constexpr qint64 kCompleteFileTailBytes = 1024;

struct CompleteFileFacts {
    // The file's type, as its extension names it ("pdf").
    QString type;
    // The answer's Content-Type header as sent ("" when there was none).
    QByteArray contentType;
    // The first kCompleteFileHeadBytes and the last kCompleteFileTailBytes of
    // the body (less when the body is shorter).
    QByteArray head;
    QByteArray tail;
};

enum class CompleteFileVerdict {
    Complete,
    // A PDF without "%%EOF" in its last 1,024 bytes.
    PdfCutShort,
    // Sent as application/pdf, but not beginning with "%PDF-".
    NotAPdf,
};

// Whether the rule looks at bodies of the type at all (only PDFs): for other
// types the ends of the body need not be read.
bool CompleteFileRuleApplies(const QString& type);

CompleteFileVerdict JudgeCompleteFile(const CompleteFileFacts& facts);

// What the user reads about a refused body (tool tip, status bar); "" for Complete.
QString CompleteFileReason(CompleteFileVerdict verdict);
