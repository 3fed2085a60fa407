#include "download/completefile.h"

namespace {

// The media type of a Content-Type value, without parameters, in lower case.
QByteArray MediaType(const QByteArray& contentType) {
    const int semicolon = int(contentType.indexOf(';'));
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

}  // namespace

bool CompleteFileRuleApplies(const QString& type) {
    return type.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

CompleteFileVerdict JudgeCompleteFile(const CompleteFileFacts& facts) {
    if (!CompleteFileRuleApplies(facts.type)) return CompleteFileVerdict::Complete;
    const bool looksLikePdf = facts.head.startsWith("%PDF-");
    if (!looksLikePdf) {
        return MediaType(facts.contentType) == "application/pdf" ? CompleteFileVerdict::NotAPdf
                                                                 : CompleteFileVerdict::Complete;
    }
    return facts.tail.right(kCompleteFileTailBytes).contains("%%EOF") ? CompleteFileVerdict::Complete
                                                                      : CompleteFileVerdict::PdfCutShort;
}

QString CompleteFileReason(CompleteFileVerdict verdict) {
    switch (verdict) {
        case CompleteFileVerdict::Complete:
            break;
        case CompleteFileVerdict::PdfCutShort:
            return QStringLiteral("PDF 文件不完整：结尾缺少 %%EOF 标记，文件未保存");
        case CompleteFileVerdict::NotAPdf:
            return QStringLiteral("服务器以 PDF 类型发送，但内容不是 PDF 文件，文件未保存");
    }
    return QString();
}
