#pragma once
// Files in their true formats, made in the test: what a download of that kind
// really brings. Each returns the whole file content.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace samples {

QByteArray Pdf();
QByteArray Png();
QByteArray JpegJfif();
// A JPEG whose first segment is an Exif block with the given byte order ("MM" or "II").
QByteArray JpegExif(const char* byteOrder);
// A 89a GIF of the given width (its low byte is the seventh byte of the file), or an 87a GIF.
QByteArray Gif(const char* version, int width);

struct ZipEntry {
    QString name;
    QByteArray data;
};
// A deflated ZIP archive; generalFlags is the general-purpose bit field of its
// entries (0 for plain archivers, 6 as Office writes it).
QByteArray Zip(const std::vector<ZipEntry>& entries, quint16 generalFlags);
QByteArray Docx();
QByteArray Xlsx();
QByteArray PlainZip();

// A compound document (version 3, 512-byte sectors) holding the streams in
// order, the first one starting at the first sector after the header; the
// root entry carries the class id of the application (16 bytes, or none).
QByteArray CompoundFile(const std::vector<std::pair<QString, QByteArray>>& streams,
                        const QByteArray& rootClassId = QByteArray());
QByteArray LegacyDoc();
QByteArray LegacyXls();
QByteArray LegacyPpt();

QByteArray Rtf();
// An MP3 stream after an ID3v2 tag of the given major version, optionally
// followed by an ID3v1 "TAG" block.
QByteArray Mp3(int id3Version, bool endTag);
// An HTML page of exactly `size` bytes.
QByteArray HtmlPage(int size);
// The ten-marker text of the given size, optionally also carrying web-page tags.
QByteArray MarkerText(int size, bool withPageTags);

// Writes the bytes to folder/name and returns the path.
QString WriteFile(const QString& folder, const QString& name, const QByteArray& content);
QByteArray ReadFile(const QString& path);

}  // namespace samples
