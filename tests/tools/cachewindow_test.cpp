// The cache viewer offscreen: on a cache folder written by the test (listing,
// sorting, deleting, the Cookie rule, copying out, all users), on the real
// cache the browser fills from the test site, and from the menus.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "app/hostdescription.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "publishersite.h"
#include "browser/gui/browserprofile.h"
#include "search/gui/searchwindow.h"
#include "support/filefixtures.h"
#include "support/findcontrol.h"
#include "support/modalwindow.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"
#include "tools/browsercache.h"
#include "tools/gui/cachewindow.h"
#include "tools/gui/copydialog.h"

namespace {

// The search stops at direct children because control names repeat: the copy dialog has a Command1
// of its own, and a deeper search could return a nested control.
template <typename T>
T* Control(QWidget* window, const char* name) {
    return FindControl<T>(window, QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
}

// click() runs the connected slots before it returns, so a test can check the outcome on the next
// line without waiting.
void Click(QWidget* window, const char* button) {
    Control<QPushButton>(window, button)->click();
}

// The model is asked for on each call instead of being kept, so the helpers still work after a
// test has replaced its window.
QAbstractItemModel* Rows(QWidget* window) {
    return Control<QTreeView>(window, "ListView1")->model();
}

// Reads the displayed text in the model's present row order, so a test sees the effect of sorting.
QStringList Column(QWidget* window, int column) {
    QStringList texts;
    QAbstractItemModel* rows = Rows(window);
    for (int row = 0; row < rows->rowCount(); ++row) texts << rows->index(row, column).data().toString();
    return texts;
}

// Compares the whole address and gives -1 when it is not listed. Works in the listing of the
// user's own cache, where column 0 holds the address; the listing of all users has the owner
// there.
int RowOf(QWidget* window, const QString& url) {
    return int(Column(window, 0).indexOf(url));
}

// The old selection is dropped first, so an empty list of rows leaves nothing selected. The rows
// are then added one by one, each over its full width.
void Select(QWidget* window, const QList<int>& rows) {
    auto* list = Control<QTreeView>(window, "ListView1");
    list->selectionModel()->clearSelection();
    for (const int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The header block contains NUL bytes between its lines, so its length has to be given: built from
// the literal alone, the array would end after the status line.
FixtureEntry Entry(
    const QByteArray& address, const QByteArray& body,
    const QByteArray& headers = QByteArray("HTTP/1.1 200 OK\0Content-Type: application/pdf\0\0", 48)) {
    FixtureEntry entry;
    // The key has a prefix in front of the address. The tests expect the bare address in the URL
    // column, so the viewer has to strip it.
    entry.key = "1/0/" + address;
    entry.body = body;
    entry.headers = headers;
    return entry;
}

class CacheViewer : public ::testing::Test {
protected:
    // Builds a home with four entries before the window is made. Their body sizes are 100, 9, 10
    // and 11 bytes, which sort differently as numbers and as text: as text the order would be 10,
    // 100, 11, 9. A test that adds or resizes an entry here must also adjust the counts and sizes
    // expected below.
    void SetUp() override {
        SetHostDescription(QStringLiteral("Debian GNU/Linux 版本:12 (bookworm) (内部版本:6.1.0)[64位]"));
        me = {QStringLiteral("me"), testhome::MakeFolder(QStringLiteral("me"))};
        root = me.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser-cache");
        // The last argument gives this entry the extra files ending in _1 and _s beside its _0
        // file, which the deletion and all-users tests rely on.
        paper =
            WriteFixtureEntry(root, Entry("https://site.test/papers/paper.pdf", QByteArray(100, 'p')), true);
        figure = WriteFixtureEntry(root, Entry("https://site.test/fig.png?size=9", QByteArray(9, 'f')));
        // The length 56 is made of 15 bytes of status line, 38 of content type and 3 NULs.
        page = WriteFixtureEntry(
            root, Entry("https://site.test/", QByteArray(10, 'h'),
                        QByteArray("HTTP/1.1 200 OK\0Content-Type: text/html; charset=utf-8\0\0", 56)));
        // The word Cookie in this address is what exempts the entry from deletion in the tests
        // below.
        cookie = WriteFixtureEntry(root, Entry("https://site.test/Cookie-policy", "cookie page"));
        window = std::make_unique<CacheWindow>(CacheLocations{root, me, {me}});
    }

    UserHome me;
    // The last four hold the paths returned for the written entries; the tests compare them with
    // the FilePath column and look for them on disk.
    QString root, paper, figure, page, cookie;
    std::unique_ptr<CacheWindow> window;
};

TEST_F(CacheViewer, MyCacheListsEveryEntryWithTypeBodySizeAndFile) {
    EXPECT_EQ(window->objectName(), QStringLiteral("fIEcache"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("IE浏览器Cookie 缓存和历史列表-Quillmere"));
    // Making the window lists nothing: the counter and the rows stay at their initial state until
    // a button is clicked.
    EXPECT_EQ(Control<QLabel>(window.get(), "Label1")->text(), QStringLiteral("000"));
    EXPECT_EQ(Rows(window.get())->rowCount(), 0);
    const QStringList headers{QStringLiteral("URL"), QStringLiteral("TYPE"), QStringLiteral("SIZE(Byte)"),
                              QStringLiteral("FilePath")};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(Rows(window.get())->headerData(column, Qt::Horizontal).toString(), headers[column]);

    Click(window.get(), "Command1");
    // The paper has three files on disk but counts once, because this mode gives one row per
    // entry.
    EXPECT_EQ(Control<QLabel>(window.get(), "Label1")->text(), QStringLiteral("共有4 个文件"));
    const int row = RowOf(window.get(), QStringLiteral("https://site.test/papers/paper.pdf"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Column(window.get(), 1)[row], QStringLiteral("pdf"));
    EXPECT_EQ(Column(window.get(), 2)[row], QStringLiteral("100"));
    EXPECT_EQ(Column(window.get(), 3)[row], paper);
    // The type comes from the address path, with the query left out: fig.png?size=9 gives png.
    EXPECT_EQ(
        Column(window.get(), 1)[RowOf(window.get(), QStringLiteral("https://site.test/fig.png?size=9"))],
        QStringLiteral("png"));
    // This address has no file name and so no type, although its stored headers say text/html.
    EXPECT_EQ(Column(window.get(), 1)[RowOf(window.get(), QStringLiteral("https://site.test/"))], QString());
    // The list refuses editing.
    EXPECT_EQ(Control<QTreeView>(window.get(), "ListView1")->editTriggers(),
              QAbstractItemView::NoEditTriggers);
}

TEST_F(CacheViewer, SizesSortAsNumbersAndEachClickReversesTheOrder) {
    Click(window.get(), "Command1");
    QHeaderView* header = Control<QTreeView>(window.get(), "ListView1")->header();
    // Emitting the header's signal takes the place of a mouse click on the column title.
    Q_EMIT header->sectionClicked(2);
    const QStringList first = Column(window.get(), 2);
    Q_EMIT header->sectionClicked(2);
    const QStringList second = Column(window.get(), 2);
    const QStringList ascending{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                                QStringLiteral("100")};
    const QStringList descending{QStringLiteral("100"), QStringLiteral("11"), QStringLiteral("10"),
                                 QStringLiteral("9")};
    // The direction of the first click is left open; what counts is that the second reverses it.
    // Sorting as text would fail in both directions.
    EXPECT_TRUE((first == ascending && second == descending) || (first == descending && second == ascending))
        << qPrintable(first.join(',')) << " then " << qPrintable(second.join(','));
    // Rows listed later are appended, not sorted in.
    WriteFixtureEntry(root, Entry("https://site.test/zzz.bin", QByteArray(50, 'z')));
    Click(window.get(), "Command1");
    // Four old entries and the new one make five, so the second click refills the list. Adding to
    // the old rows would give nine.
    EXPECT_EQ(Rows(window.get())->rowCount(), 5);
}

TEST_F(CacheViewer, DeletingRemovesTheEntryFilesButNeverACookieAddress) {
    Click(window.get(), "Command1");
    // The row is looked up by address, as the order of the listing is not fixed.
    Select(window.get(), {RowOf(window.get(), QStringLiteral("https://site.test/papers/paper.pdf"))});
    Click(window.get(), "Command2");
    // Cutting the last two characters, the "_0", leaves the stem that the three files share.
    for (const char* suffix : {"_0", "_1", "_s"})
        EXPECT_FALSE(QFileInfo::exists(paper.chopped(2) + QLatin1String(suffix)));
    EXPECT_TRUE(QFileInfo::exists(figure));
    EXPECT_EQ(Rows(window.get())->rowCount(), 3);  // listed again in the same mode

    // This button needs no selection: it takes the entries still listed and leaves the one with
    // the Cookie address.
    Click(window.get(), "Command3");
    EXPECT_FALSE(QFileInfo::exists(figure));
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_TRUE(QFileInfo::exists(cookie));
    EXPECT_EQ(Column(window.get(), 0), QStringList{QStringLiteral("https://site.test/Cookie-policy")});
    EXPECT_EQ(Control<QLabel>(window.get(), "Label1")->text(), QStringLiteral("共有1 个文件"));
}

TEST_F(CacheViewer, DeletingNothingStillRemovesEmptyFoldersAndListsAgain) {
    // Two nested folders without files. They add two rows to ListView3, so the counts below are 4
    // with them and 2 once they are gone.
    QDir().mkpath(root + QStringLiteral("/Cache/left-empty/inner"));
    Click(window.get(), "Command7");
    EXPECT_EQ(Control<QTreeView>(window.get(), "ListView3")->model()->rowCount(), 4);
    // An empty selection, so the click below has no file to delete and what disappears is due to
    // the tidying of folders.
    Select(window.get(), {});
    Click(window.get(), "Command2");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Cache/left-empty")));
    EXPECT_TRUE(QFileInfo::exists(paper));
    EXPECT_EQ(Control<QTreeView>(window.get(), "ListView3")->model()->rowCount(), 2);
    // The owner prefix appears only in the listing of all users, so the refresh has kept the mode
    // chosen by Command7.
    EXPECT_TRUE(Column(window.get(), 0).first().startsWith(QStringLiteral("用户:")));
}

TEST_F(CacheViewer, AllUsersListsOnlyThisProgramsFoldersAndKeepsTextFilesAndCookieEntries) {
    const UserHome ann{QStringLiteral("ann"), testhome::MakeFolder(QStringLiteral("ann"))};
    const UserHome ben{QStringLiteral("ben"), testhome::MakeFolder(QStringLiteral("ben"))};
    const QString anns = ann.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser-cache");
    // Plain bytes are enough for this file, since this mode lists files and does not need a
    // readable entry.
    WriteBytes(anns + QStringLiteral("/Cache/Cache_Data/4444444444444444_0"), "ann's entry");
    WriteBytes(anns + QStringLiteral("/readme.txt"), "kept");
    // Ben has a browser-cache folder too, but under another program's name, so it must be neither
    // listed nor deleted.
    const QString bens =
        ben.home + QStringLiteral("/.local/share/Other/browser-cache/Cache/Cache_Data/5555555555555555_0");
    WriteBytes(bens, "another program");
    // The fixture's window knows one user, so a new one with three homes replaces it.
    window = std::make_unique<CacheWindow>(CacheLocations{root, me, {me, ann, ben}});

    Click(window.get(), "Command7");
    QAbstractItemModel* users = Control<QTreeView>(window.get(), "ListView2")->model();
    // Me and ann remain. Ben has no folder of this program and gets no row.
    ASSERT_EQ(users->rowCount(), 2);
    EXPECT_EQ(users->index(1, 0).data().toString(), QStringLiteral("ann"));
    EXPECT_EQ(users->index(1, 1).data().toString(), anns);
    // The window is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the list would appear with its window.
    EXPECT_FALSE(Control<QTreeView>(window.get(), "ListView2")->isVisibleTo(window.get()));
    QStringList owners = Column(window.get(), 0);
    // Keeps the first occurrence of each owner, so the result also shows the order in which the
    // users are listed.
    owners.removeDuplicates();
    EXPECT_EQ(owners, (QStringList{QStringLiteral("用户:me"), QStringLiteral("用户:ann")}));
    EXPECT_EQ(Rows(window.get())->rowCount(), 8);  // four entries, the paper's _1 and _s, ann's two files
    EXPECT_EQ(Control<QLabel>(window.get(), "Label1")->text(), QStringLiteral("共有8 个文件"));
    EXPECT_FALSE(Column(window.get(), 3).join(QLatin1Char('\n')).contains(QStringLiteral("/ben/")));

    Click(window.get(), "Command3");
    // Two files survive: the entry with the Cookie address and the text file, which is no cache
    // entry.
    EXPECT_EQ(Column(window.get(), 3), (QStringList{cookie, anns + QStringLiteral("/readme.txt")}));
    // Ann's cache folder held nothing but the deleted entry, so it goes as well, while the folder
    // of the readme stays.
    EXPECT_FALSE(QFileInfo::exists(anns + QStringLiteral("/Cache")));
    EXPECT_TRUE(QFileInfo::exists(bens));
    EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(CacheViewer, CopyingAnEntryGivesItsBodyUnderItsAddressName) {
    Click(window.get(), "Command1");
    Select(window.get(), {RowOf(window.get(), QStringLiteral("https://site.test/papers/paper.pdf")),
                          RowOf(window.get(), QStringLiteral("https://site.test/"))});
    // Nothing in the test creates this folder, so the copy has to make it.
    const QString target = testhome::Root() + QStringLiteral("/copies");
    QString caption;
    QStringList given;
    // The click does not return while the dialog is open, so the dialog is driven from the second
    // function.
    const bool opened =
        WithModalWindow([&] { Click(window.get(), "Command6"); },
                        [&](QWidget* modal) {
                            caption = modal->windowTitle();
                            auto* dialog = qobject_cast<CopyDialog*>(modal);
                            // A failed ASSERT leaves this lambda and not the test. The list given
                            // then stays empty, and the size check further down stops the test.
                            ASSERT_NE(dialog, nullptr);
                            given = dialog->SourceFiles();
                            // The spy has to exist before the click, or a run that ends quickly
                            // would be missed.
                            QSignalSpy finished(dialog, &CopyDialog::RunFinished);
                            dialog->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(target);
                            dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
                            // Waits while the dialog is still open, because the source files
                            // vanish when it closes.
                            WaitUntil([&] { return finished.count() == 1; }, 10000);
                        });
    ASSERT_TRUE(opened);
    EXPECT_EQ(caption, QStringLiteral("复制文件：2 个文件..."));
    ASSERT_EQ(given.size(), 2);
    // An address that ends in a slash has no file name and is saved as index.html. Sorting by name
    // makes the comparison independent of the copy order.
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("index.html"), QStringLiteral("paper.pdf")}));
    // Exactly the 100 body bytes are expected, without the key and headers stored in the same
    // entry.
    EXPECT_EQ(ReadBytes(target + QStringLiteral("/paper.pdf")), QByteArray(100, 'p'));
    EXPECT_EQ(ReadBytes(target + QStringLiteral("/index.html")), QByteArray(10, 'h'));
    // The bodies handed over are gone once the dialog has closed.
    for (const QString& path : given) EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
}

TEST_F(CacheViewer, ACodedEntryIsCopiedDecodedAndOneThatCannotBeIsNamedInstead) {
    // Hides the fixture's member of the same name. The repeated text compresses well, so the
    // stored size and the decoded size are far apart.
    QByteArray page;
    for (int i = 0; i < 300; ++i) page += "<p>news item " + QByteArray::number(i) + "</p>";
    // The NULs are added as single characters, because a literal that contains them would be cut
    // at the first. Each caller adds its coding line and the two closing NULs.
    const QByteArray html = QByteArray("HTTP/1.1 200 OK") + '\0' + "Content-Type: text/html" + '\0';
    const QByteArray gzipped = transfertest::Gzip(page);
    WriteFixtureEntry(
        root, Entry("https://site.test/news/", gzipped, html + "Content-Encoding: gzip" + '\0' + '\0'));
    // The body is not real Brotli data: the Content-Encoding header alone has to mark the entry as
    // one that cannot be decoded.
    WriteFixtureEntry(root, Entry("https://site.test/brotli.html", "br-coded bytes",
                                  html + "Content-Encoding: br" + '\0' + '\0'));
    Click(window.get(), "Command1");
    QAbstractItemModel* rows = Rows(window.get());
    const int news = RowOf(window.get(), QStringLiteral("https://site.test/news/"));
    const int brotli = RowOf(window.get(), QStringLiteral("https://site.test/brotli.html"));
    const int plain = RowOf(window.get(), QStringLiteral("https://site.test/papers/paper.pdf"));
    ASSERT_GE(news, 0);
    ASSERT_GE(brotli, 0);
    // The column shows the size as stored, and says so.
    EXPECT_EQ(rows->headerData(2, Qt::Horizontal).toString(), QStringLiteral("SIZE(Byte)"));
    EXPECT_EQ(rows->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("缓存中保存的大小：服务器压缩传送的文件为压缩后的大小，复制时解压"));
    EXPECT_EQ(Column(window.get(), 2)[news], QString::number(gzipped.size()));
    EXPECT_EQ(rows->index(news, 2).data(Qt::ToolTipRole).toString(),
              QStringLiteral("gzip 压缩后的大小，复制时解压"));
    EXPECT_EQ(rows->index(brotli, 2).data(Qt::ToolTipRole).toString(),
              QStringLiteral("br 压缩后的大小，本程序无法解压，不能复制"));
    // An entry stored without a coding gets no tooltip, since its size is that of the copied file.
    EXPECT_EQ(rows->index(plain, 2).data(Qt::ToolTipRole).toString(), QString());

    // Three entries are chosen and two can be copied, which is why the caption below counts 2.
    Select(window.get(), {news, brotli, plain});
    const QString target = testhome::Root() + QStringLiteral("/copies");
    QString caption;
    std::vector<ShownMessage> shownBefore;
    const bool opened =
        WithModalWindow([&] { Click(window.get(), "Command6"); },
                        [&](QWidget* modal) {
                            // Copied at the moment the dialog is open. Reading the messages after
                            // it has closed could not show that the notice came first.
                            shownBefore = Prompts().messages;
                            caption = modal->windowTitle();
                            auto* dialog = qobject_cast<CopyDialog*>(modal);
                            ASSERT_NE(dialog, nullptr);
                            QSignalSpy finished(dialog, &CopyDialog::RunFinished);
                            dialog->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(target);
                            dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
                            WaitUntil([&] { return finished.count() == 1; }, 10000);
                        });
    ASSERT_TRUE(opened);
    ASSERT_EQ(shownBefore.size(), 1u) << "said before the copy dialog opens";
    EXPECT_EQ(shownBefore[0].text, QStringLiteral("以下缓存文件无法解压，未复制：\n"
                                                  "https://site.test/brotli.html（压缩格式 br 无法解压）"));
    EXPECT_EQ(shownBefore[0].look, MessageLook::Information);
    EXPECT_EQ(caption, QStringLiteral("复制文件：2 个文件..."));
    // The news address ends in a slash and becomes index.html; brotli.html is absent because it
    // was left out with a notice.
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("index.html"), QStringLiteral("paper.pdf")}));
    // The copy equals the text before compression, so it has been decoded and not just taken from
    // the cache.
    EXPECT_EQ(ReadBytes(target + QStringLiteral("/index.html")), page);
}

// --- the real cache ------------------------------------------------------------

// Loads addresses one after the other in a page of the program's browser profile.
class BrowserLoads {
public:
    // The page uses the shared profile, so what it loads lands in the cache folder that the viewer
    // reads. It must be gone before testmain.cpp releases that profile, which the destructor
    // ensures.
    BrowserLoads() : m_page(new QWebEnginePage(SharedBrowserProfile())) {}
    ~BrowserLoads() { delete m_page; }
    // The result tells that loading ended within 20 seconds, not that it succeeded: the flag of
    // the signal is ignored.
    bool Load(const QString& address) {
        bool done = false;
        const auto connection =
            QObject::connect(m_page, &QWebEnginePage::loadFinished, [&](bool) { done = true; });
        m_page->load(QUrl(address));
        const bool finished = WaitUntil([&] { return done; }, 20000);
        // The lambda writes to a local variable. After a timeout a late signal would still reach
        // it, so the connection is cut before the function returns.
        QObject::disconnect(connection);
        return finished;
    }

private:
    QWebEnginePage* m_page;
};

// The browser profile outlives a single test, so entries of other sites may lie in the same
// folder; the base address filters them out. The map sorts its addresses, which makes its keys
// easy to compare.
QMap<QString, qint64> CachedSizes(const QString& baseUrl) {
    QMap<QString, qint64> sizes;
    for (const CacheEntry& entry : ListCacheEntries(CacheEntriesFolder(BrowserCacheFolder())))
        if (entry.address.startsWith(baseUrl)) sizes.insert(entry.address, entry.bodySize);
    return sizes;
}

// Asks the server directly. A new network manager has no cache of its own, so the length is that
// of the served body and can check the sizes read from the browser's files. A reply that does not
// finish in 10 seconds gives what has arrived so far.
QByteArray Fetch(const QString& address) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(address)));
    WaitUntil([&] { return reply->isFinished(); }, 10000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

class RealCache : public ::testing::Test {
protected:
    // The routes are set before the pages load, since the loads request them. A failed ASSERT in
    // here keeps the test body from running.
    void SetUp() override {
        SetHostDescription(QStringLiteral("Debian GNU/Linux 版本:12 (bookworm) (内部版本:6.1.0)[64位]"));
        ASSERT_TRUE(site.Start());
        site.Server().Route(QStringLiteral("/Cookie-policy.html"),
                            [](const HttpRequest&) { return HttpResponse::Text("<p>our cookies</p>"); });
        // An hour of validity lets the engine answer from its cache without asking the server. The
        // clearing test depends on this.
        site.Server().Route(QStringLiteral("/fresh.html"), [](const HttpRequest&) {
            return HttpResponse::Text("<p>fresh for an hour</p>").Header("Cache-Control", "max-age=3600");
        });
        site.Server().Route(QStringLiteral("/sign-in"), [](const HttpRequest&) {
            return HttpResponse::Text("<p>set</p>").Header("Set-Cookie", "keepme=1; Max-Age=3600; Path=/");
        });
        // Returns the Cookie header it received, so a test can see what the browser sends. With
        // no-store, a repeated load would reach the server again.
        site.Server().Route(QStringLiteral("/echo"), [](const HttpRequest& request) {
            return HttpResponse::Text(request.Header("Cookie")).Header("Cache-Control", "no-store");
        });
        pages = {site.Url(QStringLiteral("/")), site.ResultPageUrl(1),
                 site.Url(QStringLiteral("/Cookie-policy.html")), site.Url(QStringLiteral("/fresh.html"))};
        for (const QString& address : pages) ASSERT_TRUE(browser.Load(address)) << qPrintable(address);
        // The end of a page load does not mean that its entry is on disk, as the engine writes the
        // cache on its own time. The wait lasts until the four addresses can be read from the
        // folder.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const QMap<QString, qint64> sizes = CachedSizes(site.BaseUrl());
                return std::all_of(pages.begin(), pages.end(),
                                   [&](const QString& p) { return sizes.contains(p); });
            },
            20000));
    }

    // Counts since the server started, so a test that wants one step takes the difference of two
    // calls.
    int RequestsFor(const QString& path) {
        return int(std::count_if(site.Server().Requests().begin(), site.Server().Requests().end(),
                                 [&](const HttpRequest& r) { return r.path == path; }));
    }

    // The order matters: members are destroyed from the last to the first, so the page ends before
    // the server it loads from.
    PublisherSite site;
    BrowserLoads browser;
    QStringList pages;
};

