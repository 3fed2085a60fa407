#pragma once
// The publisher's library as it is built today, beside the older pages of the
// test library: result lists in three layouts (entries of a journal's table
// of contents, "issue-item"; entries of the search page, li.search__item >
// div.item__body with the title, authors, date and a hidden DOI input; and
// both kinds mixed on one page), with PDF links under /doi/pdf/, /doi/epdf/
// and /doi/pdfdirect/, open-access marks and a pagination button; reading
// pages with the article's citation meta tags that name the PDF in
// <meta name="citation_pdf_url">, in a /doi/pdfdirect/ link or in a viewer
// frame with its attributes in another order; the PDFs under /doi/pdfdirect/.
//
// The same library is served in four sections, each under its own prefix:
//   /today/     open to everyone
//   /gated/     behind a bot check: without a valid clearance cookie every
//               page is a 403 "Just a moment..." page whose script sets the
//               cookie after a short delay and reloads. The cookie is bound to
//               the User-Agent that earned it (another one is sent back to the
//               check).
//   /strict/    the same check, but the clearance also needs a browser's own
//               navigation (Sec-Fetch-Mode: navigate); refused with 503.
//   /limited/   a rate limit: past kRequestsPerSecond requests within one
//               second, 429 with Retry-After: 1.
//
// Routes of each section P:
//   P action/doSearch?AllField=Q&startPage=N   result page N+1 (N from 0; empty is 0)
//                     &layout=bodies|mixed      in the search page's layout, or both mixed
//                                               (odd entries as bodies); else "issue-item"
//   P doi/<doi>, P doi/abs/<doi>, P doi/full/<doi>   an article's landing page
//   P doi/pdf/<doi>, P doi/epdf/<doi>               its reading page
//   P doi/pdfdirect/<doi>                           its PDF (a query is ignored)
//   P large?entries=N[&layout=L]                    one result page of N entries (benchmarks; N <= 20000)
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class HttpServer;
struct HttpRequest;
struct HttpResponse;

class TodaySite {
public:
    enum class Gate { None, BotCheck, BrowserOnly };
    struct Section {
        QString prefix;  // "/today/"
        Gate gate = Gate::None;
        bool rateLimited = false;
    };

    enum class PdfRoute { Pdf, Epdf, PdfDirect, None };
    // How the reading page names the PDF.
    enum class Reading { CitationMeta, PdfDirectLink, FrameAttributesReordered };
    // How a result page writes its entries.
    enum class Layout { IssueItems, Bodies, Mixed };
    struct Article {
        QString doi;
        QString title;
        PdfRoute route = PdfRoute::Pdf;
        QString openAccessMark;         // "Open Access", "Free Access" or "" (subscription)
        bool bodyHeadingTitle = false;  // title as .item__body h2 a instead of a.issue-item__title
        Reading reading = Reading::CitationMeta;
        // What the search page's entry shows and the reading page's citation
        // meta tags say.
        QStringList authors;   // some with names beyond ASCII
        QString epubDate;      // the entry's date: "12 March 2021"
        QString citationDate;  // the reading page's: "2021/03/12"
        QString journal;
        QString volume;
        QString issue;
        QString firstPage;
        QString lastPage;
        QString publisher;
        // Citation meta tags the reading page leaves out ("citation_issue").
        QStringList omittedCitations;
    };

    static constexpr int kRequestsPerSecond = 5;

    // Registers every section on the server.
    explicit TodaySite(HttpServer& server);

    static QVector<Section> Sections();
    static int ResultPageCount();
    static int EntriesPerPage();
    // The entries of result page N (1..ResultPageCount()), in order.
    static QVector<Article> ResultPage(int page);
    // Every article with a PDF link, each once, in the order of the pages.
    static QVector<Article> Articles();
    // One page of N entries, all with PDF links.
    static QByteArray LargeResultPageHtml(int entries, Layout layout = Layout::IssueItems);
    // Whether entry number N (from 1) of a page in that layout is written as
    // a search page's body entry.
    static bool WrittenAsBody(Layout layout, int number);

    // Paths inside a section; the search path of page N, the key the harvest
    // gives an article, and the address its reading page leads to.
    static QString ResultPagePath(const QString& prefix, int page,
                                  const QString& query = QStringLiteral("protein"),
                                  Layout layout = Layout::IssueItems);
    static QString ArticleKeyPath(const QString& prefix, const QString& doi);
    static QString PdfUrl(const QString& baseUrl, const QString& prefix, const QString& doi);

    // The home page's list entries that lead here.
    static QString HomePageLinks();

    // How long the bot check's page waits before its script sets the cookie.
    void SetChallengeDelayMs(int ms) { m_challengeDelayMs = ms; }

    // Every request the sections answered, in order.
    struct Visit {
        qint64 atMs = 0;  // since the site started
        QString path;
        int status = 0;
        QByteArray userAgent;
        bool navigation = false;  // Sec-Fetch-Mode: navigate
    };
    const QVector<Visit>& Visits() const { return m_visits; }
    void ClearVisits() { m_visits.clear(); }

private:
    HttpResponse Answer(const Section& section, const HttpRequest& request);
    bool Cleared(const Section& section, const HttpRequest& request) const;
    HttpResponse Challenge(const Section& section, const HttpRequest& request) const;
    QByteArray ClearanceFor(const QByteArray& userAgent) const;
    bool OverRateLimit(const QString& prefix, qint64 nowMs);

    QByteArray m_secret;
    QElapsedTimer m_clock;
    int m_challengeDelayMs = 800;
    QVector<Visit> m_visits;
    QHash<QString, QVector<qint64>>
        m_recent;  // per rate-limited section: times of the last second's requests
};
