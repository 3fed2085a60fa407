#pragma once
// A response body in the content coding the server chose, turned back into
// the file's own bytes while it streams. The transfers ask for "identity" (so
// that Content-Length stays the length of the file), but a server may
// compress anyway; its bytes stored as they came would be a corrupt file
// reported as finished. The browser's disk cache keeps bodies in their
// coding too, and its copies are decoded the same way. A pure codec over
// zlib: no files, no network.
//
// Decoded: gzip (also "x-gzip", and several gzip members one after the other)
// and deflate (zlib-wrapped as the standard has it, or raw deflate as some
// servers send it); "identity" and no Content-Encoding at all pass the bytes
// on unchanged. Any other coding, or a chain of codings, cannot be decoded.
//
// The decoded bytes are handed to a sink in pieces of at most 64 KiB, so a
// small body that inflates enormously never sits in memory whole: the sink
// writes each piece and says when to stop (the size limit applies to what it
// has written).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class BodyDecoder {
public:
    enum class Result {
        Ok,       // every byte given was decoded and handed on
        Stopped,  // the sink asked to stop
        Corrupt,  // the bytes are not valid in the coding
    };
    // Takes a piece of the decoded body; false stops the decoding.
    using Sink = std::function<bool(QByteArrayView piece)>;

    // The decoder for a response's Content-Encoding value ("" for none).
    explicit BodyDecoder(const QByteArray& contentEncoding = QByteArray());
    ~BodyDecoder();
    BodyDecoder(BodyDecoder&&) noexcept;
    BodyDecoder& operator=(BodyDecoder&&) noexcept;

    // Whether the coding is one this decoder reads.
    bool IsSupported() const;
    // No coding: the bytes are the file's bytes.
    bool IsIdentity() const;
    // The coding as the server named it (trimmed), for a reason shown to the user.
    QString CodingName() const;

    // Decodes the next piece of the coded body and hands the result to sink.
    Result Feed(QByteArrayView coded, const Sink& sink);
    // Whether the coded body so far ends where its coding says it ends (a
    // gzip member or a deflate stream complete). Always true for identity.
    bool IsComplete() const;

private:
    struct Stream;
    enum class Coding { Identity, Gzip, Deflate, Unsupported };

    Result Inflate(QByteArrayView coded, const Sink& sink);

    Coding m_coding = Coding::Identity;
    QString m_name;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_head;  // deflate: the first bytes, until the wrapping can be told
};
