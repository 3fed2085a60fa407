/*
 * Runs one HTTP request at a time and reports on it by polling: the network slots only record
 * status, headers, body and a ready state, while a timer tells the listeners. The order is Open_,
 * then SetRequestHeader, then Send_; the state goes from 1 (opened) through 2 (headers) and 3
 * (body) to 4 (ended), and Abort_ returns it to 0. The first tick that finds state 4 stops the
 * timer, writes the target file for a 200 and emits the final signal.
 */
#include "shell/asynchttprequest.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include "platform/fetch.h"
#include "platform/fetchpolicy.h"
#include "platform/programnetwork.h"
#include "platform/safefile.h"

namespace {

// Built once, on the first call. A status that is not listed, such as the 0 of a request without
// an answer, gives an empty text.
const QHash<int, QString>& StatusTable() {
    static const QHash<int, QString> table{
        {100, QStringLiteral("客户必须继续发出请求")},
        {101, QStringLiteral("客户要求服务器根据请求转换HTTP协议版本")},
        {200, QStringLiteral("交易成功")},
        {201, QStringLiteral("提示知道新文件的URL")},
        {202, QStringLiteral("接受和处理?但处理未完成")},
        {203, QStringLiteral("返回信息不确定或不完整")},
        {204, QStringLiteral("请求收到，但返回信息为空")},
        {205, QStringLiteral("服务器完成了请求，用户代理必须复位当前已经浏览过的文件")},
        {206, QStringLiteral("服务器已经完成了部分用户的GET请求")},
        {300, QStringLiteral("请求的资源可在多处得到")},
        {301, QStringLiteral("删除请求数据")},
        {302, QStringLiteral("在其他地址发现了请求数据")},
        {303, QStringLiteral("建议客户访问其他URL或访问方式")},
        {304, QStringLiteral("客户端已经执行了GET，但文件未变化")},
        {305, QStringLiteral("请求的资源必须从服务器指定的地址得到")},
        {306, QStringLiteral("前一版本HTTP中使用的代码，现行版本中不再使用")},
        {307, QStringLiteral("申明请求的资源临时性删除")},
        {400, QStringLiteral("错误请求，如语法错误")},
        {401, QStringLiteral("请求授权失败")},
        {402, QStringLiteral("保留有效ChargeTo头响应")},
        {403, QStringLiteral("请求不允许")},
        {404, QStringLiteral("没有发现文件?查询或URl")},
        {405, QStringLiteral("用户在Request -Line字段定义的方法不允许")},
        {406, QStringLiteral("根据用户发送的Accept拖，请求资源不可访问")},
        {407, QStringLiteral("类似401，用户必须首先在代理服务器上得到授权")},
        {408, QStringLiteral("客户端没有在用户指定的饿时间内完成请求")},
        {409, QStringLiteral("对当前资源状态，请求不能完成")},
        {410, QStringLiteral("服务器上不再有此资源且无进一步的参考地址")},
        {411, QStringLiteral("服务器拒绝用户定义的Content -Length属性请求")},
        {412, QStringLiteral("一个或多个请求头字段在当前请求中错误")},
        {413, QStringLiteral("请求的资源大于服务器允许的大小")},
        {414, QStringLiteral("请求的资源URL长于服务器允许的长度")},
        {415, QStringLiteral("请求资源不支持请求项目格式")},
        {416, QStringLiteral("请求中包含Range请求头字段，在当前请求资源范围内没有range指示值，请求也不包含If-"
                             "Range请求头字段")},
        {417,
         QStringLiteral("服务器不满足请求Expect头字段指定的期望值，如果是代理服务器，可能是下一级服务器不能"
                        "满足请求")},
        {500, QStringLiteral("服务器产生内部错误")},
        {501, QStringLiteral("服务器不支持请求的函数")},
        {502, QStringLiteral("服务器暂时不可用，有时是为了防止发生系统过载")},
        {503, QStringLiteral("服务器过载或暂停维修")},
        {504, QStringLiteral("关口过载，服务器使用另一个关口或服务来响应用户，等待时间设定值较长")},
        {505, QStringLiteral("服务器不支持或拒绝支请求头中指定的HTTP版本")},
    };
    return table;
}

}  // namespace

AsyncHttpRequest::AsyncHttpRequest(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), m_manager(manager), m_reader(new QTimer(this)) {
    // The timer is only prepared here; it first runs in Send_.
    m_reader->setObjectName(QStringLiteral("tmrReader"));
    m_reader->setInterval(kReaderIntervalMs);
    connect(m_reader, &QTimer::timeout, this, &AsyncHttpRequest::OnReaderTick);
}

AsyncHttpRequest::~AsyncHttpRequest() {
    m_reader->stop();
    DropReply();
}

QString AsyncHttpRequest::StatusTableText(int status) {
    return StatusTable().value(status);
}

bool AsyncHttpRequest::Open_(const QString& method, const QString& address, const QString& targetFile) {
    // Ends a request still running before its fields are cleared, so that its late data cannot mix
    // with the new one. Headers are cleared too, hence SetRequestHeader has to come after this
    // call.
    Abort_();
    m_downOk = false;
    m_status = 0;
    m_statusText.clear();
    m_responseHeaders.clear();
    m_body.clear();
    m_requestHeaders.clear();
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // The state is still 0 at this point, so after a refused address SetRequestHeader and Send_ do
    // nothing.
    if (!fetchpolicy::IsFetchable(url)) return false;
    m_url = url;
    m_method = method.trimmed().toUpper().toLatin1();
    m_targetFile = targetFile;
    m_readyState = 1;
    m_timerArmed = true;
    return true;
}

