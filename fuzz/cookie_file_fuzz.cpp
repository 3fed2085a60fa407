// libFuzzer target: the reader of the cookie file, on any bytes a damaged or
// tampered file could hold. It checks: no cookie read has an empty name or
// domain or an empty path; each one can go into a Cookie header as it is
// (its name and value read back unchanged, nothing else with them); a cookie
// that carries an expiry date keeps one (it never turns into a session
// cookie that would outlive it); what the program writes back reads back the
// same; and now and then the same bytes go through a real jar and file: the
// jar loads only unexpired cookies and saves a file for the owner alone.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <cstdint>

#include "fuzzcheck.h"
#include "platform/persistentcookiejar.h"

using fuzzcheck::Require;

namespace {

QTemporaryDir* g_folder = nullptr;

bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
    return a.name() == b.name() && a.value() == b.value() && a.domain() == b.domain() &&
           a.path() == b.path() && a.isSessionCookie() == b.isSessionCookie() &&
           (a.isSessionCookie() || a.expirationDate() == b.expirationDate()) &&
           a.isSecure() == b.isSecure() && a.isHttpOnly() == b.isHttpOnly() &&
           a.sameSitePolicy() == b.sameSitePolicy();
}

bool SameCookies(const QList<QNetworkCookie>& a, const QList<QNetworkCookie>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameCookie(a.at(i), b.at(i))) return false;
    return true;
}

void CheckCookie(const QNetworkCookie& cookie, bool hasExpiry) {
    Require(!cookie.name().isEmpty(), "a cookie has a name");
    Require(!cookie.domain().isEmpty(), "a cookie has a domain");
    Require(!cookie.path().isEmpty(), "a cookie has a path");
    if (hasExpiry) Require(!cookie.isSessionCookie(), "a cookie with an expiry keeps it");
    // As the network stack sends it: "name=value" in the Cookie header.
    const QList<QNetworkCookie> sent =
        QNetworkCookie::parseCookies(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    Require(
        sent.size() == 1 && sent.first().name() == cookie.name() && sent.first().value() == cookie.value(),
        "a cookie goes into a Cookie header as it is",
        QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly).toPercentEncoding()));
}

// Each entry with an expiry, read on its own: whatever cookie it gives keeps
// an expiry date.
void CheckExpiries(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonArray entries = document.object().value(QStringLiteral("cookies")).toArray();
    int checked = 0;
    for (const QJsonValue& entry : entries) {
        if (entry.toObject().value(QStringLiteral("expires")).toString().isEmpty() || ++checked > 16)
            continue;
        QJsonObject single;
        single.insert(QStringLiteral("version"), document.object().value(QStringLiteral("version")));
        single.insert(QStringLiteral("cookies"), QJsonArray{entry});
        for (const QNetworkCookie& cookie : CookiesFromFileBytes(QJsonDocument(single).toJson()))
            CheckCookie(cookie, true);
    }
}

void CheckThroughJar(const QByteArray& bytes) {
    const QString path = g_folder->path() + QStringLiteral("/cookies.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        file.write(bytes);
    }
    const QDateTime before = QDateTime::currentDateTimeUtc();
    PersistentCookieJar jar(path);
    jar.SetSaveDelay(-1);
    Require(jar.Load(), "the jar reads a file that is there");
    for (const QNetworkCookie& cookie : jar.Cookies()) CheckCookie(cookie, false);
    Require(jar.Save(), "the jar saves");
    Require(QFile::permissions(path) == (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser),
            "the file is the owner's alone");
    QFile saved(path);
    Require(saved.open(QIODevice::ReadOnly), "the saved file opens");
    for (const QNetworkCookie& cookie : CookiesFromFileBytes(saved.readAll()))
        Require(cookie.isSessionCookie() || cookie.expirationDate() >= before,
                "only unexpired cookies are kept");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = new QTemporaryDir();
    if (!g_folder->isValid()) fuzzcheck::Fail("temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QNetworkCookie> cookies = CookiesFromFileBytes(bytes);
    for (const QNetworkCookie& cookie : cookies) CheckCookie(cookie, false);
    CheckExpiries(bytes);

    const QByteArray written = CookiesToFileBytes(cookies);
    const QList<QNetworkCookie> again = CookiesFromFileBytes(written);
    Require(SameCookies(cookies, again), "what is written reads back the same");
    Require(CookiesToFileBytes(again) == written, "writing is stable");

    if (size > 0 && (data[0] & 7) == 0) CheckThroughJar(bytes);
    return 0;
}
