#include "platform/userhomes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {
QString CleanFolder(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}
}  // namespace

UserHome CurrentUserHome() {
    UserHome user{QString(), CleanFolder(QDir::homePath())};
#ifdef Q_OS_UNIX
    if (const passwd* entry = ::getpwuid(::geteuid())) user.userName = QString::fromLocal8Bit(entry->pw_name);
#else
    user.userName = qEnvironmentVariable("USERNAME");
#endif
    if (user.userName.isEmpty()) user.userName = QFileInfo(user.home).fileName();
    return user;
}

QList<UserHome> SystemUserHomes() {
    QList<UserHome> homes{CurrentUserHome()};
    QSet<QString> seen{homes.first().home};
#ifdef Q_OS_UNIX
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        const QString home = CleanFolder(QFile::decodeName(entry->pw_dir));
        if (home.isEmpty() || home == QLatin1String("/") || seen.contains(home) || !QFileInfo(home).isDir())
            continue;
        seen.insert(home);
        homes.append({QString::fromLocal8Bit(entry->pw_name), home});
    }
    ::endpwent();
#endif
    return homes;
}
