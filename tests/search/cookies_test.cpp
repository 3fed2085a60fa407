// The program's cookie jar: which cookie goes with which request, its file,
// and the bridge that feeds it from the browser profile, so that a sign-in in
// the browser carries over to the program's own requests.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <memory>
#include <optional>

#include "httpserver.h"
#include "platform/persistentcookiejar.h"
#include "platform/programnetwork.h"
#include "browser/gui/browserprofile.h"
#include "browser/gui/cookiebridge.h"
#include "search/pagefetcher.h"
#include "support/testhome.h"

namespace {

// Checks which cookies a jar sends, saves and loads, and how a sign-in travels between the browser
// profile and the program's own requests. The first tests use jars alone, the file tests write and
// reread them, and the last group runs a small members-only site against the shared profile and
// the program's jar. Browser and network work is asynchronous, so the helpers connect first, act,
// and then poll with a time limit. This mask holds the rights that neither group nor others may
// have on the cookie file.
constexpr QFileDevice::Permissions kGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteOther | QFileDevice::ExeOther;

// A domain without a leading dot makes a host-only cookie, one with a dot also covers subdomains.
// No expiry is set, which makes it a session cookie.
QNetworkCookie MakeCookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                          const QString& path = "/") {
    QNetworkCookie cookie(name, value);
    cookie.setDomain(domain);
    cookie.setPath(path);
    return cookie;
}

// Name and value must match in the same cookie; domain and path are not looked at.
bool Holds(const QList<QNetworkCookie>& cookies, const QByteArray& name, const QByteArray& value) {
    return std::any_of(cookies.begin(), cookies.end(),
                       [&](const QNetworkCookie& c) { return c.name() == name && c.value() == value; });
}

// Used to find duplicates, which Holds() would not notice.
int CountNamed(const QList<QNetworkCookie>& cookies, const QByteArray& name) {
    return int(std::count_if(cookies.begin(), cookies.end(),
                             [&](const QNetworkCookie& c) { return c.name() == name; }));
}

// Turns the callback of the fetcher into a plain return value. If nothing arrives within 15 s the
// result is an empty string, which the comparisons in the tests reject.
QString FetchText(QNetworkAccessManager* manager, const QString& address) {
    bool done = false;
    QString text;
    FetchPageText(manager, address, "utf-8", "", nullptr, [&](const QString& t) {
        done = true;
        text = t;
    });
    WaitUntil([&] { return done; }, 15000);
    return text;
}

// ---- which cookie goes with which request ------------------------------------

struct RuleCase {
    // Also becomes the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    QString domain;
    QString path;
    bool secure;
    std::optional<int> expiresInSeconds;  // none: a session cookie
    QString url;
    bool sent;
};

class CookieRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CookieRules, SentOnlyWhereItBelongs) {
    const RuleCase& c = GetParam();
    PersistentCookieJar jar(QString{});
    QNetworkCookie cookie = MakeCookie("session", "s3cr3t", c.domain, c.path);
    cookie.setSecure(c.secure);
    if (c.expiresInSeconds)
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(*c.expiresInSeconds));
    // The cookie goes in directly with the domain given, so there is no response address that
    // could fill in or refuse that domain.
    jar.insertCookie(cookie);
    EXPECT_EQ(Holds(jar.cookiesForUrl(QUrl(c.url)), "session", "s3cr3t"), c.sent);
}

