#pragma once
// The program's network access. Every request the program makes itself (page
// fetches, transfers, the update check) must go through a manager from here,
// so that it carries the cookies of the browser profile: a user who signs in
// to the publisher in the search window's browser can then analyse and
// download what needs that session.
//
// - ProgramNetwork(): the shared manager for requests without a proxy.
// - NewProgramNetworkManager(parent): a manager of the caller's own, for
//   requests that need a proxy (a proxy is set per manager, not per request).
//   It shares the one cookie jar; the caller owns and deletes it.
// Both live on the user-interface thread.
class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QString;
class PersistentCookieJar;

// Whether a finished reply carries the server's answer, whatever its status
// (200, 404, 500, ...), rather than ending without one (no connection, reset,
// cut short, stalled, aborted, a refused redirect).
bool EndedWithServerAnswer(const QNetworkReply* reply);

// The one cookie jar of the program, filled from the browser profile (see
// browser/gui/cookiebridge.h) and kept in ProgramCookieFile() across restarts.
// Created and loaded from its file on first use.
PersistentCookieJar* ProgramCookieJar();

// The jar's file in the per-user data folder, readable by the user only.
QString ProgramCookieFile();

QNetworkAccessManager* ProgramNetwork();
QNetworkAccessManager* NewProgramNetworkManager(QObject* parent);

// Gives an existing manager the program's cookie jar (it does not take it over).
void UseProgramCookies(QNetworkAccessManager* manager);

// Writes the cookie jar to its file now (also done shortly after every change
// and when the application quits).
void SaveProgramCookies();

// Lets go of a reply that is still in use: disconnects it from receiver first
// (abort() reports finished and errors synchronously, inside the call), aborts
// it when it is still running, deletes it later and clears the pointer.
void DiscardReply(QNetworkReply*& reply, QObject* receiver);
