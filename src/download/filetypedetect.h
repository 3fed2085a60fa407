#pragma once
// What a finished download really holds, told by its leading bytes (and for a
// few types its end block or its whole text), and the corrections made on disk
// when the item's extension says something else.
#include <QByteArrayView>
#include <QString>

// Detection reads at most this many bytes from the start of a file; the
// detection buffer is those bytes followed by one zero byte.
inline constexpr int kDetectionHeadBytes = 10240;
// The end block of the MP3 tag test.
inline constexpr int kEndTagBlockBytes = 128;
// The web-page test looks only at files smaller than this.
inline constexpr qint64 kWebPageSizeLimit = 200 * 1024;
// The marker-text test looks only at files smaller than this.
inline constexpr qint64 kMarkerTextSizeLimit = 3 * 1024;

// The lowercase type of the file at the path ("pdf", "caj", "htm"...), or ""
// when it cannot tell, the file is missing or cannot be read.
QString TypeOfFile(const QString& path);

// The same detection over a whole file content held in memory.
QString DetectTypeOfContent(QByteArrayView content);

// The detection itself. detectionBuffer is the file's first bytes (at most
// kDetectionHeadBytes) followed by one zero byte; fileSize is the whole file's
// size; endBlock is the file's last kEndTagBlockBytes bytes when the file is
// longer than that, else empty. Nothing outside these two views is read.
QString DetectFileType(QByteArrayView detectionBuffer, qint64 fileSize, QByteArrayView endBlock);

// The columns of a download item that the corrections read and write: save
// folder, name, type (extension without dot), the flag column "B" and the
// item's first address.
struct ItemFileFields {
    QString folder;
    QString name;
    QString type;
    QString flag;
    QString firstAddress;
};

// The item's file: ItemFilePath of its folder, name and type.
QString ItemFileFieldsPath(const ItemFileFields& item);

// Renames the item's file to the extension of its detected type (numbered
// "[0001]"... when that name is taken) and sets the item's type and name to
// match. Returns true only when the rename took effect; otherwise the item is
// left as it was.
bool CorrectFileType(ItemFileFields& item);

// For an item flagged "Y" whose type is "htm" or "html": puts
// <Base href='first address'> before the page's first </head>. Every other
// byte of the page stays as it was. Returns true if the tag was written.
bool InsertBaseHref(const ItemFileFields& item);
