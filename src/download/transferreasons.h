#pragma once
// Why a transfer did not bring its file, in the short words the user reads:
// method 1 shows them in its connection state ("11 与主机通讯时出现了错误:"),
// both methods keep them with the item (its tool tip and the state read out
// for assistive technology). One place for both methods.
#include <QString>

namespace TransferReason {
// The answer said the file was there but brought no byte of it.
inline QString NoBody() {
    return QStringLiteral("没有收到文件内容");
}
// A content coding we cannot read ("br", or several one after the other).
inline QString CodingUnreadable(const QString& coding) {
    return QStringLiteral("无法解码的内容编码 %1").arg(coding);
}
// The body is not valid in its coding, or ends before its coding does.
inline QString CodingBroken(const QString& coding) {
    return QStringLiteral("按内容编码 %1 解码失败").arg(coding);
}
// A rate-limited item back in the queue, until its site lets us ask again.
inline QString RateLimitedWaiting() {
    return QStringLiteral("请求过频，稍后自动重试");
}
// The browser engine's own download (for sites that let only a browser in)
// broke off, with the engine's words for why.
inline QString EngineFailed(const QString& detail) {
    return detail.isEmpty() ? QStringLiteral("浏览器下载失败")
                            : QStringLiteral("浏览器下载失败：%1").arg(detail);
}
// The browser engine was shown a web page at the address, not a file.
inline QString EngineGotPage() {
    return QStringLiteral("浏览器打开的是网页，不是文件");
}
}  // namespace TransferReason
