// The result page as the harvest reads it, in the real browser engine
// (offscreen): the page is read once when it has loaded, and that reading
// serves later harvests only while the page stays as it was read. Each way a
// page can change after it has loaded must give a new reading with the
// change in it.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QStringList>
#include <QWebEnginePage>
#include <functional>
#include <optional>
#include <ostream>

#include "browser/gui/browserview.h"
#include "httpserver.h"
#include "search/gui/browserresultpage.h"
#include "support/testhome.h"

namespace {

constexpr int kWaitMs = 30000;

QByteArray ResultsPage(const QString& first) {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><title>results</title></head><body><ul id=\"results\">"
               "<li class=\"search__item\"><div class=\"item__body\"><h2><a href=\"/doi/10.1/a\">%1</a></h2>"
               "<a href=\"/doi/pdf/10.1/a\">PDF</a></div></li>"
               "<li class=\"search__item\"><div class=\"item__body\"><h2><a id=\"second\" "
               "href=\"/doi/10.1/b\">Second</a></h2><a id=\"pdf2\" "
               "href=\"/doi/pdf/10.1/b\">PDF</a></div></li>"
               "</ul></body></html>")
        .arg(first)
        .toUtf8();
}

// The snapshot in a line: the address's path and query, then each entry's
// links as text, with the path of those that have an address.
QString Summary(const PageSnapshot& page) {
    QStringList entries;
    for (const DomEntry& entry : page.entries) {
        QStringList links;
        for (const DomLink& link : entry.links)
            links << (link.href.isEmpty() ? link.text : link.text + "@" + QUrl(link.href).path());
        entries << links.join(',');
    }
    const QUrl url(page.url);
    return url.path() + (url.hasQuery() ? "?" + url.query() : QString()) + " " + entries.join(" | ");
}

const QString kAsLoaded = "/results First,PDF@/doi/pdf/10.1/a | Second,PDF@/doi/pdf/10.1/b";

class PageReading : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        server.Route("/results", [](const HttpRequest&) { return HttpResponse::Text(ResultsPage("First")); });
        server.Route("/other", [](const HttpRequest&) { return HttpResponse::Text(ResultsPage("Other")); });
        view.resize(800, 600);
        view.show();
    }

    bool Load(const QString& path) {
        bool loaded = false;
        const auto connection = QObject::connect(&view, &BrowserView::DocumentComplete,
                                                 [&](const QString&, bool ok) { loaded = ok; });
        view.Navigate(server.Url(path));
        const bool ok = WaitUntil([&] { return loaded; }, kWaitMs);
        QObject::disconnect(connection);
        return ok;
    }

    std::optional<PageSnapshot> Take(BrowserResultPage& page) {
        std::optional<PageSnapshot> snapshot;
        page.TakeSnapshot([&](const PageSnapshot& taken) { snapshot = taken; });
        WaitUntil([&] { return snapshot.has_value(); }, kWaitMs);
        return snapshot;
    }

    // Runs a script of the page's own (not in the program's script world).
    void RunPageScript(const QString& script) {
        bool done = false;
        view.page()->runJavaScript(script, [&](const QVariant&) { done = true; });
        ASSERT_TRUE(WaitUntil([&] { return done; }, kWaitMs));
    }

    QVariant PageValue(const QString& script) {
        std::optional<QVariant> value;
        view.page()->runJavaScript(script, [&](const QVariant& v) { value = v; });
        WaitUntil([&] { return value.has_value(); }, kWaitMs);
        return value.value_or(QVariant());
    }

    HttpServer server;
    BrowserView view;
};

TEST_F(PageReading, ReadOnceWhenLoadedAndKeptWhileThePageStaysTheSame) {
    BrowserResultPage page(view);
    ASSERT_TRUE(Load("/results"));
    EXPECT_EQ(page.Readings(), 1);  // before anyone asks
    for (int request = 0; request < 3; ++request) {
        const std::optional<PageSnapshot> snapshot = Take(page);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(Summary(*snapshot), kAsLoaded);
    }
    EXPECT_EQ(page.Readings(), 1);
}

// The request comes at the moment the page has loaded, while the reading is
// under way: it waits for that reading instead of making a second one.
TEST_F(PageReading, ARequestDuringTheReadingWaitsForIt) {
    BrowserResultPage page(view);
    std::optional<PageSnapshot> snapshot;
    const auto connection = QObject::connect(&view, &BrowserView::DocumentComplete, [&] {
        page.TakeSnapshot([&](const PageSnapshot& taken) { snapshot = taken; });
    });
    view.Navigate(server.Url("/results"));
    ASSERT_TRUE(WaitUntil([&] { return snapshot.has_value(); }, kWaitMs));
    QObject::disconnect(connection);
    EXPECT_EQ(Summary(*snapshot), kAsLoaded);
    EXPECT_EQ(page.Readings(), 1);
}

