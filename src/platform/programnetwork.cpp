#include "platform/programnetwork.h"

#include <QNetworkReply>

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>

#include "platform/persistentcookiejar.h"

namespace {

QPointer<PersistentCookieJar>& JarSlot() {
    static QPointer<PersistentCookieJar> jar;
    return jar;
}

QPointer<QNetworkAccessManager>& ManagerSlot() {
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

}  // namespace

bool EndedWithServerAnswer(const QNetworkReply* reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const QNetworkReply::NetworkError error = reply->error();
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

QString ProgramCookieFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/cookies.json");
}

PersistentCookieJar* ProgramCookieJar() {
    QPointer<PersistentCookieJar>& jar = JarSlot();
    if (!jar) {
        // Owned by the application object, so that it outlives every manager
        // that uses it and is written out before the program ends.
        // Without a home folder there is nowhere to keep them: the data folder
        // is not recreated under a home that has gone.
        jar = new PersistentCookieJar(
            [] { return QDir(QDir::homePath()).exists() ? ProgramCookieFile() : QString(); },
            QCoreApplication::instance());
        jar->Load();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, jar, [j = jar.data()] { j->Save(); });
        }
    }
    return jar;
}

void UseProgramCookies(QNetworkAccessManager* manager) {
    if (!manager) return;
    PersistentCookieJar* jar = ProgramCookieJar();
    QObject* owner = jar->parent();
    manager->setCookieJar(jar);
    // setCookieJar makes the manager the jar's parent; the jar is shared, so it
    // goes back to its owner and outlives this manager.
    jar->setParent(owner);
}

QNetworkAccessManager* ProgramNetwork() {
    QPointer<QNetworkAccessManager>& manager = ManagerSlot();
    if (!manager) manager = NewProgramNetworkManager(QCoreApplication::instance());
    return manager;
}

QNetworkAccessManager* NewProgramNetworkManager(QObject* parent) {
    auto* manager = new QNetworkAccessManager(parent);
    UseProgramCookies(manager);
    return manager;
}

void SaveProgramCookies() {
    ProgramCookieJar()->Save();
}

void DiscardReply(QNetworkReply*& reply, QObject* receiver) {
    if (!reply) return;
    QNetworkReply* discarded = reply;
    reply = nullptr;
    QObject::disconnect(discarded, nullptr, receiver, nullptr);
    if (discarded->isRunning()) discarded->abort();
    discarded->deleteLater();
}
