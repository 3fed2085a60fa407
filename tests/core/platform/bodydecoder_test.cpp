// Bodies in a content coding, decoded as they stream: fed whole and byte by
// byte, complete or cut, valid or not.
#include <gtest/gtest.h>
#include <functional>

#include "platform/bodydecoder.h"
#include "support/transfersupport.h"

namespace {

using namespace transfertest;

// Runs coded bodies through BodyDecoder and compares what reaches the sink with the bytes that
// were encoded. A row pairs a Content-Encoding value with the function that makes a matching body,
// and Decode feeds that body piece by piece into a collecting sink. The tests then read two
// separate answers: the last Result, which tells whether the bytes so far were valid, and
// IsComplete, which tells whether the end was reached. A decoder carries its state from one Feed
// to the next, so a new one is built for every body.
struct CodingRow {
    const char* name;
    QByteArray contentEncoding;
    std::function<QByteArray(const QByteArray&)> encode;
    bool identity;
};

class Codings : public ::testing::TestWithParam<CodingRow> {
protected:
    // Feeds the coded body in pieces of the given size; returns what came out.
    static QByteArray Decode(BodyDecoder& decoder, const QByteArray& coded, int pieceSize,
                             BodyDecoder::Result* last = nullptr) {
        QByteArray out;
        BodyDecoder::Result result = BodyDecoder::Result::Ok;
        // Ends at the first result other than Ok, so a decoder that failed is not fed again and
        // the caller sees the result that ended the run. mid() shortens the last piece: 10 bytes
        // in pieces of 4 go in as 4, 4 and 2.
        for (qsizetype at = 0; at < coded.size() && result == BodyDecoder::Result::Ok; at += pieceSize) {
            const QByteArray part = coded.mid(at, pieceSize);
            result = decoder.Feed(part, [&](QByteArrayView piece) {
                out.append(piece.data(), piece.size());
                return true;
            });
        }
        if (last) *last = result;
        return out;
    }
};

TEST_P(Codings, WholeOrByteByByteGiveTheFile) {
    const CodingRow& row = GetParam();
    const QByteArray file = PdfBody(300 * 1024);
    const QByteArray coded = row.encode(file);
    // The first size hands over the whole body in one Feed; size 1 puts a call boundary at every
    // possible place, inside headers and trailers too.
    for (const int pieceSize : {int(coded.size()), 1, 7, 4096}) {
        BodyDecoder decoder(row.contentEncoding);
        ASSERT_TRUE(decoder.IsSupported());
        EXPECT_EQ(decoder.IsIdentity(), row.identity);
        EXPECT_EQ(Decode(decoder, coded, pieceSize), file) << "pieces of " << pieceSize;
        EXPECT_TRUE(decoder.IsComplete()) << "pieces of " << pieceSize;
    }
}

// A plain body has no end of its own and any bytes are one: these hold for
// the codings.
class CodedBodies : public Codings {};

TEST_P(CodedBodies, CutBodyIsNotComplete) {
    const CodingRow& row = GetParam();
    const QByteArray coded = row.encode(PdfBody(10000));
    BodyDecoder decoder(row.contentEncoding);
    BodyDecoder::Result result;
    // For gzip the 5 lost bytes come out of the 8-byte trailer, so the data is whole but its check
    // is not. Bytes that may still arrive are no error, hence Ok together with an incomplete body.
    const QByteArray out = Decode(decoder, coded.left(coded.size() - 5), 100, &result);
    EXPECT_EQ(result, BodyDecoder::Result::Ok);
    EXPECT_FALSE(decoder.IsComplete());
}

TEST_P(CodedBodies, NoiseIsCorrupt) {
    const CodingRow& row = GetParam();
    QByteArray noise = row.encode(PdfBody(10000));
    // Starting at 12 spares gzip's fixed 10-byte header, so the damage falls in the compressed
    // data. XOR with a value other than zero changes each byte it touches: 12, 15, 18 and so on.
    for (qsizetype i = 12; i < noise.size(); i += 3) noise[i] = char(noise[i] ^ 0x5A);
    BodyDecoder decoder(row.contentEncoding);
    BodyDecoder::Result result;
    Decode(decoder, noise, 512, &result);
    EXPECT_EQ(result, BodyDecoder::Result::Corrupt);
}

const CodingRow kPlain[] = {{"None", "", [](const QByteArray& b) { return b; }, true},
                            {"Identity", "identity", [](const QByteArray& b) { return b; }, true}};
// The value "deflate" stands here with two encoders: the header does not tell wrapped data from
// raw, so the decoder has to find out from the body.
const CodingRow kCoded[] = {{"Gzip", "gzip", Gzip, false},
                            {"GzipCapitalsAndBlanks", " GZip ", Gzip, false},
                            {"XGzip", "x-gzip", Gzip, false},
                            {"GzipThenIdentity", "gzip, identity", Gzip, false},
                            {"DeflateWithItsWrapping", "deflate", ZlibDeflate, false},
                            {"DeflateRaw", "deflate", RawDeflate, false}};

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits or underscores.
std::string RowName(const ::testing::TestParamInfo<CodingRow>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Plain, Codings, ::testing::ValuesIn(kPlain), RowName);
INSTANTIATE_TEST_SUITE_P(Coded, Codings, ::testing::ValuesIn(kCoded), RowName);
INSTANTIATE_TEST_SUITE_P(Coded, CodedBodies, ::testing::ValuesIn(kCoded), RowName);

TEST(BodyDecoder, CodingsItCannotReadAreSaidSo) {
    // A list is refused as soon as one coding in it is unreadable, and "gzip, gzip" shows that two
    // layers are refused even when each is known.
    for (const QByteArray& coding : {QByteArray("br"), QByteArray("compress"), QByteArray("zstd"),
                                     QByteArray("gzip, gzip"), QByteArray("deflate, br")}) {
        const BodyDecoder decoder(coding);
        EXPECT_FALSE(decoder.IsSupported()) << coding.constData();
        EXPECT_EQ(decoder.CodingName(), QString::fromLatin1(coding));
    }
}

TEST(BodyDecoder, GzipMembersOneAfterTheOther) {
    BodyDecoder decoder("gzip");
    QByteArray out;
    const auto keep = [&](QByteArrayView piece) {
        out.append(piece.data(), piece.size());
        return true;
    };
    // Both members arrive in one Feed, so the decoder has to start a new member in the middle of a
    // piece.
    EXPECT_EQ(decoder.Feed(Gzip("first ") + Gzip("second"), keep), BodyDecoder::Result::Ok);
    EXPECT_EQ(out, QByteArray("first second"));
    EXPECT_TRUE(decoder.IsComplete());
}

TEST(BodyDecoder, DeflateAfterItsEndIsCorrupt) {
    BodyDecoder decoder("deflate");
    const auto ignore = [](QByteArrayView) { return true; };
    // Unlike gzip, deflate has no further members, so bytes after its end cannot belong to the
    // body.
    EXPECT_EQ(decoder.Feed(ZlibDeflate("body") + "trailing", ignore), BodyDecoder::Result::Corrupt);
}

// A few kilobytes that inflate to a gigabyte: the sink sees bounded pieces
// and ends it when it has had enough.
TEST(BodyDecoder, InflationStopsWhenTheSinkSaysSo) {
    const QByteArray bomb = Gzip(QByteArray(64 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 128 * 1024);
    BodyDecoder decoder("gzip");
    qint64 taken = 0;
    qsizetype largest = 0;
    const BodyDecoder::Result result = decoder.Feed(bomb, [&](QByteArrayView piece) {
        taken += piece.size();
        largest = qMax(largest, piece.size());
        // The piece that crosses 1 MiB is still counted. With pieces of at most 64 KiB, taken ends
        // below 1 MiB + 64 KiB, well under the 2 MiB checked below.
        return taken < 1024 * 1024;
    });
    EXPECT_EQ(result, BodyDecoder::Result::Stopped);
    EXPECT_LE(largest, 64 * 1024);
    EXPECT_LT(taken, 2 * 1024 * 1024);
}

}  // namespace
