#include "platform/wholefile.h"

#include <QSaveFile>

bool WriteFileWhole(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    // Writing straight into the target would leave it half-written on failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The explicit flush matters: commit() does not look at errors of the
    // buffered last bytes, and would put a cut-short file in place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();  // a failed commit removes the temporary file
}
