#include "platform/bodydecoder.h"

#include <QList>
#include <utility>

#include <zlib.h>

namespace {

constexpr int kPieceBytes = 64 * 1024;
// zlib's window bits: 15 for the zlib wrapping, +16 for gzip only, +32 to
// accept either wrapping, negative for raw deflate.
constexpr int kGzipOrZlibWindow = 15 + 32;
constexpr int kZlibWindow = 15;
constexpr int kRawDeflateWindow = -15;

// Whether two bytes open a zlib stream: deflate method, and the check value
// of the header (a multiple of 31).
bool IsZlibHeader(unsigned char cmf, unsigned char flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

struct BodyDecoder::Stream {
    explicit Stream(int windowBits) : window(windowBits) {
        z.zalloc = Z_NULL;
        z.zfree = Z_NULL;
        z.opaque = Z_NULL;
        z.next_in = Z_NULL;
        z.avail_in = 0;
        ready = inflateInit2(&z, windowBits) == Z_OK;
    }
    ~Stream() {
        if (ready) inflateEnd(&z);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    z_stream z{};
    const int window;
    bool ready = false;
    bool ended = false;  // the current member or stream is complete
};

BodyDecoder::BodyDecoder(const QByteArray& contentEncoding) {
    QList<QByteArray> codings;
    for (const QByteArray& part : contentEncoding.split(',')) {
        const QByteArray coding = part.trimmed().toLower();
        if (!coding.isEmpty() && coding != "identity") codings.append(coding);
    }
    m_name = QString::fromLatin1(contentEncoding.trimmed());
    if (codings.isEmpty()) {
        m_coding = Coding::Identity;
    } else if (codings.size() > 1) {
        m_coding = Coding::Unsupported;
    } else if (codings.first() == "gzip" || codings.first() == "x-gzip") {
        m_coding = Coding::Gzip;
        m_stream = std::make_unique<Stream>(kGzipOrZlibWindow);
    } else if (codings.first() == "deflate") {
        m_coding = Coding::Deflate;  // the stream is made once its wrapping is known
    } else {
        m_coding = Coding::Unsupported;
    }
}

BodyDecoder::~BodyDecoder() = default;
BodyDecoder::BodyDecoder(BodyDecoder&&) noexcept = default;
BodyDecoder& BodyDecoder::operator=(BodyDecoder&&) noexcept = default;

bool BodyDecoder::IsSupported() const {
    return m_coding != Coding::Unsupported && (!m_stream || m_stream->ready);
}

bool BodyDecoder::IsIdentity() const {
    return m_coding == Coding::Identity;
}

QString BodyDecoder::CodingName() const {
    return m_name;
}

bool BodyDecoder::IsComplete() const {
    if (m_coding == Coding::Identity) return true;
    return m_stream && m_stream->ended;
}

BodyDecoder::Result BodyDecoder::Feed(QByteArrayView coded, const Sink& sink) {
    switch (m_coding) {
        case Coding::Identity:
            return coded.isEmpty() || sink(coded) ? Result::Ok : Result::Stopped;
        case Coding::Unsupported:
            return Result::Corrupt;
        case Coding::Gzip:
            return Inflate(coded, sink);
        case Coding::Deflate:
            break;
    }
    if (m_stream) return Inflate(coded, sink);
    // "deflate" is meant to be zlib-wrapped, but some servers send raw
    // deflate under the name: the first two bytes tell which.
    m_head.append(coded.data(), coded.size());
    if (m_head.size() < 2) return Result::Ok;
    const bool zlib = IsZlibHeader(uchar(m_head[0]), uchar(m_head[1]));
    m_stream = std::make_unique<Stream>(zlib ? kZlibWindow : kRawDeflateWindow);
    if (!m_stream->ready) return Result::Corrupt;
    const QByteArray head = std::exchange(m_head, QByteArray());
    return Inflate(head, sink);
}

BodyDecoder::Result BodyDecoder::Inflate(QByteArrayView coded, const Sink& sink) {
    Stream& stream = *m_stream;
    if (!stream.ready) return Result::Corrupt;
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    stream.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    stream.z.avail_in = uInt(coded.size());
    // Until the input is used up and zlib holds no more output for it.
    for (;;) {
        if (stream.ended) {
            if (stream.z.avail_in == 0) break;
            // Bytes after the end: another gzip member; anything after a
            // deflate stream is not part of it.
            if (m_coding != Coding::Gzip || inflateReset(&stream.z) != Z_OK) return Result::Corrupt;
            stream.ended = false;
        }
        const uInt inputBefore = stream.z.avail_in;
        stream.z.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.z.avail_out = uInt(piece.size());
        const int status = inflate(&stream.z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return Result::Corrupt;
        const qsizetype produced = piece.size() - qsizetype(stream.z.avail_out);
        if (produced > 0 && !sink(QByteArrayView(piece.constData(), produced))) return Result::Stopped;
        if (status == Z_STREAM_END) {
            stream.ended = true;
        } else if (produced == 0 && stream.z.avail_in == inputBefore) {
            break;  // no step forward without more input
        }
    }
    return Result::Ok;
}
