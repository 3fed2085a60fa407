/*
 * Turns a parsed result page into items for the analysis list and finds where the next page is.
 * The harvest functions each run a rule set over the PageSnapshot, collect HarvestCandidate values
 * and hand them to the list through PassToList, which also adds the save folder and the page
 * address as referer. Two rule sets stand side by side: one for citation blocks in page.divs, one
 * for page.entries. HarvestCurrentPage, NextPageLink and CurrentPageNumber try the citation-page
 * rules first and turn to the other set when those yield nothing. No state is kept between calls;
 * only the list is changed.
 */
#include "search/harvestrules.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <limits>

#include "search/analysislist.h"

namespace {

const QString kCitationArticle = QStringLiteral("citation article");
const QString kCitationBook = QStringLiteral("citation book");

// Compares the whole class attribute, so a block with an additional class name does not count. The
// rules for today's pages use HasClass instead, which accepts one name among several.
bool IsCitationBlock(const DomDiv& div) {
    return div.className == kCitationArticle || div.className == kCitationBook;
}

// A page number as the next link spells it: a number, read as its whole part;
// nullopt for anything else, including numbers no page could have.
std::optional<double> PageNumberValue(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    const double whole = std::floor(value);
    // The lower bound is one above the smallest int because OlderPageNumber subtracts 1 after
    // converting; the subtraction therefore cannot overflow.
    if (whole > std::numeric_limits<int>::max() || whole < std::numeric_limits<int>::min() + 1.0)
        return std::nullopt;
    return whole;
}

int PassToList(const QVector<HarvestCandidate>& candidates, const QString& referer, AnalysisListModel& list,
               const QString& saveFolder) {
    QVector<AnalysisItem> items;
    items.reserve(candidates.size());
    // AnalysisItem is filled by position, so the order of these values must follow the order of
    // its members.
    for (const HarvestCandidate& candidate : candidates)
        items.append(AnalysisItem{candidate.address, candidate.title, QStringLiteral("pdf"), QString(),
                                  saveFolder, QString(), referer, candidate.metadata});
    list.AddHarvested(items);
    // Counts the candidates handed over, not the rows the list gained. HarvestCurrentPage relies
    // on this: a page whose articles are already listed still counts as recognised and does not
    // fall through to the next rule set.
    return int(candidates.size());
}

}  // namespace

bool IsPdfLinkText(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only the two ends are tested; whatever stands between "pdf(" and "k)" is accepted.
    return trimmed.startsWith(QLatin1String("pdf("), Qt::CaseInsensitive) &&
           trimmed.endsWith(QLatin1String("k)"), Qt::CaseInsensitive);
}

QString ArticleAddressFromHref(const QString& href) {
    QString address = href.trimmed();
    address.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    // Works on the suffix only: "/doi/10.1000/a/epdf" loses its last 5 characters and becomes
    // "/doi/10.1000/a/pdf", while an address with a query after "/epdf" stays as it is.
    if (address.endsWith(QLatin1String("/epdf"), Qt::CaseInsensitive))
        address = address.left(address.size() - 5) + QLatin1String("/pdf");
    return address;
}

std::optional<HarvestCandidate> CitationCandidate(const DomDiv& block) {
    if (block.links.size() < 2) return std::nullopt;
    HarvestCandidate candidate;
    candidate.title = block.links.first().text.trimmed();
    // Starts at 1 because link 0 is the title, even if its text looks like a PDF link. The first
    // PDF link found decides: if its address turns out empty, the block yields nothing and later
    // links are not tried.
    for (int i = 1; i < block.links.size(); ++i) {
        if (!IsPdfLinkText(block.links.at(i).text)) continue;
        candidate.address = ArticleAddressFromHref(block.links.at(i).href);
        break;
    }
    if (candidate.title.isEmpty() || candidate.address.isEmpty()) return std::nullopt;
    candidate.metadata.title = candidate.title;
    candidate.metadata.doi = DoiInArticleAddress(candidate.address);
    return candidate;
}

QVector<bool> AccessFlags(const PageSnapshot& page) {
    QVector<bool> flags;
    for (const DomDiv& div : page.divs) {
        if (!div.inResultList || div.className != QLatin1String("access")) continue;
        // A block without either word still adds an entry, false, so that the positions in the
        // result match the positions of the access blocks on the page.
        flags.append(div.innerHtml.contains(QLatin1String("freeAccess"), Qt::CaseInsensitive) ||
                     div.innerHtml.contains(QLatin1String("licensedContent"), Qt::CaseInsensitive));
    }
    return flags;
}

