/*
 * Builds small sample files of many formats as byte arrays, so that tests have known content
 * without stored fixtures. PDF and images come from Qt's own writers; the other formats are put
 * together byte by byte with helpers for integers, checksums and padding. The two container
 * builders, Zip and CompoundFile, carry the Office samples, which supply just parts or streams. No
 * call depends on an earlier one, and the one shared piece of state is a constant checksum table.
 * Requests that cannot be met throw std::runtime_error, while a file that cannot be read gives an
 * empty array.
 */
#include "download/sampleformats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace samples {
namespace {

// Low byte first: 0x1234 is appended as 34 12. The Put helpers extend the array, the Set helpers
// further down overwrite bytes in place.
void PutLe16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void PutLe32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void PutBe32(QByteArray& out, quint32 v) {
    for (int i = 3; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xFF));
}
// The array must already reach to at + 4; the callers fill headers and entries of fixed size with
// zeros first.
void SetLe32(QByteArray& out, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}
void SetLe16(QByteArray& out, int at, quint16 v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}

QByteArray ImageBytes(const char* format) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The temporary painter is destroyed at the end of this statement, so painting is over before
    // the image is saved.
    QPainter(&image).fillRect(4, 4, 8, 8, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving fails when Qt has no writer for the format, for instance without its JPEG plugin.
    // Throwing here keeps an empty sample from reaching a test.
    if (!image.save(&buffer, format)) throw std::runtime_error("image writer missing");
    return bytes;
}

// The usual CRC-32 in its reflected form, as ZIP needs it. The table is built once, on the first
// call; empty data gives 0, because the start value and the final inversion cancel out.
quint32 Crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            // Eight steps, one for each bit of n, lowest bit first; a bit of 1 that is shifted out
            // folds in the polynomial.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : data) crc = table[(crc ^ uchar(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Raw deflate data: zlib's stream without its two-byte header and its checksum.
QByteArray Deflate(const QByteArray& data) {
    // ZIP stores bare deflate data, so three wrappers go: Qt's four length bytes, two header bytes
    // and four checksum bytes. A result of 100 bytes from qCompress leaves 90.
    const QByteArray zlib = qCompress(data, 9).mid(4);  // Qt puts the length in front
    return zlib.mid(2, zlib.size() - 2 - 4);
}

// ID3 sizes use seven bits per byte with the top bit clear, so that they cannot look like an MPEG
// sync mark. 257 becomes 00 00 02 01; bits above the 28th are lost.
QByteArray Syncsafe(quint32 v) {
    QByteArray out;
    for (int i = 3; i >= 0; --i) out.append(char((v >> (7 * i)) & 0x7F));
    return out;
}

// A text of exactly the given size comes back unchanged. A longer one throws and is not cut, since
// a cut would damage the sample.
QByteArray Padded(QByteArray text, int size, char fill) {
    if (text.size() > size) throw std::runtime_error("sample larger than asked");
    text.append(QByteArray(size - text.size(), fill));
    return text;
}

}  // namespace

QByteArray Pdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: the painter is destroyed first and then the writer, which
        // completes the PDF in the buffer before bytes is returned. Drawing text also needs a
        // running QGuiApplication.
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Sample article"));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Full text of the article."));
    }
    return bytes;
}

QByteArray Png() {
    return ImageBytes("PNG");
}

QByteArray JpegJfif() {
    return ImageBytes("JPG");
}