TEST_F(RealCache, ListsTheLoadedPagesWithTheirSizesAndDeletesThemOnDisk) {
    const QMap<QString, qint64> sizes = CachedSizes(site.BaseUrl());
    // Compares the size read from the cache files with a fresh answer of the server for each page.
    for (const QString& address : pages)
        EXPECT_EQ(sizes.value(address), Fetch(address).size()) << qPrintable(address);

    // Takes the locations the program itself would use, not ones made up by the test.
    CacheWindow window(SystemCacheLocations());
    Click(&window, "Command1");
    const int row = RowOf(&window, site.ResultPageUrl(1));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Column(&window, 2)[row], QString::number(sizes.value(site.ResultPageUrl(1))));
    const QString file = Column(&window, 3)[row];
    EXPECT_TRUE(QFileInfo::exists(file));
    Select(&window, {row});
    Click(&window, "Command2");
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(RowOf(&window, site.ResultPageUrl(1)), -1);

    // The result page is already deleted, so this removes the rest of the site's entries except
    // the one with the Cookie address.
    Click(&window, "Command3");
    const QMap<QString, qint64> left = CachedSizes(site.BaseUrl());
    EXPECT_EQ(left.keys(), QStringList{site.Url(QStringLiteral("/Cookie-policy.html"))});
}