QVector<HarvestCandidate> ResultListCandidates(const PageSnapshot& page, bool openAccessOnly) {
    QVector<HarvestCandidate> candidates;
    if (!page.hasDocument || !page.hasResultList) return candidates;
    const QVector<bool> access = openAccessOnly ? AccessFlags(page) : QVector<bool>();
    int citationNumber = 0;
    for (const DomDiv& div : page.divs) {
        if (!div.inResultList || !IsCitationBlock(div)) continue;
        // Counted before the block is examined, so a citation without a title or PDF link still
        // uses up its access flag and later pairs do not shift. With flags true, false and three
        // citation blocks, the first is kept, the second dropped and the third kept.
        ++citationNumber;
        const auto candidate = CitationCandidate(div);
        if (!candidate) continue;
        // Pairing by position only: the n-th citation block goes with the n-th
        // access block; blocks beyond the last access block are taken.
        if (openAccessOnly && citationNumber <= access.size() && !access.at(citationNumber - 1)) continue;
        candidates.append(*candidate);
    }
    return candidates;
}

QVector<HarvestCandidate> BookPageCandidates(const PageSnapshot& page) {
    QVector<HarvestCandidate> candidates;
    if (!page.hasDocument) return candidates;
    for (const DomDiv& div : page.divs) {
        // Neither hasResultList nor inResultList is asked for here, so this pass also finds blocks
        // on a page that has no result list.
        if (div.className != kCitationBook) continue;
        if (const auto candidate = CitationCandidate(div)) candidates.append(*candidate);
    }
    return candidates;
}

int HarvestResultList(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                      bool openAccessOnly) {
    return PassToList(ResultListCandidates(page, openAccessOnly), page.url, list, saveFolder);
}

int HarvestBookPage(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder) {
    return PassToList(BookPageCandidates(page), page.url, list, saveFolder);
}

void HarvestCurrentPage(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                        bool openAccessOnly) {
    // The order matters: each pass runs only when the one before handed over no candidate, so a
    // page is listed by one rule set and not by several.
    if (HarvestResultList(page, list, saveFolder, openAccessOnly) > 0) return;
    if (HarvestBookPage(page, list, saveFolder) > 0) return;
    HarvestTodayResults(page, list, saveFolder, openAccessOnly);
}

bool HasClass(const QString& classAttribute, QLatin1String name) {
    // An empty name would match at every position without moving the search forward, and the loop
    // below might never end.
    if (name.isEmpty()) return false;
    qsizetype from = 0;
    while ((from = classAttribute.indexOf(name, from)) >= 0) {
        const qsizetype end = from + name.size();
        // A hit counts only when blanks or the ends of the attribute enclose it. Searching for
        // "issue-item" in "issue-item__title" hits at 0, but the next character is "_", so it is
        // rejected and the search goes on behind it.
        const bool startsName = from == 0 || classAttribute.at(from - 1).isSpace();
        const bool endsName = end == classAttribute.size() || classAttribute.at(end).isSpace();
        if (startsName && endsName) return true;
        from = end;
    }
    return false;
}

QString TodayArticleAddress(const QString& href) {
    // Most links of an entry are no PDF link: they go without a copy.
    if (!href.contains(QLatin1String("pdf"), Qt::CaseInsensitive)) return {};
    QString address = href.trimmed();
    address.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    for (qsizetype i = 0; i < address.size(); ++i) {
        if (address.at(i) == QLatin1Char('?') || address.at(i) == QLatin1Char('#')) {
            // Blanks before the query are no part of the key either.
            address = address.left(i).trimmed();
            break;
        }
    }
    // The route is looked for in the path, after the scheme and host.
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    // Skips the three characters of "://" to find the first slash after the host. An address
    // without a scheme is searched from its start; one with a scheme but no path gives -1 and is
    // rejected.
    const qsizetype pathStart = scheme >= 0 ? address.indexOf(QLatin1Char('/'), scheme + 3) : 0;
    if (pathStart < 0) return {};
    static const QLatin1String kRoutes[] = {QLatin1String("/doi/pdf/"), QLatin1String("/doi/epdf/"),
                                            QLatin1String("/doi/pdfdirect/")};
    qsizetype found = -1;
    qsizetype foundSize = 0;
    // The leftmost route wins, whatever its place in the table, so route text occurring again
    // later in the path is left alone.
    for (const QLatin1String route : kRoutes) {
        const qsizetype at = address.indexOf(route, pathStart, Qt::CaseInsensitive);
        if (at >= 0 && (found < 0 || at < found)) {
            found = at;
            foundSize = route.size();
        }
    }
    // A route with nothing behind it names no article and would give a useless key.
    if (found < 0 || found + foundSize >= address.size()) return {};
    // Example: "/doi/pdfdirect/10.1000/a?download=true" was cut at "?", the route is found at 0
    // with 15 characters, and the result is "/doi/pdf/10.1000/a".
    return address.left(found) + QLatin1String("/doi/pdf/") + address.mid(found + foundSize);
}

