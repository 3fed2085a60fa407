// Writes the citations of a list of articles in the three formats, for the
// read-back check (readback.py), which then reads them with other programs'
// parsers.
//
//   citation_writer ITEMS.json OUT-FOLDER
//
// ITEMS.json is an array of objects with the texts "title", "date",
// "journal", "volume", "issue", "firstPage", "lastPage", "doi",
// "publisher", "address", "file" and the list "authors" (each as written).
// OUT-FOLDER receives export.ris, export.bib and export.json, each written
// by the program's own writers. Exits 0 when all three were written.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "app/citationexport.h"
#include "platform/safefile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: citation_writer ITEMS.json OUT-FOLDER\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<CitationRecord> records;
    for (const QJsonValue& value : QJsonDocument::fromJson(input.readAll()).array()) {
        const QJsonObject item = value.toObject();
        const auto text = [&item](const char* name) { return item.value(QLatin1String(name)).toString(); };
        CitationRecord record;
        ArticleMetadata& metadata = record.metadata;
        metadata.title = text("title");
        for (const QJsonValue& author : item.value(QStringLiteral("authors")).toArray())
            metadata.authors << author.toString();
        metadata.publicationDate = text("date");
        metadata.journal = text("journal");
        metadata.volume = text("volume");
        metadata.issue = text("issue");
        metadata.firstPage = text("firstPage");
        metadata.lastPage = text("lastPage");
        metadata.doi = text("doi");
        metadata.publisher = text("publisher");
        record.address = text("address");
        record.file = text("file");
        records.push_back(record);
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const std::pair<const char*, CitationFormat> outputs[] = {{"/export.ris", CitationFormat::Ris},
                                                              {"/export.bib", CitationFormat::BibTeX},
                                                              {"/export.json", CitationFormat::CslJson}};
    for (const auto& [name, format] : outputs) {
        QString failure;
        if (!safefile::WriteWhole(folder + QLatin1String(name), CitationFileBytes(records, format), std::nullopt,
                                  &failure)) {
            std::fprintf(stderr, "cannot write %s: %s\n", name, failure.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
