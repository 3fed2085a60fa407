#pragma once
// The one identity the program shows to web sites in the requests it makes
// itself (page fetches, transfers, the update check): the User-Agent and the
// Accept-Language of its embedded browser. A session or a bot-check clearance
// that the user earns in the search window is often bound to the browser that
// earned it; requests that present the same identity are let in as well.
//
// The browser profile sets the identity once it exists (see
// browser/gui/browserprofile.cpp). Until then requests carry the fallback
// below. The fetch entry (platform/fetch.h) applies it to every request the
// program makes itself, with ApplyProgramIdentity().
#include <QByteArray>
#include <QString>
#include <QStringList>

class QNetworkRequest;

struct ProgramIdentity {
    QByteArray userAgent;       // never empty
    QByteArray acceptLanguage;  // empty: the request goes without one of its own
};

// The User-Agent of requests made before the browser exists.
inline constexpr const char* kFallbackUserAgent = "Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.1)";

// The identity in force now.
const ProgramIdentity& CurrentProgramIdentity();

// Replaces the identity; an empty User-Agent keeps the current one. Returns
// the identity that was in force before (tests put it back).
ProgramIdentity SetProgramIdentity(const ProgramIdentity& identity);

// Sets both headers on the request (Accept-Language only when there is one).
void ApplyProgramIdentity(QNetworkRequest& request);

// An Accept-Language value in the form browsers send, from the user's
// preferred languages in order ("zh-CN", "en-US" gives
// "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"); the C locale and an empty list give
// "en-US,en;q=0.9".
QByteArray AcceptLanguageFromLocales(const QStringList& languages);
