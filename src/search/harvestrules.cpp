#include "search/harvestrules.h"

#include <cmath>
#include <limits>

#include "search/analysislist.h"

namespace {

const QString kCitationArticle = QStringLiteral("citation article");
const QString kCitationBook = QStringLiteral("citation book");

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
    if (whole > std::numeric_limits<int>::max() || whole < std::numeric_limits<int>::min() + 1.0)
        return std::nullopt;
    return whole;
}

int PassToList(const QVector<HarvestCandidate>& candidates, const QString& referer, AnalysisListModel& list,
               const QString& saveFolder) {
    for (const HarvestCandidate& candidate : candidates)
        list.加入LV1(candidate.title, candidate.address, referer, QStringLiteral("pdf"), saveFolder,
                     QString());
    return int(candidates.size());
}

}  // namespace

bool IsPdfLinkText(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1String("pdf("), Qt::CaseInsensitive) &&
           trimmed.endsWith(QLatin1String("k)"), Qt::CaseInsensitive);
}

QString ArticleAddressFromHref(const QString& href) {
    QString address = href.trimmed();
    address.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    if (address.endsWith(QLatin1String("/epdf"), Qt::CaseInsensitive))
        address = address.left(address.size() - 5) + QLatin1String("/pdf");
    return address;
}

std::optional<HarvestCandidate> CitationCandidate(const DomDiv& block) {
    if (block.links.size() < 2) return std::nullopt;
    HarvestCandidate candidate;
    candidate.title = block.links.first().text.trimmed();
    for (int i = 1; i < block.links.size(); ++i) {
        if (!IsPdfLinkText(block.links.at(i).text)) continue;
        candidate.address = ArticleAddressFromHref(block.links.at(i).href);
        break;
    }
    if (candidate.title.isEmpty() || candidate.address.isEmpty()) return std::nullopt;
    return candidate;
}

QVector<bool> AccessFlags(const PageSnapshot& page) {
    QVector<bool> flags;
    for (const DomDiv& div : page.divs) {
        if (!div.inResultList || div.className != QLatin1String("access")) continue;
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
    if (HarvestResultList(page, list, saveFolder, openAccessOnly) == 0)
        HarvestBookPage(page, list, saveFolder);
}

int 提取当前页码数(const PageSnapshot& page) {
    for (const DomLink& link : page.nextLinks) {
        if (link.title.toLower().trimmed() != QLatin1String("next") ||
            link.className != QLatin1String("next"))
            continue;
        const int pagePart = int(link.href.indexOf(QLatin1String("/page/"), 0, Qt::CaseInsensitive));
        if (pagePart < 0) continue;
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
            if (i + 1 >= div.listEntries.size()) return std::nullopt;
            const DomListEntry& candidate = div.listEntries.at(i + 1);
            // A link without an address leads nowhere: clicking it would only
            // wait out the page limit.
            if (!candidate.hasLink || candidate.firstLink.href.isEmpty()) return std::nullopt;
            return PageLinkLocation{div.index, i + 1, candidate.firstLink.href};
        }
        return std::nullopt;
    }
    return std::nullopt;
}
