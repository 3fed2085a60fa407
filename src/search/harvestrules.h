#pragma once
// The rules that turn a result page (as a PageSnapshot) into analysis items:
// which blocks are citations, which link is the PDF link, how its address
// becomes the article's "/pdf" address, the open-access pairing, the page
// number and the next-page link. Pure functions over the snapshot.
//
// Two generations of the publisher's pages: the citation blocks of its older
// result pages, whose rules run first and exactly as they always have, and
// today's result lists, recognised only on a page where the older rules find
// nothing. Today's lists hold two kinds of entry, alone or mixed on one page:
// the "issue-item" blocks of a journal's table of contents and the
// "item__body" blocks of the search page (li.search__item > div.item__body,
// the title as h2.meta__title span.hlFld-Title a.publication_title, the
// authors as ul.meta__authors a.publication_contrib_author, the date as
// p.meta__epubDate, the DOI in a hidden input); both have PDF links under
// /doi/pdf/, /doi/epdf/ or /doi/pdfdirect/, open-access marks ("doi-access"
// reading "Open Access" or "Free Access") and a pagination button for the
// next page. Both generations give the analysis the same kind of key: the
// article's "/pdf" address; each item also carries what its entry showed of
// the article (ArticleMetadata).
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "app/articlemetadata.h"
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
    // What the entry showed: its title, and where the entry shows them its
    // authors, date and DOI (else the DOI its address names).
    ArticleMetadata metadata{};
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

// HarvestResultList, HarvestBookPage: pass the candidates to AddHarvested (type
// "pdf", the page address as referer) and return how many were passed,
// duplicates included.
int HarvestResultList(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                      bool openAccessOnly);
int HarvestBookPage(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder);

// Whether a class attribute holds the class name as one of its names
// (blank-separated, compared exactly).
bool HasClass(const QString& classAttribute, QLatin1String name);

// The article address of a link under one of today's PDF routes (/doi/pdf/,
// /doi/epdf/ or /doi/pdfdirect/ followed by the DOI, any letter case): the
// same address with the route read as /doi/pdf/ and without query or
// fragment, so the three routes of one article give one key. "" for any
// other link.
QString TodayArticleAddress(const QString& href);

// Whether an entry is one of today's result entries: its class names
// "issue-item" or "item__body".
bool IsTodayEntry(const DomEntry& entry);

// The title link of an entry: the first link of class "issue-item__title" or
// inside an element of that class; else the first link of class
// "publication_title" inside a SPAN of class "hlFld-Title" inside an H2 of
// class "meta__title" inside the body (an element of class "item__body", or
// the entry itself when it is one); else the first link inside an H2 inside
// the body. nullptr when there is none.
const DomLink* TodayTitleLink(const DomEntry& entry);

// Whether an entry carries an open-access mark: an element whose class names
// one of open-access, free-access, full-access, openAccess, freeAccess or
// licensedContent, or whose text reads "Open Access", "Free Access" or
// "Full Access" (any letter case), such as the "doi-access" marks. An entry
// without any mark is a subscription entry.
bool IsOpenAccessEntry(const DomEntry& entry);

// What an entry shows of the article besides its title: the texts of the
// links of class "publication_contrib_author" inside a UL of class
// "meta__authors" (blanks simplified, empty ones left out, in order); the
// text of the first P of class "meta__epubDate" without a leading label such
// as "First published:"; the first hidden input whose value is a DOI.
QStringList TodayEntryAuthors(const DomEntry& entry);
QString TodayEntryDate(const DomEntry& entry);
QString TodayEntryDoi(const DomEntry& entry);

// The item an entry yields: the title link's text (blanks simplified) and the
// address of its first link under a PDF route; nullopt when either is missing.
std::optional<HarvestCandidate> TodayEntryCandidate(const DomEntry& entry);

// The candidates of today's result list, in page order: every entry of
// either kind that is not inside another one (the outer entry speaks for
// both); with openAccessOnly only the entries with an open-access mark.
QVector<HarvestCandidate> TodayResultCandidates(const PageSnapshot& page, bool openAccessOnly);
int HarvestTodayResults(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                        bool openAccessOnly);

// HarvestCurrentPage: the result list, and the book-page pass only when the
// result list gave nothing; today's result list only when both gave nothing.
void HarvestCurrentPage(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                        bool openAccessOnly);

// OlderPageNumber: the number of the page shown, read from the next link's
// "/page/N?query=" address as N - 1; 0 when it cannot be told.
int OlderPageNumber(const PageSnapshot& page);

// The link the multi-page run clicks: in the first "paginationFilter" block,
// the first link of the entry right after the "selected" one; none when that
// link has no address.
std::optional<PageLinkLocation> FindNextPageLink(const PageSnapshot& page);

// Today's next-page button: the first link with an address that has the class
// "pagination__btn--next", a rel of "next", or the aria-label "Next" or
// "Next page" (any letter case).
std::optional<PageLinkLocation> FindNextPageButton(const PageSnapshot& page);

// The number of the page shown as today's pages tell it: the next button's
// "startPage" (counted from 0, so the next page's index is this page's
// number); 0 when it cannot be told.
int TodayPageNumber(const PageSnapshot& page);

// What the multi-page run uses: the older page's rule, and today's when that
// finds nothing.
std::optional<PageLinkLocation> NextPageLink(const PageSnapshot& page);
int CurrentPageNumber(const PageSnapshot& page);
