/*
 * Decides whether an answer's body may be appended to bytes already kept, and builds the two
 * request values a resume needs. ResumeValidatorOf picks the validator from one answer; RangeFrom
 * and that validator go into the next request, and JudgeResumeAnswer checks the reply against
 * both. Nothing here holds state, and a doubtful answer gets the default verdict, which does not
 * append.
 */
#include "download/resumeanswer.h"

namespace {

bool IsIdentityCoding(const QByteArray& contentEncoding) {
    const QByteArray coding = contentEncoding.trimmed().toLower();
    return coding.isEmpty() || coding == "identity";
}

// Digits are checked first because toLongLong would also accept a sign; a number too large for
// qint64 fails through ok.
bool ParseNumber(const QByteArray& text, qint64* value) {
    if (text.isEmpty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// "bytes first-last/total" or "bytes first-last/*".
struct ContentRange {
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;  // -1: "*"
};

bool ParseContentRange(const QByteArray& value, ContentRange* range) {
    const QByteArray text = value.trimmed();
    if (!text.toLower().startsWith("bytes ")) return false;
    const QByteArray rangeText = text.mid(6).trimmed();
    const int slash = int(rangeText.indexOf('/'));
    const int dash = int(rangeText.indexOf('-'));
    if (slash < 0 || dash < 0 || dash > slash) return false;
    if (!ParseNumber(rangeText.left(dash).trimmed(), &range->first) ||
        !ParseNumber(rangeText.mid(dash + 1, slash - dash - 1).trimmed(), &range->last))
        return false;
    const QByteArray total = rangeText.mid(slash + 1).trimmed();
    if (total == "*") {
        // Positions count from zero and last is inclusive, so a total of 1000 allows a last of at
        // most 999.
        range->total = -1;
    } else if (!ParseNumber(total, &range->total) || range->total <= range->last) {
        return false;
    }
    return range->last >= range->first;
}

// A weak tag such as W/"abc" fails because it starts with W, not a quote.
bool IsStrongEtag(const QByteArray& etag) {
    const QByteArray trimmed = etag.trimmed();
    return trimmed.size() >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"');
}

}  // namespace

ResumeVerdict JudgeResumeAnswer(const ResumeAnswerFacts& facts) {
    ResumeVerdict verdict;
    if (facts.offset <= 0 || facts.validator.isEmpty() || facts.status != 206) return verdict;
    if (!IsIdentityCoding(facts.contentEncoding)) return verdict;
    ContentRange range;
    if (!ParseContentRange(facts.contentRange, &range) || range.first != facts.offset) return verdict;
    // A server that answers the range although the file's tag changed has
    // not honoured If-Range: its bytes belong to another file.
    if (IsStrongEtag(facts.validator) && !facts.etag.isEmpty() &&
        facts.etag.trimmed() != facts.validator.trimmed())
        return verdict;
    verdict.append = true;
    verdict.total = range.total;
    return verdict;
}

QByteArray ResumeValidatorOf(const QByteArray& etag, const QByteArray& lastModified,
                             const QByteArray& contentEncoding) {
    if (!IsIdentityCoding(contentEncoding)) return QByteArray();
    if (IsStrongEtag(etag)) return etag.trimmed();
    // A weak tag alone cannot be used; the date can.
    return lastModified.trimmed();
}

QByteArray RangeFrom(qint64 offset) {
    return "bytes=" + QByteArray::number(offset) + '-';
}