bool IsTodayEntry(const DomEntry& entry) {
    return HasClass(entry.className, QLatin1String("issue-item")) ||
           HasClass(entry.className, QLatin1String("item__body"));
}

namespace {

bool IsTag(const QString& tagName, QLatin1String name) {
    return tagName.compare(name, Qt::CaseInsensitive) == 0;
}

// The link's ancestors from the body on (the entry itself being the body
// when it is one); empty when the link is not inside the body.
QVector<DomAncestor> AncestorsInBody(const DomEntry& entry, const DomLink& link) {
    const QLatin1String bodyClass("item__body");
    if (HasClass(entry.className, bodyClass)) return link.ancestors;
    // Ancestors are taken as running from the outside in, so everything after the body's position
    // lies inside the body. IsSearchPageTitle depends on this order too.
    for (int i = 0; i < link.ancestors.size(); ++i)
        if (HasClass(link.ancestors.at(i).className, bodyClass)) return link.ancestors.mid(i + 1);
    return {};
}

bool IsSearchPageTitle(const DomEntry& entry, const DomLink& link) {
    if (!HasClass(link.className, QLatin1String("publication_title"))) return false;
    // Set once the heading has been passed, so the SPAN counts only when it lies inside that H2.
    // Other elements may stand between the two.
    bool inHeading = false;
    for (const DomAncestor& ancestor : AncestorsInBody(entry, link)) {
        if (IsTag(ancestor.tagName, QLatin1String("H2")) &&
            HasClass(ancestor.className, QLatin1String("meta__title")))
            inHeading = true;
        else if (inHeading && IsTag(ancestor.tagName, QLatin1String("SPAN")) &&
                 HasClass(ancestor.className, QLatin1String("hlFld-Title")))
            return true;
    }
    return false;
}

bool IsBodyHeadingLink(const DomEntry& entry, const DomLink& link) {
    for (const DomAncestor& ancestor : AncestorsInBody(entry, link))
        if (IsTag(ancestor.tagName, QLatin1String("H2"))) return true;
    return false;
}

}  // namespace

// Makes three separate passes, strongest rule first, so a link with the title class wins even when
// a weaker match comes earlier in the entry. The pointer returned refers into entry.links and is
// valid only while the entry lives unchanged.
const DomLink* TodayTitleLink(const DomEntry& entry) {
    const QLatin1String titleClass("issue-item__title");
    for (const DomLink& link : entry.links) {
        if (HasClass(link.className, titleClass)) return &link;
        for (const DomAncestor& ancestor : link.ancestors)
            if (HasClass(ancestor.className, titleClass)) return &link;
    }
    for (const DomLink& link : entry.links)
        if (IsSearchPageTitle(entry, link)) return &link;
    for (const DomLink& link : entry.links)
        if (IsBodyHeadingLink(entry, link)) return &link;
    return nullptr;
}

