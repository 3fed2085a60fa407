#pragma once
#include <QString>

// Who the program is: its title (every caption and the settings store) and version.
namespace appinfo {

inline const char* const kTitle = "Quillmere";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 9;
inline constexpr int kVersionRevision = 1224;

// The program's executable file name without extension, as installed.
inline const char* const kExecutableName = "quillmere";

inline QString Title() {
    return QString::fromLatin1(kTitle);
}
// "1.9.1224"
inline QString VersionText() {
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}
// A window caption: the design caption, "-", the application title.
inline QString Caption(const QString& designCaption) {
    return designCaption + QLatin1Char('-') + Title();
}

// The publisher's home page opened by the search window; --home-page changes it
// (tests and the offline demo point it at the local test site).
QString HomePageUrl();
void SetHomePageUrl(const QString& url);

// Addresses of the maker's pages behind the Help menus and the status bar.
QString MakerSiteUrl();

}  // namespace appinfo
