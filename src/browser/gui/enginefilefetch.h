#pragma once
// The browser engine fetching one address as a file, on the program's shared
// profile: a page that is never shown opens the address as the browser would
// (a navigation, with the browser's cookies and identity), and a file the
// engine is given to save goes into a private staging folder of the program's
// own. A page the engine shows instead is no file. A bot check's page that
// passes by its own script reloads into the file: the fetch waits for that
// within its time limit.
//
// One object per fetch. Exactly one of saved and failed is emitted, never from
// inside Start(); progress comes before while bytes arrive. Stop() ends the
// fetch at once and emits nothing. The staged file lives as long as the
// object (or until Stop()).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <memory>

class QWebEnginePage;

class EngineFileFetch : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        NotFetchable,  // the address is no web address, or nothing could be staged
        PageShown,     // the engine showed a page: no file came
        EngineError,   // the engine's download broke off (its reason in detail)
        TimedOut,      // no new byte (or no file at all) within the time limit
    };

    EngineFileFetch(const QString& address, int stallLimitMs, QObject* parent = nullptr);
    ~EngineFileFetch() override;

    void Start();
    void Stop();
    // Started, and no file has been offered by the engine yet.
    bool IsWaitingForFile() const { return m_running && !m_download; }

Q_SIGNALS:
    // Bytes received of the file so far, and its total (-1: not known).
    void progress(qint64 received, qint64 total);
    // The whole file is at stagedPath, length bytes long.
    void saved(const QString& stagedPath, qint64 length);
    void failed(EngineFileFetch::Failure failure, const QString& detail);

private:
    void OnDownloadRequested(QWebEngineDownloadRequest* download);
    void OnLoadFinished(bool ok);
    void OnProgress();
    void OnDownloadFinished();
    void Fail(Failure failure, const QString& detail = QString());
    void StopEngine();

    const QString m_address;
    const int m_stallLimitMs;
    std::unique_ptr<QTemporaryDir> m_staging;
    QWebEnginePage* m_page = nullptr;
    QPointer<QWebEngineDownloadRequest> m_download;
    QTimer m_stall;
    QTimer m_noFile;  // a load ended without a page: the download must follow
    bool m_running = false;
};