// "MM" selects big-endian TIFF data; any other text gives little-endian. The picture data is that
// of JpegJfif, with the first segment exchanged.
QByteArray JpegExif(const char* byteOrder) {
    const QByteArray jfif = JpegJfif();
    // Drop the JFIF segment (FF E0, its length, its body) after the start marker.
    const int app0Length = (uchar(jfif[4]) << 8) | uchar(jfif[5]);
    // The segment length counts its own two bytes but not the marker. With a length of 16 the rest
    // starts at 4 + 16 = 20, after the start marker, the segment marker and the segment.
    const QByteArray rest = jfif.mid(4 + app0Length);

    const bool bigEndian = QByteArray(byteOrder) == "MM";
    // The lengths are given explicitly because these literals contain zero bytes, at which a plain
    // conversion would stop. The 8 in the header is the offset of the directory that follows
    // directly.
    QByteArray tiff =
        bigEndian ? QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) : QByteArray("II\x2A\x00\x08\x00\x00\x00", 8);
    // One entry, Orientation = 1, then no next directory.
    tiff += bigEndian ? QByteArray("\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x01\x00\x00", 14)
                      : QByteArray("\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00", 14);
    tiff += QByteArray(4, '\0');
    const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;

    QByteArray out("\xFF\xD8\xFF\xE1", 4);
    // A JPEG length is big-endian in either case, whatever the TIFF order, and includes its own
    // two bytes: 6 + 26 bytes of body give 34, written as 00 22.
    out.append(char((body.size() + 2) >> 8));
    out.append(char((body.size() + 2) & 0xFF));
    return out + body + rest;
}

// version is the text after "GIF", such as "89a". The height is fixed at 2, so width alone decides
// how large the sample gets; it must fit in 16 bits.
QByteArray Gif(const char* version, int width) {
    const int height = 2;
    QByteArray out = QByteArray("GIF") + version;
    PutLe16(out, quint16(width));
    PutLe16(out, quint16(height));
    out.append(char(0x80));  // global colour table of two entries
    out.append('\0');
    out.append('\0');
    out.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
    out.append(',');
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, quint16(width));
    PutLe16(out, quint16(height));
    out.append('\0');
    // LZW with a minimum code size of 2: clear (4), two pixels of colour 1,
    // again and again, so the code width stays at three bits; then the end (5).
    const int minCodeSize = 2;
    std::vector<int> codes;
    // Each round covers two pixels. Width 3 gives 6 pixels, so three times 4 1 1 and then 5: ten
    // codes or 30 bits, which take four bytes.
    for (int pixels = width * height; pixels > 0; pixels -= 2) {
        codes.push_back(4);
        codes.push_back(1);
        if (pixels > 1) codes.push_back(1);
    }
    codes.push_back(5);
    QByteArray packed;
    quint32 bits = 0;
    int bitCount = 0;
    for (const int code : codes) {
        // Codes are packed from the lowest bit up. The first three, 4 1 1, give 4 + 8 + 64 = 76,
        // so the first byte is 4C and one bit is carried over.
        bits |= quint32(code) << bitCount;
        bitCount += 3;
        while (bitCount >= 8) {
            packed.append(char(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0) packed.append(char(bits & 0xFF));
    out.append(char(minCodeSize));
    // A block's length is a single byte, so longer data is split: 300 bytes become blocks of 255
    // and 45. The zero after the loop ends the chain.
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

// Writes each entry with its local header, then the central directory, then the end record.
// generalFlags goes into both headers unchanged; 6 leaves bit 3 clear and so keeps sizes in the
// local header, while 8 moves them behind the data.
QByteArray Zip(const std::vector<ZipEntry>& entries, quint16 generalFlags) {
    // The time stamp is fixed, so the same entries give the same bytes in each run. Hours start at
    // bit 11 and minutes at bit 5; years count from 1980.
    const quint16 dosTime = (10 << 11) | (30 << 5);
    const quint16 dosDate = ((2020 - 1980) << 9) | (5 << 5) | 17;
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const QByteArray data = Deflate(entry.data);
        const quint32 crc = Crc32(entry.data);
        // Taken before the local header is appended, because the central directory must point to
        // the header and not to the data.
        const quint32 offset = quint32(out.size());
        out.append("PK\x03\x04", 4);
        PutLe16(out, 20);
        PutLe16(out, generalFlags);
        PutLe16(out, 8);
        PutLe16(out, dosTime);
        PutLe16(out, dosDate);
        // With bit 3 set the sizes and checksum follow the data instead.
        const bool descriptor = (generalFlags & 0x0008) != 0;
        // The checksum is over the uncompressed data. The central directory below holds the real
        // values even when these fields are zero.
        PutLe32(out, descriptor ? 0 : crc);
        PutLe32(out, descriptor ? 0 : quint32(data.size()));
        PutLe32(out, descriptor ? 0 : quint32(entry.data.size()));
        PutLe16(out, quint16(name.size()));
        PutLe16(out, 0);
        out.append(name);
        out.append(data);
        if (descriptor) {
            out.append("PK\x07\x08", 4);
            PutLe32(out, crc);
            PutLe32(out, quint32(data.size()));
            PutLe32(out, quint32(entry.data.size()));
        }

        central.append("PK\x01\x02", 4);
        // The high byte 3 marks the entry as made on Unix, which is what gives the file mode in
        // the attributes further down its meaning.
        PutLe16(central, 0x031E);
        PutLe16(central, 20);
        PutLe16(central, generalFlags);
        PutLe16(central, 8);
        PutLe16(central, dosTime);
        PutLe16(central, dosDate);
        PutLe32(central, crc);
        PutLe32(central, quint32(data.size()));
        PutLe32(central, quint32(entry.data.size()));
        PutLe16(central, quint16(name.size()));
        PutLe16(central, 0);
        PutLe16(central, 0);
        PutLe16(central, 0);
        PutLe16(central, 0);
        // The Unix mode of a regular file, readable by everyone and writable by its owner, sits in
        // the upper 16 bits.
        PutLe32(central, 0100644u << 16);
        PutLe32(central, offset);
        central.append(name);
    }
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    out.append("PK\x05\x06", 4);
    PutLe16(out, 0);
    PutLe16(out, 0);
    // The count is written twice, for this disk and for the whole archive; they agree because
    // there is one disk.
    PutLe16(out, quint16(entries.size()));
    PutLe16(out, quint16(entries.size()));
    PutLe32(out, quint32(central.size()));
    PutLe32(out, centralOffset);
    PutLe16(out, 0);
    return out;
}

namespace {

// mainPart comes without a leading slash. The slash is added here, as part names are absolute,
// while OoxmlRels uses the same text as a target relative to the package root.
QByteArray OoxmlContentTypes(const char* mainPart, const char* mainType) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/") +
           mainPart + "\" ContentType=\"" + mainType + "\"/></Types>";
}

QByteArray OoxmlRels(const char* mainPart) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"") +
           mainPart + "\"/></Relationships>";
}

}  // namespace

