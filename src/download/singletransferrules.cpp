#include "download/singletransferrules.h"

#include <iterator>

QString ConnectionStateText(ConnectionState state, int responseCode, const QString& responseText) {
    static const char* const kTexts[] = {
        "0 无状态可报告。",
        "1 正在查询所指定的主机的 IP 地址...",
        "2 已成功地找到所指定的主机的 IP 地址。",
        "3 正在与主机连接...",
        "4 已与主机连接成功。",
        "5 正在向主机发送请求...",
        "6 发送请求已成功。",
        "7 正在接收主机的响应...",
        "8 已成功地接收到主机的响应。",
        "9 正在解除与主机的连接...",
        "10 已成功地与主机解除了连接。",
        "11 与主机通讯时出现了错误:",
        "12 该请求已经完成，并且所有数据均已接收到。",
    };
    const int number = static_cast<int>(state);
    const QString code = QStringLiteral("%1:%2").arg(responseCode).arg(responseText);
    if (number < 0 || number >= int(std::size(kTexts))) return code;
    return QString::fromUtf8(kTexts[number]) + (state == ConnectionState::Error ? code : QString());
}

QString RefererFor(const QString& tag, const QString& address) {
    if (!tag.isEmpty()) return tag;
    const int schemeEnd = address.indexOf(QLatin1String("://"));
    const int slash = address.indexOf(QLatin1Char('/'), schemeEnd < 0 ? 0 : schemeEnd + 3);
    return slash < 0 ? address : address.left(slash);
}

bool IsStatus200Ok(const QString& statusLine) {
    return statusLine.contains(QLatin1String("200")) &&
           statusLine.contains(QLatin1String("OK"), Qt::CaseInsensitive);
}
