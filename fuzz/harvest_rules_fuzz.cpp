// libFuzzer target: the harvest rules on any text the page script could hand
// back. The snapshot JSON is decoded, every rule runs on it, and the page is
// harvested into a real analysis list. Besides "no crash and no undefined
// behaviour", it checks what the analysis and the multi-page run build on:
// every item has a title and a key, keys are unique, the older pages' keys
// never name the reader view ("/epdf"), today's keys are "/doi/pdf/"
// addresses without query or fragment, the open-access choice only ever drops
// items, harvesting a page twice adds nothing, and a next-page link points at
// an element the snapshot really holds, with its address only inside the
// click script's string literal. Of what an entry showed (the metadata an
// item carries): its title is the item's title, its authors and date are
// simplified texts, its DOI is a bare DOI, nothing else is claimed, and the
// list keeps it with the item; today's page gives at most one item per entry
// that sits in no other entry.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QVector>
#include <algorithm>
#include <cstdint>

#include "fuzzcheck.h"
#include "search/analysislist.h"
#include "search/domsnapshot.h"
#include "search/harvestrules.h"

using fuzzcheck::Require;

namespace {

const QString kFolder = QStringLiteral("/tmp/harvest");

// Whether `part` is `whole` with some items left out, the rest in order.
bool IsSubsequence(const QVector<HarvestCandidate>& part, const QVector<HarvestCandidate>& whole) {
    int at = 0;
    for (const HarvestCandidate& candidate : part) {
        while (at < whole.size() &&
               (whole.at(at).title != candidate.title || whole.at(at).address != candidate.address))
            ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

void CheckShown(const HarvestCandidate& candidate) {
    const ArticleMetadata& shown = candidate.metadata;
    Require(shown.title == candidate.title, "the entry showed the item's title", shown.title);
    for (const QString& author : shown.authors)
        Require(!author.isEmpty() && author == author.simplified(), "an author is a simplified name", author);
    Require(shown.publicationDate == shown.publicationDate.simplified(), "the date is simplified",
            shown.publicationDate);
    Require(shown.doi.isEmpty() || BareDoi(shown.doi) == shown.doi, "the DOI is a bare DOI", shown.doi);
    ArticleMetadata rest = shown;
    rest.title.clear();
    rest.authors.clear();
    rest.publicationDate.clear();
    rest.doi.clear();
    Require(rest.IsEmpty(), "an entry shows nothing else");
}

void CheckCandidates(const QVector<HarvestCandidate>& candidates, bool today) {
    for (const HarvestCandidate& candidate : candidates) {
        Require(!candidate.title.isEmpty() && !candidate.address.isEmpty(), "item has title and key",
                candidate.address);
        CheckShown(candidate);
        if (today) {
            Require(candidate.title == candidate.title.simplified(), "today's title simplified",
                    candidate.title);
            const qsizetype route = candidate.address.indexOf(QLatin1String("/doi/pdf/"));
            Require(route >= 0 && route + 9 < candidate.address.size(), "today's key is a /doi/pdf/ address",
                    candidate.address);
            Require(!candidate.address.contains(QLatin1Char('?')) &&
                        !candidate.address.contains(QLatin1Char('#')),
                    "today's key has no query or fragment", candidate.address);
            // An address decodes "&amp;" once, as the page encoded it once: a key
            // still holding "&amp;" (the page encoded it twice) decodes again.
            Require(candidate.address.contains(QLatin1String("&amp;"), Qt::CaseInsensitive) ||
                        TodayArticleAddress(candidate.address) == candidate.address,
                    "today's key is its own key", candidate.address);
        } else {
            Require(candidate.title == candidate.title.trimmed(), "title trimmed", candidate.title);
            Require(!candidate.address.endsWith(QLatin1String("/epdf"), Qt::CaseInsensitive),
                    "the reader view becomes /pdf", candidate.address);
            Require(candidate.address == candidate.address.trimmed(), "key trimmed", candidate.address);
        }
    }
}

// The candidates of each source, with and without the open-access choice.
struct Offered {
    QVector<HarvestCandidate> results[2];
    QVector<HarvestCandidate> book;
    QVector<HarvestCandidate> today[2];
};

Offered CheckSources(const PageSnapshot& page) {
    Offered offered;
    for (const bool openOnly : {false, true}) {
        offered.results[openOnly] = ResultListCandidates(page, openOnly);
        offered.today[openOnly] = TodayResultCandidates(page, openOnly);
        CheckCandidates(offered.results[openOnly], false);
        CheckCandidates(offered.today[openOnly], true);
    }
    offered.book = BookPageCandidates(page);
    CheckCandidates(offered.book, false);
    Require(IsSubsequence(offered.results[true], offered.results[false]),
            "open access only drops result-list items");
    Require(IsSubsequence(offered.today[true], offered.today[false]), "open access only drops today's items");
    int outerEntries = 0;
    for (const DomEntry& entry : page.entries) {
        const int outer = entry.outerEntry;
        const bool nested = outer >= 0 && outer < page.entries.size() && IsTodayEntry(page.entries.at(outer));
        if (IsTodayEntry(entry) && !nested) ++outerEntries;
    }
    Require(offered.today[false].size() <= outerEntries, "one item per outer entry at most");
    Require(AccessFlags(page).size() <= page.divs.size(), "one access flag per block at most");
    return offered;
}

void CheckHarvest(const PageSnapshot& page, const Offered& offered, bool openAccessOnly) {
    QSet<QString> offeredKeys;
    QVector<const HarvestCandidate*> all;
    for (const auto* candidates :
         {&offered.results[openAccessOnly], &offered.book, &offered.today[openAccessOnly]}) {
        for (const HarvestCandidate& candidate : *candidates) {
            offeredKeys.insert(candidate.address);
            all.append(&candidate);
        }
    }

    AnalysisListModel list;
    HarvestCurrentPage(page, list, kFolder, openAccessOnly);
    QSet<QString> keys;
    for (int row = 0; row < list.Count(); ++row) {
        const AnalysisItem& item = list.Item(row);
        Require(offeredKeys.contains(item.key), "a listed key comes from a rule", item.key);
        Require(!keys.contains(item.key), "keys are unique", item.key);
        keys.insert(item.key);
        const bool kept = std::any_of(all.begin(), all.end(), [&item](const HarvestCandidate* candidate) {
            return candidate->address == item.key && candidate->title == item.title &&
                   candidate->metadata == item.metadata;
        });
        Require(kept, "the list keeps what the entry showed", item.key);
        Require(!item.title.isEmpty() && item.type == QLatin1String("pdf") && item.tag == page.url &&
                    item.folder == kFolder && item.status.isEmpty(),
                "a harvested item is a new pdf item of this page", item.key);
    }
    const int count = list.Count();
    HarvestCurrentPage(page, list, kFolder, openAccessOnly);
    Require(list.Count() == count, "harvesting a page twice adds nothing");
}

// The click script holds the address only inside its string literal: with
// that literal taken out, it is the same script for any address.
void CheckClickScript(PageLinkLocation location) {
    const QString script = ClickLinkScript(location);
    const QString href = location.href;
    location.href = QStringLiteral("x");
    const QString plain = ClickLinkScript(location);
    const qsizetype at = plain.indexOf(QLatin1String("\"x\""));
    Require(at >= 0, "click script quotes the address");
    const QString before = plain.left(at);
    const QString after = plain.mid(at + 3);
    Require(
        script.startsWith(before) && script.endsWith(after) && script.size() >= before.size() + after.size(),
        "the address stays inside its literal", script);
    const QString literal = script.mid(before.size(), script.size() - before.size() - after.size());
    const QJsonDocument read = QJsonDocument::fromJson(QByteArray("[") + literal.toUtf8() + QByteArray("]"));
    // (An address with half a surrogate pair cannot be written as UTF-8.)
    if (href.isValidUtf16())
        Require(read.isArray() && read.array().size() == 1 && read.array().at(0).toString() == href,
                "the literal reads back as the address", literal);
}

void CheckPageLinks(const PageSnapshot& page) {
    if (const auto link = FindNextPageLink(page)) {
        Require(!link->href.isEmpty() && link->anchorIndex < 0, "next link has an address");
        bool found = false;
        for (const DomDiv& div : page.divs) {
            if (div.index != link->divIndex || link->entryIndex < 0 ||
                link->entryIndex >= div.listEntries.size())
                continue;
            const DomListEntry& entry = div.listEntries.at(link->entryIndex);
            if (entry.hasLink && entry.firstLink.href == link->href) found = true;
        }
        Require(found, "next link is a link of the snapshot", link->href);
        CheckClickScript(*link);
    }
    if (const auto button = FindNextPageButton(page)) {
        Require(!button->href.isEmpty() && button->anchorIndex >= 0,
                "next button has an address and a place");
        bool found = false;
        for (const DomLink& link : page.nextLinks)
            if (link.anchorIndex == button->anchorIndex && link.href == button->href) found = true;
        Require(found, "next button is a link of the snapshot", button->href);
        CheckClickScript(*button);
    }
    if (const auto next = NextPageLink(page))
        Require(!next->href.isEmpty(), "the run's next link has an address");
    Require(TodayPageNumber(page) >= 0, "today's page number is not negative");
    CurrentPageNumber(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PageSnapshot page =
        SnapshotFromJson(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!page.hasDocument) {
        Require(
            page.divs.isEmpty() && page.entries.isEmpty() && page.nextLinks.isEmpty() && page.url.isEmpty(),
            "no document gives an empty snapshot");
        Require(!NextPageLink(page) && CurrentPageNumber(page) == 0, "no document has no next page");
    }
    const Offered offered = CheckSources(page);
    CheckHarvest(page, offered, (size & 1) != 0);
    CheckPageLinks(page);
    return 0;
}