TEST_F(RealCache, ClearingFromTheDownloadWindowEmptiesTheCacheButCookieEntriesAndKeepsTheCookies) {
    // Stores a cookie that lasts an hour, so it is still valid when the echo page is loaded at the
    // end.
    ASSERT_TRUE(browser.Load(site.Url(QStringLiteral("/sign-in"))));
    auto* download = new FileDownloadWindow(TestDownloads());
    auto* tools = download->findChild<QMenu*>(QStringLiteral("menu工具"));
    ASSERT_NE(tools, nullptr);
    // Clearing is expected as the last entry of this menu; an entry added after it would break the
    // test.
    QAction* clear = tools->actions().last();
    EXPECT_EQ(clear->objectName(), QStringLiteral("menu清空IE浏览器缓存"));
    EXPECT_EQ(clear->text(), QStringLiteral("清空IE浏览器缓存"));
    clear->trigger();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("IE缓存清空完毕！")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Information);
    EXPECT_EQ(CachedSizes(site.BaseUrl()).keys(),
              QStringList{site.Url(QStringLiteral("/Cookie-policy.html"))});

    // The engine fetches again what it had cached as fresh, and still sends the cookie.
    const int before = RequestsFor(QStringLiteral("/fresh.html"));
    // Had the entry survived, the engine could have answered from it and the count would not rise.
    // One more request shows that the page came from the server.
    ASSERT_TRUE(browser.Load(site.Url(QStringLiteral("/fresh.html"))));
    EXPECT_EQ(RequestsFor(QStringLiteral("/fresh.html")), before + 1);
    ASSERT_TRUE(browser.Load(site.Url(QStringLiteral("/echo"))));
    // Also guards the search below: with one such request recorded, the iterator cannot be the
    // end.
    ASSERT_EQ(RequestsFor(QStringLiteral("/echo")), 1);
    const auto echo = std::find_if(site.Server().Requests().begin(), site.Server().Requests().end(),
                                   [](const HttpRequest& r) { return r.path == QLatin1String("/echo"); });
    // The cookie set before clearing came back with the request, so emptying the cache has left
    // the cookie store alone.
    EXPECT_TRUE(echo->Header("Cookie").contains("keepme=1"));
}

