#pragma once
// The home folders of the system's users, for tools that look at every user's
// copy of the program's files.
#include <QList>
#include <QString>

struct UserHome {
    QString userName;
    QString home;  // without trailing separator
};

// The current user: name and home.
UserHome CurrentUserHome();

// Every user of the system's user database whose home folder exists, each
// folder once, the current user first.
QList<UserHome> SystemUserHomes();