// The main part's path appears three times, in the content types, in the relationships and as the
// entry name, and must be the same in each; hence the one variable.
QByteArray Docx() {
    const char* part = "word/document.xml";
    return Zip(
        {{QStringLiteral("[Content_Types].xml"),
          OoxmlContentTypes(
              part, "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")},
         {QStringLiteral("_rels/.rels"), OoxmlRels(part)},
         {QString::fromLatin1(part),
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:body><w:p><w:r><w:t>Full text</w:t></w:r></w:p></w:body></w:document>"}},
        6);
}

QByteArray Xlsx() {
    const char* part = "xl/workbook.xml";
    return Zip({{QStringLiteral("[Content_Types].xml"),
                 OoxmlContentTypes(
                     part, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")},
                {QStringLiteral("_rels/.rels"), OoxmlRels(part)},
                {QString::fromLatin1(part),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/>"
                 "</workbook>"}},
               6);
}

// The same container without content types or relationships, so it is a ZIP but not an Office
// file.
QByteArray PlainZip() {
    return Zip(
        {{QStringLiteral("readme.txt"), QByteArray("Supplementary data of the article.\n").repeated(20)},
         {QStringLiteral("data/table1.csv"), QByteArray("id,value\n1,2\n3,4\n")}},
        0);
}

// Lays out a header, the streams, one FAT sector and one directory sector. Sector n begins at byte
// (n + 1) * 512, as the header is not counted. The single FAT sector has 128 slots, two of them
// taken by itself and the directory, so the streams together must fit in 126 sectors.
QByteArray CompoundFile(const std::vector<std::pair<QString, QByteArray>>& streams,
                        const QByteArray& rootClassId) {
    constexpr quint32 kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                      kNoStream = 0xFFFFFFFF;
    constexpr int kSector = 512;
    // A directory sector holds four entries of 128 bytes: the root and at most three streams.
    if (streams.empty() || streams.size() > 3) throw std::runtime_error("one to three streams");

    // Every stream at least the mini-stream cutoff long, so it lives in full sectors.
    std::vector<QByteArray> bodies;
    std::vector<quint32> starts;
    quint32 nextSector = 0;
    for (const auto& stream : streams) {
        QByteArray body = stream.second;
        // Rounds up to full sectors with a minimum of 4096 bytes: 64 bytes become 4096, and 4097
        // become nine sectors or 4608.
        const int size = std::max<int>(4096, (int(body.size()) + kSector - 1) / kSector * kSector);
        body.append(QByteArray(size - body.size(), '\0'));
        starts.push_back(nextSector);
        nextSector += quint32(size / kSector);
        bodies.push_back(body);
    }
    // Two streams of 4096 bytes start at sectors 0 and 8, which puts the FAT at 16, the directory
    // at 17, and makes the file 19 * 512 = 9728 bytes long.
    const quint32 fatSector = nextSector;
    const quint32 directorySector = fatSector + 1;

    QByteArray header(kSector, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    SetLe16(header, 24, 0x003E);
    SetLe16(header, 26, 0x0003);
    SetLe16(header, 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 stands for 512 bytes, which must agree with
    // kSector, and 6 for mini sectors of 64.
    SetLe16(header, 30, 9);
    SetLe16(header, 32, 6);
    SetLe32(header, 44, 1);
    SetLe32(header, 48, directorySector);
    SetLe32(header, 56, 4096);
    SetLe32(header, 60, kEndOfChain);
    SetLe32(header, 68, kEndOfChain);
    // The header's 109 FAT locations fill bytes 76 to 511; the first is in use, the others are
    // marked free.
    for (int i = 0; i < 109; ++i) SetLe32(header, 76 + 4 * i, i == 0 ? fatSector : kFreeSect);

    QByteArray fat;
    for (size_t s = 0; s < bodies.size(); ++s) {
        const quint32 count = quint32(bodies[s].size() / kSector);
        // Each slot names the sector that follows. A stream at sectors 8 to 15 has 9 to 15 in its
        // first seven slots and the end mark in the last.
        for (quint32 i = 0; i < count; ++i) PutLe32(fat, i + 1 < count ? starts[s] + i + 1 : kEndOfChain);
    }
    // The slots are in sector order, so these two belong to the FAT sector and the directory
    // sector right after the streams.
    PutLe32(fat, kFatSect);
    PutLe32(fat, kEndOfChain);
    while (fat.size() < kSector) PutLe32(fat, kFreeSect);

    auto entry = [&](const QString& name, int type, int colour, quint32 left, quint32 right, quint32 child,
                     quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        // The name field has room for 31 UTF-16 units and a terminator. The stored length is in
        // bytes and includes the terminator, so "Workbook" gives 18.
        const QString named = name.left(31);
        for (int i = 0; i < named.size(); ++i) SetLe16(e, 2 * i, named[i].unicode());
        SetLe16(e, 64, quint16(2 * (named.size() + 1)));
        e[66] = char(type);
        e[67] = char(colour);
        SetLe32(e, 68, left);
        SetLe32(e, 72, right);
        SetLe32(e, 76, child);
        SetLe32(e, 116, start);
        SetLe32(e, 120, size);
        return e;
    };
    // The streams form a red-black tree under the root, ordered by name
    // length, then by upper-cased name.
    std::vector<int> order(streams.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Readers search the tree by this order, so a stream in the wrong place might not be found.
    // For lengths 8, 19 and 12 the order is 0, 2, 1.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const QString& x = streams[size_t(a)].first;
        const QString& y = streams[size_t(b)].first;
        if (x.size() != y.size()) return x.size() < y.size();
        return x.toUpper() < y.toUpper();
    });
    std::vector<quint32> left(streams.size(), kNoStream), right(streams.size(), kNoStream);
    std::vector<int> colour(streams.size(), 1);
    int top = order[0];
    // Directory indexes are one higher than stream indexes, as the root entry is number 0. Two
    // streams give a black node with a red right child; three give a black middle node with a
    // black child on each side.
    if (order.size() == 2) {
        right[size_t(order[0])] = quint32(order[1] + 1);
        colour[size_t(order[1])] = 0;
    } else if (order.size() == 3) {
        top = order[1];
        left[size_t(top)] = quint32(order[0] + 1);
        right[size_t(top)] = quint32(order[2] + 1);
    }
    QByteArray directory =
        entry(QStringLiteral("Root Entry"), 5, 1, kNoStream, kNoStream, quint32(top + 1), kEndOfChain, 0);
    // A class id of any other length is ignored and the field stays zero.
    if (rootClassId.size() == 16) directory.replace(80, 16, rootClassId);
    for (size_t i = 0; i < streams.size(); ++i)
        directory += entry(streams[i].first, 2, colour[i], left[i], right[i], kNoStream, starts[i],
                           quint32(bodies[i].size()));
    while (directory.size() < kSector)
        directory += entry(QString(), 0, 0, kNoStream, kNoStream, kNoStream, 0, 0);

    // The order must match the sector numbers handed out above: streams, FAT, directory.
    QByteArray out = header;
    for (const QByteArray& body : bodies) out += body;
    return out + fat + directory;
}

QByteArray LegacyDoc() {
    // The Word stream opens with its file information block: wIdent A5EC, nFib 00C1.
    QByteArray word("\xEC\xA5\xC1\x00\x00\x00\x00\x00\x09\x04", 10);
    // "1Table" is the shorter name and so becomes the top of the tree, although its data comes
    // second in the file.
    return CompoundFile(
        {{QStringLiteral("WordDocument"), word}, {QStringLiteral("1Table"), QByteArray(64, '\0')}},
        QByteArray("\x06\x09\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
}

QByteArray LegacyXls() {
    // The workbook stream opens with a BIFF8 BOF record (0809, length 16).
    QByteArray bof("\x09\x08\x10\x00\x00\x06\x05\x00\xBB\x0D\xCC\x07\x00\x00\x00\x00\x06\x01\x00\x00", 20);
    // It follows right after the first record, whose four header bytes and 16 bytes of content
    // make up the 20 above.
    bof += QByteArray("\x0A\x00\x00\x00", 4);  // EOF record
    return CompoundFile({{QStringLiteral("Workbook"), bof}},
                        QByteArray("\x20\x08\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
}

QByteArray LegacyPpt() {
    // The pictures stream opens with an OfficeArt blip record (type F01D).
    QByteArray pictures("\xA0\x46\x1D\xF0\x20\x00\x00\x00", 8);
    // The 32 bytes match the length 20 (hex) in the record header. Being the first stream, the
    // picture data begins at sector 0, ahead of the document stream.
    pictures += QByteArray(32, '\x11');
    // The document stream opens with a DocumentContainer (type 03E8).
    QByteArray document("\x0F\x00\xE8\x03\x00\x00\x00\x00", 8);
    QByteArray currentUser("\x00\x00\xF6\x0F\x14\x00\x00\x00", 8);
    return CompoundFile({{QStringLiteral("Pictures"), pictures},
                         {QStringLiteral("PowerPoint Document"), document},
                         {QStringLiteral("Current User"), currentUser}},
                        QByteArray("\x10\x8D\x81\x64\x9B\x4F\xCF\x11\x86\xEA\x00\xAA\x00\xB9\x29\xE8", 16));
}

QByteArray Rtf() {
    return QByteArray(
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil Times New Roman;}}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs24 Full text of the article.\\par\r\n}\r\n");
}

QByteArray Mp3(int id3Version, bool endTag) {
    QByteArray title("\x00Sample", 7);  // text encoding 0, then the text
    QByteArray frame("TIT2");
    // From version 4 on the frame size is syncsafe, before that plain big-endian. For the seven
    // bytes used here both give 00 00 00 07; they differ from 128 upwards.
    if (id3Version >= 4)
        frame += Syncsafe(quint32(title.size()));
    else
        PutBe32(frame, quint32(title.size()));
    frame += QByteArray(2, '\0');
    frame += title;
    QByteArray out("ID3");
    out.append(char(id3Version));
    out.append('\0');
    out.append('\0');
    // The tag size is syncsafe in each version and leaves out the ten header bytes: 4 + 4 + 2 + 7
    // = 17.
    out += Syncsafe(quint32(frame.size()));
    out += frame;
    // MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz: 417 bytes each.
    for (int i = 0; i < 8; ++i) {
        out.append("\xFF\xFB\x90\x64", 4);
        out.append(QByteArray(417 - 4, '\0'));
    }
    if (endTag) {
        // The end tag must be exactly 128 bytes and come last, as readers look for it at that
        // distance from the end: 3 + 30 + 30 + 30 + 4 + 30 + 1.
        QByteArray tag("TAG");
        tag += Padded("Sample", 30, '\0');
        tag += Padded("Author", 30, '\0');
        tag += Padded("Album", 30, '\0');
        tag += "2020";
        tag += Padded("", 30, '\0');
        tag.append(char(12));
        out += tag;
    }
    return out;
}

QByteArray HtmlPage(int size) {
    const QByteArray head(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
        "<TITLE>Access denied</TITLE>\r\n</HEAD>\r\n<BODY>\r\n");
    const QByteArray tail("</BODY>\r\n</HTML>\r\n");
    QByteArray body;
    // Paragraphs are added as long as the whole page still fits, and spaces before the closing
    // tags make up the exact size. A size too small for head and tail throws in Padded.
    const QByteArray paragraph("<P>Please log in to read the full text of this article.</P>\r\n");
    while (head.size() + body.size() + paragraph.size() + tail.size() <= size) body += paragraph;
    return Padded(head + body, size - int(tail.size()), ' ') + tail;
}

QByteArray MarkerText(int size, bool withPageTags) {
    QByteArray text(
        "[TARGET]\r\nDOCTYPE=1\r\nA1=Title of the article\r\nA2=Second title\r\nB1=First author\r\n"
        "B2=Second author\r\nC1=Journal\r\nC2=2020\r\nD1=12\r\nD2=34\r\n");
    // The page tags come after the keys, so the text still begins with its marker line.
    if (withPageTags) text += "<html lang=\"zh\">\r\n<title>Article</title>\r\n";
    while (text.size() + 20 <= size) text += "; reserved entry\r\n";
    // A filler line is 18 bytes and the loop stops when fewer than 20 are left, so at most 19
    // spaces are added.
    return Padded(text, size, ' ');
}

// Creates the folder if needed and replaces an existing file of that name. A failure to create the
// folder shows up when the file cannot be opened.
QString WriteFile(const QString& folder, const QString& name, const QByteArray& content) {
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write sample file");
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A missing file and an empty one give the same result, so a caller that must tell them apart
    // has to check for the file itself.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace samples
