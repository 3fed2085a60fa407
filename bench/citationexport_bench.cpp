// "导出引文" of a download list of 10,000 articles, in each format, as the
// menu runs it: the records made from the list (every finished item's file
// looked up on disk), the text written, the file saved whole under the name
// the save dialog answers. The reference, measured in the same run, is the
// list's older export "导出名称 ▸ 全部" of the same list into the same folder.
// Each figure is the median of several rounds of wall-clock time; the
// program exits with 1 when a format's median reaches one second, or when an
// export does not hold its 10,000 records.
//
//   build-*/bench/citationexport_bench [--rounds N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "download/downloadlistmodel.h"
#include "download/listoperations.h"
#include "platform/prompt.h"
#include "median.h"

namespace {

constexpr int kItems = 10000;
constexpr double kBoundMs = 1000.0;

// Answers every save dialog with one path and lets messages pass.
class SaveTo : public Prompter {
public:
    explicit SaveTo(QString path) : m_path(std::move(path)) {}
    bool Message(const QString&, MessageLook) override { return true; }
    QString Input(const QString&, const QString&, const QString&) override { return {}; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QString OpenFileName(const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&) override { return m_path; }

private:
    QString m_path;
};

// Articles as an analysed search leaves them: full metadata with Latin, CJK
// and accented names, characters BibTeX must escape in some titles; seven in
// ten finished with their files on disk, the others waiting.
void Fill(DownloadListModel& list, const QString& folder) {
    std::mt19937 random(20261218);
    const QStringList families = {QStringLiteral("Müller"), QStringLiteral("张"), QStringLiteral("Smith"),
                                  QStringLiteral("García Márquez"), QStringLiteral("O'Brien")};
    const QStringList givens = {QStringLiteral("José"), QStringLiteral("伟"), QStringLiteral("Anne-Marie"),
                                QStringLiteral("K."), QStringLiteral("Søren")};
    for (int i = 0; i < kItems; ++i) {
        const QString name = QStringLiteral("Layered materials %1 for energy storage").arg(i);
        const DownloadItemId id =
            list.Add(QStringLiteral("https://onlinelibrary.example.com/doi/pdfdirect/10.1002/adma.%1").arg(i),
                     name, QStringLiteral("pdf"), folder, QString());
        const bool done = random() % 10 < 7;
        list.Modify(id, [&](DownloadItem& item) {
            item.tag = QStringLiteral("https://onlinelibrary.example.com/doi/10.1002/adma.%1").arg(i);
            ArticleMetadata& metadata = item.metadata;
            metadata.title = i % 5 == 0 ? name + QStringLiteral(": 50% of C_{60} & #1 {costs} $") : name;
            for (unsigned a = 0, count = 1 + random() % 6; a < count; ++a)
                metadata.authors << givens[random() % givens.size()] + ' ' +
                                        families[random() % families.size()];
            metadata.publicationDate = QStringLiteral("%1-%2-%3")
                                           .arg(2000 + random() % 25)
                                           .arg(1 + random() % 12, 2, 10, QLatin1Char('0'))
                                           .arg(1 + random() % 28, 2, 10, QLatin1Char('0'));
            metadata.journal = QStringLiteral("Advanced Materials");
            metadata.volume = QString::number(random() % 40);
            metadata.issue = QString::number(random() % 12);
            metadata.firstPage = QString::number(100 + random() % 900);
            metadata.lastPage = QString::number(1000 + random() % 900);
            metadata.doi = QStringLiteral("10.1002/adma.%1").arg(i);
            metadata.publisher = QStringLiteral("Wiley");
            if (done) {
                item.state = ItemState::Done;
                item.Text(DownloadColumn::Percent) = QStringLiteral("100%");
            }
        });
        if (done) {
            QFile file(folder + name + QStringLiteral(".pdf"));
            if (file.open(QIODevice::WriteOnly)) file.write("%PDF-1.4\n%%EOF\n");
        }
    }
}

// The median wall-clock time of the export over the rounds; -1 when a round
// failed to write the file.
double Time(int rounds, const QString& path, const std::function<bool()>& exportOnce) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(path);
        QElapsedTimer timer;
        timer.start();
        const bool written = exportOnce();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!written) return -1;
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 7;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--rounds")));
    if (at > 0 && at + 1 < args.size()) rounds = std::max(1, args[at + 1].toInt());

    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("papers")) + '/';
    QDir().mkpath(folder);
    const QString path = work.filePath(QStringLiteral("export"));
    InstallPrompter(std::make_unique<SaveTo>(path));
    DownloadListModel list;
    Fill(list, folder);

    const double names = Time(rounds, path, [&] { return ExportNames(list, NameExport::All); });
    std::printf("%d items, median of %d rounds\n", kItems, rounds);
    std::printf("  %-22s %8.1f ms  (reference)\n", "导出名称 ▸ 全部", names);

    struct Format {
        CitationFormat format;
        const char* name;
        QByteArray recordMark;  // what starts every record in the file
    };
    const Format formats[] = {{CitationFormat::Ris, "RIS", "\nER  - "},
                              {CitationFormat::BibTeX, "BibTeX", "\n@"},
                              {CitationFormat::CslJson, "CSL JSON", "\"id\":"}};
    bool inBounds = names >= 0;
    for (const Format& format : formats) {
        const double ms =
            Time(rounds, path, [&] { return ExportDownloadCitations(list, {}, format.format); });
        QFile written(path);
        const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        const qsizetype records = bytes.count(format.recordMark) +
                                  (format.format == CitationFormat::BibTeX && bytes.startsWith('@'));
        const bool ok = ms >= 0 && ms < kBoundMs && records == kItems;
        inBounds = inBounds && ok;
        std::printf("  %-22s %8.1f ms  %5.2fx the reference  %lld records, %.1f MiB  %s\n", format.name, ms,
                    names > 0 ? ms / names : 0.0, static_cast<long long>(records), bytes.size() / 1048576.0,
                    ok ? "ok" : "OUT OF BOUNDS");
    }
    std::printf("bound: each format under %.0f ms with all %d records\n", kBoundMs, kItems);
    return inBounds ? 0 : 1;
}
