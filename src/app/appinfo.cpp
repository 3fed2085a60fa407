/*
 * Keeps the home page address in one function-local static, so a change through the setter shows
 * in every later read.
 */
#include "app/appinfo.h"

namespace appinfo {
namespace {
QString& HomePageSlot() {
    static QString url = QStringLiteral("https://onlinelibrary.wiley.com/");
    return url;
}
}  // namespace

QString HomePageUrl() {
    return HomePageSlot();
}
void SetHomePageUrl(const QString& url) {
    HomePageSlot() = url;
}

QString MakerSiteUrl() {
    return QStringLiteral("https://quillmere.invalid/");
}

}  // namespace appinfo