TEST_F(PageReading, EachDocumentIsReadAfresh) {
    BrowserResultPage page(view);
    ASSERT_TRUE(Load("/results"));
    ASSERT_TRUE(Take(page).has_value());
    ASSERT_TRUE(Load("/other"));
    const std::optional<PageSnapshot> snapshot = Take(page);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(Summary(*snapshot), "/other Other,PDF@/doi/pdf/10.1/a | Second,PDF@/doi/pdf/10.1/b");
    // The same address loaded again is a new document as well.
    ASSERT_TRUE(Load("/other"));
    ASSERT_TRUE(Take(page).has_value());
    EXPECT_EQ(page.Readings(), 3);
}

// A page busy with a script of its own at the moment it has loaded (here the
// test's, sent before the reading): the reading made then goes unanswered
// without a word to the user, and the request that comes later reads the
// page.
TEST_F(PageReading, AReadingAheadThatGoesUnansweredSaysNothing) {
    view.SetScriptTimeout(500);
    QSignalSpy notAnswering(&view, &BrowserView::PageNotAnswering);
    const auto busy = QObject::connect(&view, &BrowserView::DocumentComplete, [this] {
        view.page()->runJavaScript("var t = Date.now(); while (Date.now() - t < 1500) {}");
    });
    BrowserResultPage page(view);
    ASSERT_TRUE(Load("/results"));
    QObject::disconnect(busy);
    WaitUntil([] { return false; }, 2500);
    EXPECT_EQ(notAnswering.count(), 0);
    const std::optional<PageSnapshot> snapshot = Take(page);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(Summary(*snapshot), kAsLoaded);
    EXPECT_EQ(notAnswering.count(), 0);
    EXPECT_EQ(page.Readings(), 2);
}

struct ChangeCase {
    const char* name;
    std::function<void(PageReading&)> change;
    QString expected;  // the summary of the snapshot taken after the change
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class PageChanges : public PageReading, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PageChanges, GiveANewReadingWithTheChange) {
    BrowserResultPage page(view);
    ASSERT_TRUE(Load("/results"));
    const std::optional<PageSnapshot> before = Take(page);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(Summary(*before), kAsLoaded);
    GetParam().change(*this);
    const std::optional<PageSnapshot> after = Take(page);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(Summary(*after), GetParam().expected);
    EXPECT_EQ(page.Readings(), 2);
    // The new reading is kept in its turn.
    ASSERT_TRUE(Take(page).has_value());
    EXPECT_EQ(page.Readings(), 2);
}

std::function<void(PageReading&)> PageScript(const char* script) {
    return [script](PageReading& test) { test.RunPageScript(QString::fromUtf8(script)); };
}

const ChangeCase kChanges[] = {
    {"EntryAdded",
     PageScript("document.getElementById('results').insertAdjacentHTML('beforeend',"
                " '<li class=\"search__item\"><div class=\"item__body\"><h2><a href=\"/doi/10.1/c\">"
                "Third</a></h2></div></li>')"),
     kAsLoaded + " | Third"},
    {"EntryRemoved", PageScript("document.querySelector('#results li').remove()"),
     "/results Second,PDF@/doi/pdf/10.1/b"},
    {"AddressOfALinkChanged",
     PageScript("document.getElementById('pdf2').setAttribute('href', '/doi/pdf/10.1/changed')"),
     "/results First,PDF@/doi/pdf/10.1/a | Second,PDF@/doi/pdf/10.1/changed"},
    {"TextOfALinkChanged", PageScript("document.getElementById('second').firstChild.data = 'Renamed'"),
     "/results First,PDF@/doi/pdf/10.1/a | Renamed,PDF@/doi/pdf/10.1/b"},
    {"AddressOfThePageRewritten", PageScript("history.replaceState(null, '', '/results?page=2')"),
     "/results?page=2 " + kAsLoaded.mid(QStringLiteral("/results ").size())},
    // The rendered text of links may depend on the view's size. The page's
    // own listener tells when the document has heard of it.
    {"ViewResized",
     [](PageReading& test) {
         test.RunPageScript("addEventListener('resize', function () { window.resized = true; })");
         test.view.resize(640, 480);
         ASSERT_TRUE(WaitUntil([&] { return test.PageValue("window.resized === true").toBool(); }, kWaitMs));
     },
     kAsLoaded},
};

INSTANTIATE_TEST_SUITE_P(Page, PageChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
