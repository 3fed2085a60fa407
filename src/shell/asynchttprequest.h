#pragma once
// AsyncHttpRequest: the invisible request control a window places to make one
// HTTP request without waiting for it (the cover's uXMLHTTP2 carries the update
// check). Open_ names the method and address, Send_ starts the request through
// the manager given at construction (normally ProgramNetwork()); the reader
// timer tmrReader (10 ms) then polls it and, once it has ended, raises exactly
// one of the end signals:
//
//   OnDateArrived()        status 200 (after the body has been written to the
//                          target file, when Open_ named one and the body is not empty)
//   OnDateErr(statusText)  any other status from 0 to 600, with the status text
//                          table's entry for it ("" when the table has none);
//                          a request that got no answer at all ends with status 0
//   (none)                 a status above 600
//
// OnReadyStateChange() is raised on every tick of the reader, before the ready
// state is looked at. Abort_ stops the reader and the request without a signal.
// Only addresses and redirections the program's fetch policy allows are
// followed (platform/fetchpolicy.h); a refused redirection ends with status 0.
// A request that receives nothing for kStallLimitMs ends with status 0.
// The control belongs to its parent; everything runs on the user-interface thread.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;

class AsyncHttpRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int kReaderIntervalMs = 10;
    static constexpr int kStallLimitMs = 60000;

    explicit AsyncHttpRequest(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~AsyncHttpRequest() override;

    // Prepares a request; false (and nothing prepared) when the address is not
    // an http or https address. An earlier request still running is dropped.
    bool Open_(const QString& method, const QString& address, const QString& targetFile = QString());
    void SetRequestHeader(const QString& name, const QString& value);
    // Sends the prepared request; the reader starts when Open_ armed it.
    void Send_(const QByteArray& body = QByteArray());
    void Abort_();

    bool DownOK() const { return m_downOk; }
    // 0 nothing opened, 1 opened, 2 headers received, 3 receiving the body, 4 ended.
    int ReadyState() const { return m_readyState; }
    int Status() const { return m_status; }
    QString StatusText() const { return m_statusText; }
    QString GetResponseHeader(const QString& name) const;
    QString GetAllResponseHeaders() const;
    // The body decoded by the charset of its Content-Type, else by its byte
    // order mark, else as UTF-8.
    QString ResponseText() const;

    // The status text table's entry for a status ("" outside it).
    static QString StatusTableText(int status);

Q_SIGNALS:
    void OnDateArrived();
    void OnReadyStateChange();
    void OnDateErr(const QString& statusText);

private:
    void OnReaderTick();
    void OnMetaData();
    void OnReadyRead();
    void OnReplyFinished();
    void DropReply();
    void WriteTargetFile();

    QPointer<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_reader;  // tmrReader
    bool m_timerArmed = false;
    bool m_downOk = false;
    int m_readyState = 0;

    QByteArray m_method;
    QUrl m_url;
    QVector<QPair<QByteArray, QByteArray>> m_requestHeaders;
    QString m_targetFile;

    int m_status = 0;
    QString m_statusText;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    QByteArray m_body;
};
