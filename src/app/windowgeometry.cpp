/*
 * Saves a window's rectangle with the screen size it was made on, and gives it back only while
 * that size is unchanged. WriteWindowGeometry and DecideRestoredGeometry must agree on the five
 * key names and on twips as the unit. Both get the screen text from the caller, in the form
 * ScreenSizeText makes.
 */
#include "app/windowgeometry.h"

#include <algorithm>
#include <cmath>

#include "app/appsettings.h"
#include "app/settingsstore.h"

QString ScreenSizeText(const QSize& screenPixels) {
    return QStringLiteral("%1*%2").arg(screenPixels.width()).arg(screenPixels.height());
}

namespace {

// A value that does not parse counts as 0 before clamping.
int StoredTwips(const SettingsStore& store, const QString& section, const char* key, int fallback) {
    double value = 0;
    const QString text = store.Read(section, QString::fromUtf8(key), QString::number(fallback));
    if (!ParseNumber(text, &value)) return 0;
    // Bounded first because converting a double beyond the range of int is undefined.
    value = std::clamp(value, -1.0e9, 1.0e9);
    return int(std::trunc(value));
}

}  // namespace

GeometryDecision DecideRestoredGeometry(const SettingsStore& store, const QString& section,
                                        const QString& currentScreenText) {
    GeometryDecision decision;
    // "000" has no "*", so a window never saved before matches no screen text and keeps the
    // default, maximised.
    if (store.Read(section, QStringLiteral("分辨率"), QStringLiteral("000")) != currentScreenText)
        return decision;
    decision.maximise = false;
    const int top = std::max(0, StoredTwips(store, section, "上", 100));
    const int left = std::max(0, StoredTwips(store, section, "左", 100));
    // The fallback serves only a missing key. An unreadable width counts as 0 and so becomes 4000,
    // not 15000.
    const int width = std::max(4000, StoredTwips(store, section, "宽", 15000));
    const int height = std::max(3000, StoredTwips(store, section, "高", 10000));
    decision.twips = QRect(left, top, width, height);
    return decision;
}

void WriteWindowGeometry(SettingsStore& store, const QString& section, bool maximised,
                         const QString& currentScreenText, const QRect& twips) {
    if (maximised) {
        // No real screen matches "0*0", so the next restore maximises. The rectangle saved earlier
        // stays in the store unused.
        store.Write(section, QStringLiteral("分辨率"), QStringLiteral("0*0"));
        return;
    }
    store.Write(section, QStringLiteral("分辨率"), currentScreenText);
    store.Write(section, QStringLiteral("上"), QString::number(twips.top()));
    store.Write(section, QStringLiteral("左"), QString::number(twips.left()));
    store.Write(section, QStringLiteral("宽"), QString::number(twips.width()));
    store.Write(section, QStringLiteral("高"), QString::number(twips.height()));
}