TEST(CacheMenus, SearchWindowOffersViewingAndClearing) {
    auto* search = new SearchWindow;
    auto* tools = search->findChild<QMenu*>(QStringLiteral("menuTools"));
    ASSERT_NE(tools, nullptr);
    // Separators are kept as "-", so a position in this list is also the position in the menu's
    // actions.
    QStringList names;
    for (QAction* action : tools->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    const int view = int(names.indexOf(QStringLiteral("menu查看IE浏览器缓存")));
    // Fails for -1, when the entry is missing, and for 0, so that view - 1 is a valid index on the
    // next line.
    ASSERT_GT(view, 0);
    EXPECT_EQ(names[view - 1], QStringLiteral("-"));
    EXPECT_EQ(names.value(view + 1), QStringLiteral("menu清空IE浏览器缓存"));
    EXPECT_EQ(tools->actions()[view]->text(), QStringLiteral("查看IE浏览器缓存"));
    EXPECT_EQ(tools->actions()[view + 1]->text(), QStringLiteral("清空IE浏览器缓存"));
    QString opened;
    // The window is modal, so its name is read while trigger() is still running.
    WithModalWindow([&] { tools->actions()[view]->trigger(); },
                    [&](QWidget* modal) { opened = modal->objectName(); });
    EXPECT_EQ(opened, QStringLiteral("fIEcache"));
}

}  // namespace