bool IsOpenAccessEntry(const DomEntry& entry) {
    // HasClass is case-sensitive, which is why both the hyphenated and the camel-case spellings
    // are listed.
    static const QLatin1String kClasses[] = {QLatin1String("open-access"), QLatin1String("free-access"),
                                             QLatin1String("full-access"), QLatin1String("openAccess"),
                                             QLatin1String("freeAccess"),  QLatin1String("licensedContent")};
    static const QLatin1String kTexts[] = {QLatin1String("open access"), QLatin1String("free access"),
                                           QLatin1String("full access")};
    for (const DomMark& mark : entry.marks) {
        for (const QLatin1String name : kClasses)
            if (HasClass(mark.className, name)) return true;
        // The whole text must equal one of the phrases once its blanks are simplified: "Open
        // Access" counts, "Open access article" does not.
        const QString text = mark.text.simplified();
        for (const QLatin1String words : kTexts)
            if (text.compare(words, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QStringList TodayEntryAuthors(const DomEntry& entry) {
    QStringList authors;
    for (const DomLink& link : entry.links) {
        if (!HasClass(link.className, QLatin1String("publication_contrib_author"))) continue;
        // The UL may be any ancestor of the link, not just its parent. Author links elsewhere in
        // the entry are left out.
        const bool listed =
            std::any_of(link.ancestors.begin(), link.ancestors.end(), [](const DomAncestor& a) {
                return IsTag(a.tagName, QLatin1String("UL")) &&
                       HasClass(a.className, QLatin1String("meta__authors"));
            });
        const QString name = link.text.simplified();
        if (listed && !name.isEmpty()) authors.append(name);
    }
    return authors;
}

QString TodayEntryDate(const DomEntry& entry) {
    for (const DomText& date : entry.dates) {
        if (!IsTag(date.tagName, QLatin1String("P")) ||
            !HasClass(date.className, QLatin1String("meta__epubDate")))
            continue;
        QString text = date.text.simplified();
        // A label in front of the date: words without digits, then a colon.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // "First published: 12 March 2020" becomes "12 March 2020". In "12 March 2020 10:30"
        // digits stand before the colon, so the text is kept whole.
        if (colon >= 0 &&
            std::none_of(text.begin(), text.begin() + colon, [](QChar c) { return c.isDigit(); }))
            text = text.mid(colon + 1).trimmed();
        // The first matching paragraph decides, even when its text is empty; later ones are not
        // consulted.
        return text;
    }
    return {};
}

QString TodayEntryDoi(const DomEntry& entry) {
    for (const DomInput& input : entry.inputs) {
        if (input.type.trimmed().compare(QLatin1String("hidden"), Qt::CaseInsensitive) != 0) continue;
        const QString doi = BareDoi(input.value);
        // A hidden field that gives no DOI does not end the search, since an entry may hold other
        // hidden inputs first.
        if (!doi.isEmpty()) return doi;
    }
    return {};
}

std::optional<HarvestCandidate> TodayEntryCandidate(const DomEntry& entry) {
    const DomLink* titleLink = TodayTitleLink(entry);
    if (!titleLink) return std::nullopt;
    HarvestCandidate candidate;
    candidate.title = titleLink->text.simplified();
    // Stops at the first link that gives an article address. Without one, the last attempt leaves
    // the address empty and the check below rejects the entry.
    for (const DomLink& link : entry.links) {
        candidate.address = TodayArticleAddress(link.href);
        if (!candidate.address.isEmpty()) break;
    }
    if (candidate.title.isEmpty() || candidate.address.isEmpty()) return std::nullopt;
    ArticleMetadata& shown = candidate.metadata;
    shown.title = candidate.title;
    shown.authors = TodayEntryAuthors(entry);
    shown.publicationDate = TodayEntryDate(entry);
    shown.doi = TodayEntryDoi(entry);
    // The DOI shown by the entry takes precedence; the one in the address only fills the gap.
    if (shown.doi.isEmpty()) shown.doi = DoiInArticleAddress(candidate.address);
    return candidate;
}

QVector<HarvestCandidate> TodayResultCandidates(const PageSnapshot& page, bool openAccessOnly) {
    QVector<HarvestCandidate> candidates;
    if (!page.hasDocument) return candidates;
    for (const DomEntry& entry : page.entries) {
        if (!IsTodayEntry(entry)) continue;
        // An entry inside another is part of it: the outer one speaks for both.
        const int outer = entry.outerEntry;
        // An inner entry is skipped even when its outer one is later dropped for lacking a mark,
        // title or address. An index outside the list is treated as no outer entry.
        if (outer >= 0 && outer < page.entries.size() && IsTodayEntry(page.entries.at(outer))) continue;
        if (openAccessOnly && !IsOpenAccessEntry(entry)) continue;
        if (const auto candidate = TodayEntryCandidate(entry)) candidates.append(*candidate);
    }
    return candidates;
}

int HarvestTodayResults(const PageSnapshot& page, AnalysisListModel& list, const QString& saveFolder,
                        bool openAccessOnly) {
    return PassToList(TodayResultCandidates(page, openAccessOnly), page.url, list, saveFolder);
}

int OlderPageNumber(const PageSnapshot& page) {
    for (const DomLink& link : page.nextLinks) {
        if (link.title.toLower().trimmed() != QLatin1String("next") ||
            link.className != QLatin1String("next"))
            continue;
        const int pagePart = int(link.href.indexOf(QLatin1String("/page/"), 0, Qt::CaseInsensitive));
        if (pagePart < 0) continue;
        // 6 is the length of "/page/". For "/page/3?query=x" the rest is "3?query=x", the number
        // before the query is 3, and the page shown is 2.
        const QString rest = link.href.mid(pagePart + 6);
        const int query = int(rest.indexOf(QLatin1String("?query="), 0, Qt::CaseInsensitive));
        if (query < 0) continue;
        const auto number = PageNumberValue(rest.left(query));
        if (!number) continue;
        return int(*number) - 1;
    }
    return 0;
}

std::optional<PageLinkLocation> FindNextPageLink(const PageSnapshot& page) {
    for (const DomDiv& div : page.divs) {
        if (div.className != QLatin1String("paginationFilter")) continue;
        for (int i = 0; i < div.listEntries.size(); ++i) {
            if (div.listEntries.at(i).className != QLatin1String("selected")) continue;
            // The selected entry is the last one, so there is no further page.
            if (i + 1 >= div.listEntries.size()) return std::nullopt;
            const DomListEntry& candidate = div.listEntries.at(i + 1);
            // A link without an address leads nowhere: clicking it would only
            // wait out the page limit.
            if (!candidate.hasLink || candidate.firstLink.href.isEmpty()) return std::nullopt;
            return PageLinkLocation{div.index, i + 1, candidate.firstLink.href};
        }
        // Reached when the block has no selected entry. The first pagination block alone decides;
        // later ones are not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

const DomLink* TodayNextButton(const PageSnapshot& page) {
    for (const DomLink& link : page.nextLinks) {
        // anchorIndex is what FindNextPageButton passes on to locate the link, so one without a
        // valid index is of no use even if it is named as the next button.
        if (link.href.isEmpty() || link.anchorIndex < 0) continue;
        const QString label = link.ariaLabel.simplified();
        const bool named = HasClass(link.className, QLatin1String("pagination__btn--next")) ||
                           HasClass(link.rel.toLower(), QLatin1String("next")) ||
                           label.compare(QLatin1String("next"), Qt::CaseInsensitive) == 0 ||
                           label.compare(QLatin1String("next page"), Qt::CaseInsensitive) == 0;
        if (named) return &link;
    }
    return nullptr;
}

}  // namespace

std::optional<PageLinkLocation> FindNextPageButton(const PageSnapshot& page) {
    const DomLink* button = TodayNextButton(page);
    if (!button) return std::nullopt;
    // Only the address and the anchor index are set here, whereas FindNextPageLink gives the
    // block's index and the entry's position. Code using a location must handle both forms.
    PageLinkLocation location;
    location.href = button->href;
    location.anchorIndex = button->anchorIndex;
    return location;
}

int TodayPageNumber(const PageSnapshot& page) {
    const DomLink* button = TodayNextButton(page);
    if (!button) return 0;
    const QUrlQuery query(QUrl(button->href).query());
    const QString value = query.queryItemValue(QStringLiteral("startPage"));
    bool ok = false;
    const int number = value.toInt(&ok);
    // A missing, non-numeric, zero or negative startPage gives 0, the value for an unknown page.
    // "startPage=2" on the next button means page 2 is shown.
    return ok && number > 0 ? number : 0;
}

std::optional<PageLinkLocation> NextPageLink(const PageSnapshot& page) {
    if (auto link = FindNextPageLink(page)) return link;
    return FindNextPageButton(page);
}

int CurrentPageNumber(const PageSnapshot& page) {
    const int number = OlderPageNumber(page);
    // 0 stands for "unknown" in both rules, so any other result of the older rule is final.
    return number != 0 ? number : TodayPageNumber(page);
}