// The near misses matter most. "badexample.org" ends in "example.org" but not in ".example.org",
// and "/membersonly" begins with "/members" without a slash after it, so neither gets the cookie.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieRules,
    ::testing::Values(
        RuleCase{"HostOnlyToItsHost", "127.0.0.1", "/", false, {}, "http://127.0.0.1:8080/a", true},
        RuleCase{"HostOnlyNotToSubdomain", "example.org", "/", false, {}, "http://www.example.org/", false},
        RuleCase{"DomainCookieToSubdomain", ".example.org", "/", false, {}, "http://www.example.org/", true},
        RuleCase{"DomainCookieToDomainItself", ".example.org", "/", false, {}, "http://example.org/", true},
        RuleCase{
            "DomainCookieNotToLookalike", ".example.org", "/", false, {}, "http://badexample.org/", false},
        RuleCase{"OtherHostNever", "127.0.0.1", "/", false, {}, "http://localhost/", false},
        RuleCase{"PathPrefixAtSlash", "h.org", "/members", false, {}, "http://h.org/members/a.pdf", true},
        RuleCase{"PathItself", "h.org", "/members", false, {}, "http://h.org/members", true},
        RuleCase{"PathNotAtSlash", "h.org", "/members", false, {}, "http://h.org/membersonly", false},
        RuleCase{"PathOutside", "h.org", "/members", false, {}, "http://h.org/public", false},
        RuleCase{"SecureNotOverHttp", "h.org", "/", true, {}, "http://h.org/", false},
        RuleCase{"SecureOverHttps", "h.org", "/", true, {}, "https://h.org/", true},
        RuleCase{"UnexpiredSent", "h.org", "/", false, 3600, "http://h.org/", true},
        RuleCase{"ExpiredNotSent", "h.org", "/", false, -3600, "http://h.org/", false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(CookieJar, ResponseCookiesAreAnnouncedNormalised) {
    PersistentCookieJar jar(QString{});
    // The spy has to be in place before the cookies arrive, since it records only signals sent
    // after its creation.
    QSignalSpy spy(&jar, &PersistentCookieJar::CookiesReceived);
    const QUrl url("http://site.example/members/page");
    // The line break separates two cookies of one response. The first names no domain and gets
    // that of the address; the second names a foreign one.
    jar.setCookiesFromUrl(QNetworkCookie::parseCookies("a=1; Path=/; HttpOnly\nb=2; Domain=evil.example"),
                          url);
    // One response gives one announcement, however many cookies it carried.
    ASSERT_EQ(spy.count(), 1);
    const auto announced = spy.first().at(0).value<QList<QNetworkCookie>>();
    // The cookie for another site is refused, as the jar refuses it.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().name(), "a");
    // There is no leading dot, so the filled-in domain keeps the cookie host-only.
    EXPECT_EQ(announced.first().domain(), "site.example");
    EXPECT_TRUE(Holds(jar.cookiesForUrl(url), "a", "1"));
    EXPECT_FALSE(Holds(jar.cookiesForUrl(QUrl("http://evil.example/")), "b", "2"));
}

// ---- the jar's file ----------------------------------------------------------

class CookieFile : public ::testing::Test {
protected:
    // Evaluated anew for each test, because the framework builds a fresh fixture every time.
    QString path = testhome::MakeFolder("jar") + "/cookies.json";
};

TEST_F(CookieFile, RoundTripKeepsEveryAttributeAndDropsExpired) {
    QList<QNetworkCookie> kept;
    kept.append(MakeCookie("session", "host-only session", "127.0.0.1"));
    // A value with the bytes servers put in them (base64 signs, a comma,
    // UTF-8); what could split a Cookie header is dropped (see BadFile).
    QNetworkCookie full =
        MakeCookie("login", QByteArray("v=a/l+ue,\"q\"\xE4\xB8\xAD"), ".publisher.example", "/pdf");
    full.setSecure(true);
    full.setHttpOnly(true);
    full.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    full.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    kept.append(full);
    QNetworkCookie expired = MakeCookie("old", "gone", "publisher.example");
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    {
        // The inner block ends this jar before the file is read, so what is checked below comes
        // from the file.
        PersistentCookieJar jar(path);
        for (const auto& cookie : kept) jar.insertCookie(cookie);
        // Expired by now, though it was alive when it came in.
        QNetworkCookie shortLived = MakeCookie("brief", "x", "publisher.example");
        // The cookie lives for 200 ms and the wait lasts 300 ms, so it is accepted on insertion
        // but has expired when the jar is saved.
        shortLived.setExpirationDate(QDateTime::currentDateTimeUtc().addMSecs(200));
        jar.insertCookie(shortLived);
        WaitUntil([] { return false; }, 300);
        ASSERT_TRUE(jar.Save());
    }
    EXPECT_EQ(QFile::permissions(path) & kGroupOrOther, QFileDevice::Permissions());

    PersistentCookieJar again(path);
    ASSERT_TRUE(again.Load());
    const QList<QNetworkCookie> loaded = again.Cookies();
    // Equal sizes mean that no cookie was lost and that the expired one is not among them.
    ASSERT_EQ(loaded.size(), kept.size());
    for (const auto& cookie : kept) {
        // Matches by name, domain and path, so the order in the file does not matter.
        const auto match = std::find_if(loaded.begin(), loaded.end(),
                                        [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
        ASSERT_NE(match, loaded.end()) << cookie.name().toStdString();
        // The raw form contains the attributes as well as the value. It writes the expiry in whole
        // seconds, so fractions lost in the file make no difference.
        EXPECT_EQ(match->toRawForm(), cookie.toRawForm());
    }
    EXPECT_EQ(CountNamed(loaded, "brief"), 0);
}

TEST_F(CookieFile, LoadKeepsTheNewerCookieOfTheSameIdentity) {
    {
        PersistentCookieJar jar(path);
        jar.insertCookie(MakeCookie("login", "old", "h.example"));
        jar.insertCookie(MakeCookie("theme", "dark", "h.example"));
        ASSERT_TRUE(jar.Save());
    }
    PersistentCookieJar jar(path);
    // Inserted before Load(), which makes it newer than the file's entry. Loading merges: "login"
    // keeps its value from memory and "theme" is added from the file.
    jar.insertCookie(MakeCookie("login", "new", "h.example"));
    ASSERT_TRUE(jar.Load());
    EXPECT_TRUE(Holds(jar.Cookies(), "login", "new"));
    EXPECT_EQ(CountNamed(jar.Cookies(), "login"), 1);
    EXPECT_TRUE(Holds(jar.Cookies(), "theme", "dark"));
}

TEST_F(CookieFile, LooserRightsOfAnOlderFileAreTightened) {
    {
        PersistentCookieJar jar(path);
        jar.insertCookie(MakeCookie("login", "v", "h.example"));
        ASSERT_TRUE(jar.Save());
    }
    // Gives the file the rights 0644, readable by everyone. Load() has to remove the extra rights
    // itself, without a save in between.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    PersistentCookieJar jar(path);
    ASSERT_TRUE(jar.Load());
    EXPECT_EQ(QFile::permissions(path) & kGroupOrOther, QFileDevice::Permissions());
}

TEST_F(CookieFile, ChangesAreWrittenSoonAndAtTheEnd) {
    {
        PersistentCookieJar jar(path);
        // After 50 ms without a call to Save() the file has to appear on its own.
        jar.SetSaveDelay(50);
        jar.insertCookie(MakeCookie("a", "1", "h.example"));
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(path); }, 2000));
        EXPECT_FALSE(jar.HasUnsavedChanges());
        // A negative delay switches the timed writing off, so the change below stays in memory.
        jar.SetSaveDelay(-1);
        jar.insertCookie(MakeCookie("b", "2", "h.example"));
        // Three times the earlier delay, long enough for a timer that was still active to have
        // written the file.
        WaitUntil([] { return false; }, 150);
        EXPECT_TRUE(jar.HasUnsavedChanges());
    }  // the destructor writes what is left
    PersistentCookieJar jar(path);
    ASSERT_TRUE(jar.Load());
    EXPECT_TRUE(Holds(jar.Cookies(), "b", "2"));
}

struct BadFileCase {
    const char* name;
    QByteArray bytes;
};
class CookieBadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CookieBadFiles, AddNothingAndDoNotCrash) {
    const QString path = testhome::MakeFolder("bad") + "/cookies.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().bytes);
    file.close();
    PersistentCookieJar jar(path);
    // The result of Load() is left open. What counts is that no entry from a damaged file gets
    // into the jar.
    jar.Load();
    EXPECT_TRUE(jar.Cookies().isEmpty());
}

