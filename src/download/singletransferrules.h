#pragma once
// The rules of method 1 over plain data: the texts of status panel 3 for the
// states of its connection, the Referer it sends for an item, and its test of
// a status line.
#include <QString>

// The connection state text of status panel 3 for a state of the connection
// (0 to 12); 11 and unknown states carry the response code and text.
QString ConnectionStateText(int state, int responseCode = 0, const QString& responseText = QString());

// The Referer sent for an item: its tag, or else the address up to the first
// "/" after "://" (the whole address when there is none).
QString RefererFor(const QString& tag, const QString& address);

// The status-line test of the transfer: the first header line holds both "200"
// and "OK", letter case ignored.
bool IsStatus200Ok(const QString& statusLine);
