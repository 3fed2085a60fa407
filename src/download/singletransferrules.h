#pragma once
// The rules of method 1 over plain data: the texts of status panel 3 for the
// states of its connection, the Referer it sends for an item, and its test of
// a status line.
#include <QString>

// The states of the single connection as status panel 3 names them, by
// their numbers.
enum class ConnectionState {
    Idle = 0,
    Resolving = 1,
    Resolved = 2,
    Connecting = 3,
    Connected = 4,
    Requesting = 5,
    RequestSent = 6,
    Receiving = 7,
    ResponseReceived = 8,
    Closing = 9,
    Closed = 10,
    Error = 11,
    Completed = 12,
};

// The text of status panel 3 for a state of the connection; Error carries the
// response code and text.
QString ConnectionStateText(ConnectionState state, int responseCode = 0, const QString& responseText = QString());

// The Referer sent for an item: its tag, or else the address up to the first
// "/" after "://" (the whole address when there is none).
QString RefererFor(const QString& tag, const QString& address);

// The status-line test of the transfer: the first header line holds both "200"
// and "OK", letter case ignored.
bool IsStatus200Ok(const QString& statusLine);
