#pragma once
// The local stand-in for the publisher's online library, on 127.0.0.1. Tests
// start one on a free port; `quillmere-testsite --port N` serves the same
// pages to a person trying Quillmere offline.
//
// Routes (all GET):
//   /                          home page: search form and links to every page below
//   /search?query=Q            redirects to /page/1?query=Q
//   /page/N?query=Q            result page N (1..ResultPageCount()) of the catalogue: citation
//                              blocks in "searchResultsList", "access" blocks, PDF(...K) links
//                              with /epdf addresses (some written with &amp;), a
//                              "paginationFilter" whose next links go to /page/N+1?query=Q.
//                              Page 3 carries a hostile script (throws, replaces DOM and
//                              JSON functions in the page's own script world).
//   /book/qm-handbook          a book's table of contents: "citation book" blocks and no
//                              "searchResultsList"
//   /large?blocks=N            one result page with N citation blocks (benchmarks; N <= 20000)
//   /doi/<doi>                 an article's landing page (the title links), also /doi/abs/<doi>
//                              and /doi/full/<doi>
//   /popup                     a link with target=_blank and a window.open() link
//                              (/popup?auto=1 calls window.open() on load)
//   /popup/target, /popup/opened   the pages those open
//   /closer                    a page whose script calls window.close()
//   /alert                     a page that calls alert() and confirm() on load; its title
//                              becomes "confirmed" or "declined"
//   /alert/loop                a page that calls alert() and confirm() twelve times each on
//                              load; its title becomes "survived N" (N confirmations)
//   /bad/no-results, /bad/empty-blocks, /bad/no-href, /bad/huge (5 MB), /bad/deep (nested DIVs),
//   /bad/throwing              pages from which nothing can be harvested
//   /bad/stuck                 a page whose script keeps it busy for 4 s after loading (it
//                              answers no script meanwhile); its title then becomes "free"
//   /doi/<doi>/pdf, /pdfdirect/<doi>.pdf, /login   article reading pages with the PDF viewer
//                              frame, the PDFs, a members-only article: see articlepages.h
//   /today/, /gated/, /strict/, /limited/   the library in the publisher's layout of today, open,
//                              behind a bot check and behind a rate limit: see todaysite.h
//   /account/..., /members/...   institution login pages for the download window's login panel
//                              and the members-only PDF behind them: see loginpages.h
//
// Adding pages: register the route in AddRoutes() (publishersite.cpp), one
// function per family of pages, and list it above. Article reading pages
// (/doi/.../pdf, /doi/.../epdf), PDFs, a login form and misbehaving download
// endpoints belong here too.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>
#include <memory>

#include "httpserver.h"
#include "todaysite.h"

class PublisherSite : public QObject {
    Q_OBJECT
public:
    enum class Access { Free, Licensed, None, NoBlock };

    // One entry of a result page, as the site serves it.
    struct Citation {
        QString blockClass;  // "citation article", "citation book", or something unrecognised
        QString title;
        QString doi;      // the title link goes to /doi/<doi>
        QString pdfText;  // the PDF link's text; "" for a block with the title link only
        QString pdfHref;  // the PDF link's address as the browser resolves it (relative to the site)
        Access access = Access::None;
    };

    explicit PublisherSite(QObject* parent = nullptr);

    // Port 0 takes a free port.
    bool Start(quint16 port = 0);
    QString BaseUrl() const { return m_server.BaseUrl(); }
    QString Url(const QString& pathAndQuery) const { return m_server.Url(pathAndQuery); }
    QString ResultPageUrl(int page, const QString& query = QStringLiteral("protein")) const;
    HttpServer& Server() { return m_server; }
    TodaySite& Today() { return *m_today; }

    static int ResultPageCount();
    // What result page N lists, in order.
    static QVector<Citation> ResultPage(int page);
    static QVector<Citation> BookChapters();

    // Result page N answers only after this long (0: at once).
    void SetResultPageDelay(int page, int delayMs) { m_pageDelays.insert(page, delayMs); }

    // The pages themselves, for tests that load HTML without the server.
    static QByteArray ResultPageHtml(int page, const QString& query);
    static QByteArray LargeResultPageHtml(int blocks);

private:
    void AddRoutes();
    void AddSearchRoutes();
    void AddArticleRoutes();
    void AddBrowserBehaviourRoutes();
    void AddBadPageRoutes();

    HttpServer m_server;
    std::unique_ptr<TodaySite> m_today;
    QHash<int, int> m_pageDelays;
};
