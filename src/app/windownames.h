#pragma once
// The names of the program's windows, by which they are found and loaded
// (letter case is ignored when they are looked up).
#include <QLatin1String>

namespace windownames {

inline constexpr QLatin1String kCover("fCover");
inline constexpr QLatin1String kSearch("fWebSearch");
inline constexpr QLatin1String kDownload("fFileDownload");
inline constexpr QLatin1String kOptions("fOption");
inline constexpr QLatin1String kSaveFolder("fSeleFileSavePath");

}  // namespace windownames
