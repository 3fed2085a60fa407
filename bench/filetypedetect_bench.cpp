// Type detection of 10,000 received files of 64 KiB each, warm in the file
// cache: a mix of the kinds a download brings (PDF, web pages in GBK, images,
// archives, Office and MP3 files, and bytes of no known kind), and the worst
// case where every file is a web page whose buffer has to be decoded.
//
//   build-*/bench/filetypedetect_bench [--benchmark_filter=...]
//
// The files go to a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>

#include "download/filetypedetect.h"
#include "platform/ansicodec.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFileSize = 64 * 1024;

QByteArray RandomBytes(std::mt19937& random, int size) {
    QByteArray bytes(size, '\0');
    for (char& b : bytes) b = char(random() & 0xFF);
    return bytes;
}

QByteArray WithHead(const QByteArray& head, std::mt19937& random) {
    return head + RandomBytes(random, kFileSize - int(head.size()));
}

// A 64 KiB page of Chinese text in GBK, its tags in ASCII.
QByteArray WebPage(int variant) {
    QByteArray page = ansi::Encode(
        QStringLiteral("<html>\r\n<head>\r\n<title>登录 %1</title>\r\n</head>\r\n<body>\r\n").arg(variant));
    const QByteArray paragraph =
        ansi::Encode(QStringLiteral("<p>请登录后阅读本文的全文。本页面由出版社提供。</p>\r\n"));
    while (page.size() + paragraph.size() < kFileSize - 20) page += paragraph;
    page += "</body></html>\r\n";
    page.append(QByteArray(kFileSize - page.size(), ' '));
    return page;
}

QByteArray Content(int index, bool pagesOnly, std::mt19937& random) {
    if (pagesOnly) return WebPage(index);
    switch (index % 10) {
        case 0:
            return WithHead("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n", random);
        case 1:
            return WebPage(index);
        case 2:
            return RandomBytes(random, kFileSize);
        case 3:
            return WithHead(QByteArray("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16), random);
        case 4:
            return WithHead(QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10), random);
        case 5: {
            QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
            compound.append(QByteArray(504, '\0'));
            compound.append("\xEC\xA5\xC1\x00", 4);
            return WithHead(compound, random);
        }
        case 6: {
            QByteArray mp3 = WithHead(QByteArray("ID3\x04\x00\x00\x00\x00\x02\x01", 10), random);
            mp3.replace(kFileSize - 128, 3, "TAG");
            return mp3;
        }
        case 7:
            return WithHead(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), random);
        case 8: {
            // Plain GBK text: no signature, no tags.
            QByteArray text;
            const QByteArray line =
                ansi::Encode(QStringLiteral("参考文献：第一作者，第二作者。期刊，2020。\r\n"));
            while (text.size() < kFileSize) text += line;
            return text.left(kFileSize);
        }
        default:
            return WithHead("\x01\x02\x03\x04 no known kind", random);
    }
}

class FileSet {
public:
    explicit FileSet(bool pagesOnly) {
        std::mt19937 random(20201224);
        for (int i = 0; i < kFiles; ++i) {
            const QString path = m_folder.path() + QStringLiteral("/file%1.bin").arg(i);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(Content(i, pagesOnly, random)) != kFileSize) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                std::abort();
            }
            m_paths << path;
        }
        // One pass to bring every file into the cache.
        for (const QString& path : m_paths) TypeOfFile(path);
    }
    const QStringList& Paths() const { return m_paths; }

private:
    QTemporaryDir m_folder;
    QStringList m_paths;
};

void DetectAll(benchmark::State& state, bool pagesOnly) {
    const FileSet files(pagesOnly);
    int typed = 0;
    for (auto _ : state) {
        typed = 0;
        for (const QString& path : files.Paths()) typed += TypeOfFile(path).isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(typed);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["typed"] = typed;
}

void BM_Detect10000FilesMixed(benchmark::State& state) {
    DetectAll(state, false);
}
void BM_Detect10000WebPages(benchmark::State& state) {
    DetectAll(state, true);
}

BENCHMARK(BM_Detect10000FilesMixed)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Detect10000WebPages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