// The structured cases carry version 1 except for the one that tests the version itself, so each
// is turned down for the defect in its name. The names are passed on as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieBadFiles,
    ::testing::Values(
        BadFileCase{"Empty", ""}, BadFileCase{"Garbage", "\x01\xff not json {"},
        BadFileCase{"Array", "[1,2,3]"},
        BadFileCase{"OtherVersion", R"({"version":7,"cookies":[{"name":"YQ==","domain":"h"}]})"},
        BadFileCase{"NoDomain", R"({"version":1,"cookies":[{"name":"YQ==","value":"Yg=="}]})"},
        BadFileCase{"NoName", R"({"version":1,"cookies":[{"value":"Yg==","domain":"h"}]})"},
        BadFileCase{"BadExpiry",
                    R"({"version":1,"cookies":[{"name":"YQ==","domain":"h","expires":"soon"}]})"},
        BadFileCase{"CookiesNotAList", R"({"version":1,"cookies":{"name":"YQ=="}})"},
        // Cookies no server could set, which would split the Cookie header:
        // a name "a=b", "a;b" or " a", a value "x;y" or "x\r\nX-Injected: 1".
        BadFileCase{"NameWithEquals",
                    R"({"version":1,"cookies":[{"name":"YT1i","value":"Yw==","domain":"h"}]})"},
        BadFileCase{"NameWithSemicolon", R"({"version":1,"cookies":[{"name":"YTti","domain":"h"}]})"},
        BadFileCase{"NameWithBlank", R"({"version":1,"cookies":[{"name":"IGE=","domain":"h"}]})"},
        BadFileCase{"ValueWithSemicolon",
                    R"({"version":1,"cookies":[{"name":"YQ==","value":"eDt5","domain":"h"}]})"},
        BadFileCase{
            "ValueWithLineBreak",
            R"({"version":1,"cookies":[{"name":"YQ==","value":"eA0KWC1JbmplY3RlZDogMQ==","domain":"h"}]})"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// ---- one jar for every manager of the program --------------------------------

TEST(ProgramNetwork, EveryManagerSharesTheOneJar) {
    // QNetworkAccessManager makes itself the parent of a jar it is given and would delete it with
    // itself. A jar shared by several managers must therefore be kept out of their ownership.
    PersistentCookieJar* jar = ProgramCookieJar();
    EXPECT_EQ(ProgramNetwork()->cookieJar(), jar);
    QPointer<QNetworkAccessManager> proxied = NewProgramNetworkManager(nullptr);
    EXPECT_EQ(proxied->cookieJar(), jar);
    delete proxied.data();
    // The jar outlives a manager that used it.
    QPointer<PersistentCookieJar> alive = jar;
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(ProgramNetwork()->cookieJar(), jar);
    // This manager lives on the stack and ends with the test, while the shared jar has to go on
    // serving the others.
    QNetworkAccessManager own;
    UseProgramCookies(&own);
    EXPECT_EQ(own.cookieJar(), jar);
}

// ---- the browser profile feeds the jar -----------------------------------------

// A site with a members-only page and a sign-in form that sets a session cookie.
class MembersSite {
public:
    // The routes capture this, so the object has to stay where it is for as long as the server
    // answers.
    MembersSite() {
        server.Listen();
        // Cookies are not kept apart by port, so two sites on the same host would share a name.
        // The port in the name separates them, as in "member_8080".
        cookieName = QStringLiteral("member_%1").arg(server.Port()).toLatin1();
        // The time makes the value new for each site, so a cookie left in the profile by an
        // earlier run does not count as signed in.
        token = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "-tok";
        server.Route("/login", [this](const HttpRequest& request) {
            if (request.method == "POST") {
                // Form encoding turns the blank into a plus, so the typed "open sesame" arrives as
                // "open+sesame".
                if (!request.body.contains("password=open+sesame")) return HttpResponse::Text("<p>wrong</p>");
                HttpResponse response = HttpResponse::Text("<html><body>welcome</body></html>");
                // Without a domain the cookie is host-only, and without an expiry it lasts for the
                // session. HttpOnly hides it from scripts in the page.
                response.Header("Set-Cookie", cookieName + "=" + token + "; Path=/; HttpOnly");
                return response;
            }
            return HttpResponse::Text(
                "<html><body><form id=f method=post action=/login>"
                "<input name=user><input name=password type=password><button>go</button>"
                "</form></body></html>");
        });
        server.Route("/members", [this](const HttpRequest& request) {
            // Looks for name and token together in the raw header. The cookie from /set contains
            // the same name but a different value, so it does not open the page.
            const bool signedIn = request.Header("Cookie").contains(cookieName + "=" + token);
            return HttpResponse::Text(signedIn ? "members area" : "please sign in");
        });
        server.Route("/set", [this](const HttpRequest&) {
            HttpResponse response = HttpResponse::Text("set by the server");
            response.Header("Set-Cookie", "pref_" + cookieName + "=fromfetch; Path=/");
            return response;
        });
    }
    HttpServer server;
    QByteArray cookieName;
    QByteArray token;
};

// Returns false both for a failed load and for one that does not finish within 20 s.
bool LoadPage(QWebEnginePage& page, const QUrl& url) {
    bool finished = false;
    bool ok = false;
    auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    page.load(url);
    WaitUntil([&] { return finished; }, 20000);
    // The handler refers to local variables and the page outlives this call, so the connection
    // must end here.
    QObject::disconnect(connection);
    return ok;
}

// The page must already show the sign-in form. The result says that the following page finished
// loading, not that the password was accepted; the callers check that through the cookie.
bool SignInThroughThePage(QWebEnginePage& page) {
    bool finished = false;
    // Connected before the script runs, so that the load it starts cannot finish unnoticed.
    auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { finished = true; });
    page.runJavaScript(
        "document.querySelector('[name=user]').value='reader';"
        "document.querySelector('[name=password]').value='open sesame';"
        "document.getElementById('f').submit();");
    WaitUntil([&] { return finished; }, 20000);
    QObject::disconnect(connection);
    return finished;
}

class BrowserCookies : public ::testing::Test {
protected:
    // A page has to be destroyed before its profile. The profile is shared and lives on, so the
    // page is released after each test.
    void TearDown() override { page.reset(); }
    // Created on first use, so tests that need just the cookie store start no page.
    QWebEnginePage& Page() {
        if (!page) page = std::make_unique<QWebEnginePage>(SharedBrowserProfile());
        return *page;
    }
    std::unique_ptr<QWebEnginePage> page;
};

TEST_F(BrowserCookies, SignInInTheBrowserCarriesOverToTheProgramsRequests) {
    QList<QString> logged;
    // The message handler is a plain function pointer and its lambda cannot capture anything; the
    // static pointer is how it reaches the local list.
    static QList<QString>* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (sink) sink->append(text);
        });

    MembersSite site;
    QWebEnginePage& page = Page();
    // Shows that the token is unknown before the sign-in, so the later answer can be credited to
    // the browser's cookie.
    EXPECT_EQ(FetchText(ProgramNetwork(), site.server.Url("/members")), "please sign in");
    ASSERT_TRUE(LoadPage(page, QUrl(site.server.Url("/login"))));
    ASSERT_TRUE(SignInThroughThePage(page));
    // Cookies come before the page completes; the fetch starts after it.
    EXPECT_TRUE(Holds(ProgramCookieJar()->Cookies(), site.cookieName, site.token));
    EXPECT_EQ(FetchText(ProgramNetwork(), site.server.Url("/members")), "members area");
    // A manager of its own (as a proxied transfer has) carries it as well.
    std::unique_ptr<QNetworkAccessManager> own(NewProgramNetworkManager(nullptr));
    // A second manager gives the same answer because both use the program's one jar.
    EXPECT_EQ(FetchText(own.get(), site.server.Url("/members")), "members area");

    // After a restart the browser does not report the cookies it restores; the
    // program's own file brings the session back.
    SaveProgramCookies();
    ASSERT_TRUE(QFile::exists(ProgramCookieFile()));
    EXPECT_EQ(QFile::permissions(ProgramCookieFile()) & kGroupOrOther, QFileDevice::Permissions());
    // A separate jar on the program's file stands in for the next start: what it knows can only
    // have come from the file.
    PersistentCookieJar restarted(ProgramCookieFile());
    // Switches timed writing off, so this second jar does not write to the program's file while
    // the test runs.
    restarted.SetSaveDelay(-1);
    ASSERT_TRUE(restarted.Load());
    QNetworkAccessManager afterRestart;
    afterRestart.setCookieJar(&restarted);
    // setCookieJar() has made the manager the jar's parent. Both live on the stack and the manager
    // is destroyed first, so without this it would delete a jar that is not on the heap.
    restarted.setParent(nullptr);
    EXPECT_EQ(FetchText(&afterRestart, site.server.Url("/members")), "members area");

    // The former handler comes back before the captured lines are examined, so the list no longer
    // grows while it is being read.
    qInstallMessageHandler(previous);
    sink = nullptr;
    // The token is as good as a password, so no message logged during the whole exchange may
    // contain it.
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(QString::fromLatin1(site.token))) << line.toStdString();
}