void AsyncHttpRequest::SetRequestHeader(const QString& name, const QString& value) {
    if (m_readyState != 1 || m_reply) return;
    m_requestHeaders.append({name.toLatin1(), value.toUtf8()});
}

void AsyncHttpRequest::Send_(const QByteArray& body) {
    // The state stays 1 until the answer's headers arrive, so it is m_reply that keeps a second
    // Send_ from starting while the first one waits.
    if (m_readyState != 1 || m_reply) return;
    // The program's identity goes first; the caller's own headers may replace it.
    QNetworkRequest request(m_url);
    for (const auto& [name, value] : m_requestHeaders) request.setRawHeader(name, value);
    // Limits the time without any data moving, not the whole duration, so a long download may go
    // on as long as bytes keep coming.
    request.setTransferTimeout(kStallLimitMs);
    fetch::Sending sending;
    sending.method = m_method;
    sending.body = body;
    m_reply = fetch::Send(m_manager, request, sending);
    if (!m_reply) {
        // Nothing to send it with: the request ends at once without an answer.
        m_readyState = 4;
    } else {
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &AsyncHttpRequest::OnMetaData);
        connect(m_reply, &QNetworkReply::readyRead, this, &AsyncHttpRequest::OnReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &AsyncHttpRequest::OnReplyFinished);
    }
    // Started even when no reply could be made: the failure is then reported from a later tick,
    // not from inside Send_, as with any other ending.
    if (m_timerArmed) m_reader->start();
}

// No tick follows, so an aborted request emits neither final signal. Status, headers and body
// received so far stay readable until the next Open_.
void AsyncHttpRequest::Abort_() {
    m_reader->stop();
    DropReply();
    m_readyState = 0;
}

void AsyncHttpRequest::OnMetaData() {
    if (!m_reply) return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    m_status = status.toInt();
    m_statusText = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    m_responseHeaders = m_reply->rawHeaderPairs();
    // OnReplyFinished calls this again after body data has come; qMax keeps the state from falling
    // back from 3 to 2.
    m_readyState = qMax(m_readyState, 2);
}

void AsyncHttpRequest::OnReadyRead() {
    if (!m_reply) return;
    m_body += m_reply->readAll();
    m_readyState = 3;
}

void AsyncHttpRequest::OnReplyFinished() {
    if (!m_reply) return;
    OnMetaData();
    // Takes what arrived since the last readyRead; it must happen before DropReply gives up the
    // reply.
    m_body += m_reply->readAll();
    if (!EndedWithServerAnswer(m_reply)) {
        // The headers may already have set 200 before the transfer broke off. With 0 instead,
        // OnReaderTick does not write the partial body over the target file and reports an error
        // with an empty text.
        m_status = 0;
        m_statusText.clear();
    }
    DropReply();
    m_readyState = 4;
}

void AsyncHttpRequest::DropReply() {
    DiscardReply(m_reply, this);
}

void AsyncHttpRequest::OnReaderTick() {
    // A listener may delete this object or call Abort_ or Open_ during the signal. The check after
    // it therefore tests alive first, before touching a member, and then whether the request is
    // still ended and the timer running.
    const QPointer<AsyncHttpRequest> alive(this);
    Q_EMIT OnReadyStateChange();
    if (!alive || m_readyState != 4 || !m_reader->isActive()) return;
    // Stopped before the final signals, so the result is reported once and a listener can open and
    // send the next request from within its slot.
    m_reader->stop();
    // Set for each ended request reported here, a 404 as much as a 200.
    m_downOk = true;
    if (m_status == 200) {
        // The write comes before the signal, so that listeners are told only after it has been
        // tried.
        WriteTargetFile();
        Q_EMIT OnDateArrived();
    } else if (m_status >= 0 && m_status <= 600) {
        Q_EMIT OnDateErr(StatusTableText(m_status));
    }
}

void AsyncHttpRequest::WriteTargetFile() {
    // An empty answer writes nothing, so a file already at the target is kept.
    if (m_targetFile.isEmpty() || m_body.isEmpty()) return;
    // Written beside the target and put in its place in one step, so a failed
    // write leaves the earlier file as it was.
    safefile::WriteWhole(m_targetFile, m_body);
}

QString AsyncHttpRequest::GetResponseHeader(const QString& name) const {
    // Header names are compared without letter case, as HTTP asks; the first match counts, and
    // none gives an empty string.
    const QByteArray wanted = name.toLatin1().toLower();
    for (const auto& [headerName, value] : m_responseHeaders)
        if (headerName.toLower() == wanted) return QString::fromLatin1(value);
    return QString();
}

QString AsyncHttpRequest::GetAllResponseHeaders() const {
    QString all;
    for (const auto& [name, value] : m_responseHeaders)
        all += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) +
               QStringLiteral("\r\n");
    return all;
}

QString AsyncHttpRequest::ResponseText() const {
    const QString contentType = GetResponseHeader(QStringLiteral("Content-Type"));
    const int at = int(contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive));
    if (at >= 0) {
        // The 8 is the length of "charset=". From 'text/html; charset="utf-8"; x=1' this takes the
        // part up to the next ";" and then drops the quotes, leaving utf-8.
        QString charset = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        charset.remove(QLatin1Char('"'));
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(m_body);
    }
    // Reached without a charset or with one Qt does not know: a byte order mark at the start of
    // the body decides, else UTF-8.
    const std::optional<QStringConverter::Encoding> byBom = QStringConverter::encodingForData(m_body);
    QStringDecoder decoder(byBom.value_or(QStringConverter::Utf8));
    return decoder.decode(m_body);
}
