#pragma once
// The list journal's format: the download list and the analysis list as one
// small JSON document with a format name and a version, and the part of it a
// later start offers back. Pure functions of plain data: reading takes any
// bytes and either gives the whole contents or says why it cannot (damage, a
// newer version, a malformed item), never part of a list.
//
// Each item may carry the article's metadata as an object of its own
// ("metadata", only the fields that are known); journals written before
// items had any read as items without metadata, and a journal without any
// metadata is the same as theirs.
#include <QByteArray>
#include <QString>
#include <vector>

#include "download/downloaditem.h"
#include "search/analysislist.h"

struct ListJournalContents {
    std::vector<DownloadItem> downloads;  // ids are not kept
    std::vector<AnalysisItem> analyses;
    bool IsEmpty() const { return downloads.empty() && analyses.empty(); }
};

// The journal's bytes for the two lists.
QByteArray EncodeListJournal(const ListJournalContents& contents);

struct ListJournalReading {
    bool readable = false;
    ListJournalContents contents;
    QString problem;  // why it is not readable, "" when readable
};
// Reads a journal's bytes; never throws, whatever the bytes.
ListJournalReading DecodeListJournal(const QByteArray& bytes);

// What a later start offers back: download items that are not Done (items
// that were Downloading come back Waiting, their size and progress cleared)
// and analysis items that have not been analysed successfully (an analysis
// cut short comes back not analysed).
ListJournalContents UnfinishedPart(const ListJournalContents& contents);
