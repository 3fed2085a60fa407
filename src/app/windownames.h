#pragma once
// The names of the program's windows, by which they are found and loaded
// (letter case is ignored when they are looked up), and of the dialogs and
// tools one window opens from another's room through the window hub.
#include <QLatin1String>

namespace windownames {

inline constexpr QLatin1String kCover("fCover");
inline constexpr QLatin1String kSearch("fWebSearch");
inline constexpr QLatin1String kDownload("fFileDownload");
inline constexpr QLatin1String kOptions("fOption");
inline constexpr QLatin1String kSaveFolder("fSeleFileSavePath");
inline constexpr QLatin1String kAbout("frmAbout");
inline constexpr QLatin1String kCache("fIEcache");
// Not a window: clearing the browser's cache from a menu.
inline constexpr QLatin1String kClearCache("ClearBrowserCache");

}  // namespace windownames
