#pragma once
// The rules that turn a result page (as a PageSnapshot) into analysis items:
// which blocks are citations, which link is the PDF link, how its address
// becomes the article's "/pdf" address, the open-access pairing, the page
// number and the next-page link. Pure functions over the snapshot.
#include <QString>
#include <QVector>
#include <optional>

#include "search/domsnapshot.h"

class AnalysisListModel;

// A link text of the form pdf(...k), case-insensitive, after trimming:
// "PDF(1,234K)" and "Pdf(12k)" qualify, "PDF (12K)" and "PDF(1.2MB)" do not.
bool IsPdfLinkText(const QString& text);

// The article address of a PDF link: trimmed, "&amp;" read as "&", and a
// trailing "/epdf" (the reader view) turned into "/pdf".
QString ArticleAddressFromHref(const QString& href);

struct HarvestCandidate {
    QString title;
    QString address;
};

// The item a citation block yields: the first link's text as title and the
// first pdf(...k) link after it as address; nullopt when either is missing.
std::optional<HarvestCandidate> CitationCandidate(const DomDiv& block);

// The access flags of the result list, in document order: one per DIV whose
// class is exactly "access", true when it mentions freeAccess or licensedContent.
QVector<bool> AccessFlags(const PageSnapshot& page);

// The candidates of the result list (citation article and citation book
// blocks inside "searchResultsList"); with openAccessOnly the n-th citation
// block is kept only when the n-th access flag is true or missing.
QVector<HarvestCandidate> ResultListCandidates(const PageSnapshot& page, bool openAccessOnly);

// The candidates of a book page: every "citation book" block of the document.
QVector<HarvestCandidate> BookPageCandidates(const PageSnapshot& page);

// HarvestResultList, HarvestBookPage: pass the candidates to 加入LV1 (type
// "pdf", the page address as referer) and return how many were passed,
// duplicates included.
int HarvestResultList(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                      bool openAccessOnly);
int HarvestBookPage(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder);

// HarvestCurrentPage: the result list, and the book-page pass only when the
// result list gave nothing.
void HarvestCurrentPage(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                        bool openAccessOnly);

// 提取当前页码数: the number of the page shown, read from the next link's
// "/page/N?query=" address as N - 1; 0 when it cannot be told.
int 提取当前页码数(const PageSnapshot& page);

// The link the multi-page run clicks: in the first "paginationFilter" block,
// the first link of the entry right after the "selected" one; none when that
// link has no address.
std::optional<PageLinkLocation> FindNextPageLink(const PageSnapshot& page);
