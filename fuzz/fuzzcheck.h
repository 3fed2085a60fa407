#pragma once
// What the fuzz targets share: a broken promise prints what was promised and
// aborts, so that libFuzzer keeps the input that broke it.
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

[[noreturn]] inline void Fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "broken promise: %s [%s]\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void Require(bool condition, const char* what, const QString& detail = QString()) {
    if (!condition) Fail(what, detail);
}

}  // namespace fuzzcheck
