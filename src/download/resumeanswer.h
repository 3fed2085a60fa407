#pragma once
// The resume rule: when a transfer kept part of a body from an earlier
// attempt, it asks for the rest ("Range: bytes=N-") on the condition that the
// file is still the one those bytes came from ("If-Range" with the validator
// of the earlier answer). Only an answer that delivers exactly the rest of
// that very file may be appended; anything else (a whole body with 200, a
// piece that starts elsewhere, a coded body, a changed file) means starting
// over from the first byte.
//
// The validator is the answer's strong ETag, else its Last-Modified date; a
// weak ETag cannot be sent in If-Range, and an answer in a content coding
// cannot be continued by byte ranges (the ranges count coded bytes), so such
// bodies are not kept for a resume at all.
//
// Plain data in, verdict out; no network, no files.
#include <QByteArray>

struct ResumeAnswerFacts {
    // The first byte asked for: how many bytes were kept.
    qint64 offset = 0;
    // The validator sent as If-Range.
    QByteArray validator;
    // The answer.
    int status = 0;
    QByteArray contentRange;
    QByteArray etag;
    QByteArray contentEncoding;
};

struct ResumeVerdict {
    // The body of the answer continues the kept bytes.
    bool append = false;
    // The whole file's length as the answer's Content-Range gives it; -1
    // when it is not given ("*") or the answer is not appended.
    qint64 total = -1;
};

ResumeVerdict JudgeResumeAnswer(const ResumeAnswerFacts& facts);

// The validator to keep with a body for a later resume, "" when the body
// cannot be resumed.
QByteArray ResumeValidatorOf(const QByteArray& etag, const QByteArray& lastModified,
                             const QByteArray& contentEncoding);

// The Range value that asks for everything from offset on.
QByteArray RangeFrom(qint64 offset);