TEST_F(BrowserCookies, StoreChangesReachTheJarInOrder) {
    QWebEngineCookieStore* store = SharedBrowserProfile()->cookieStore();
    PersistentCookieJar jar(QString{});
    // This bridge feeds the test's own jar instead of the program's. It is declared after the jar
    // and is therefore destroyed before it.
    CookieBridge bridge(store, &jar);
    const QUrl origin("http://127.0.0.1:9/");
    // The shared store may still hold cookies from earlier runs; the time in the name keeps them
    // out of the counts.
    const QByteArray name = "order_" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());

    store->setCookie(MakeCookie(name, "first", "127.0.0.1"), origin);
    // The store reports changes asynchronously, so each step is awaited before the next one
    // begins.
    ASSERT_TRUE(WaitUntil([&] { return Holds(jar.Cookies(), name, "first"); }));
    // An overwrite is reported as removal of the old one, then the new one.
    store->setCookie(MakeCookie(name, "second", "127.0.0.1"), origin);
    ASSERT_TRUE(WaitUntil([&] { return Holds(jar.Cookies(), name, "second"); }));
    // If the removal of the old value were applied last, the count would be 0; if it were lost,
    // both values could remain.
    EXPECT_EQ(CountNamed(jar.Cookies(), name), 1);
    EXPECT_FALSE(jar.cookiesForUrl(QUrl("http://127.0.0.1:9/x")).isEmpty());

    store->deleteCookie(MakeCookie(name, "second", "127.0.0.1"), origin);
    EXPECT_TRUE(WaitUntil([&] { return CountNamed(jar.Cookies(), name) == 0; }));
}

TEST_F(BrowserCookies, CookiesSetOnTheProgramsRequestsReachTheBrowser) {
    MembersSite site;
    QWebEngineCookieStore* store = SharedBrowserProfile()->cookieStore();
    const QByteArray name = "pref_" + site.cookieName;
    bool seen = false;
    // Connected before the fetch, because the store reports an added cookie once, as it arrives.
    auto connection =
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, [&](const QNetworkCookie& c) {
            if (c.name() == name && c.value() == "fromfetch") seen = true;
        });
    EXPECT_EQ(FetchText(ProgramNetwork(), site.server.Url("/set")), "set by the server");
    EXPECT_TRUE(WaitUntil([&] { return seen; }, 10000));
    // The store belongs to the shared profile and outlives the test, while the handler refers to
    // its local variables.
    QObject::disconnect(connection);
    // Host-only it came, host-only it stays.
    EXPECT_TRUE(Holds(ProgramCookieJar()->cookiesForUrl(QUrl(site.server.Url("/"))), name, "fromfetch"));
}

}  // namespace
