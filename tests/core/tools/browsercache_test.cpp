// Reading the engine's cache entries from disk (complete, cut short, foreign),
// cache keys and types, and the all-users walk over a fixture tree of homes.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/folderwalk.h"
#include "support/filefixtures.h"
#include "support/testhome.h"
#include "support/transfersupport.h"
#include "tools/browsercache.h"
#include "tools/cachefolders.h"

namespace {

// --- types and keys ------------------------------------------------------------

TEST(TypeFromAddress, Table) {
    // An empty type means the address has none. What counts is the text after the last dot of the
    // last path segment, taken once the query or fragment has been cut off.
    struct Row {
        const char* text;
        const char* type;
    };
    // The rows mark the limits. Six characters still make a type and seven do not (abcdef,
    // abcdefg). In doi/10.1002/abc the last dot stands before the last slash, so there is no type.
    // get?file=a.pdf loses its query first and has no dot left. An apostrophe or a tab ends the
    // address, so it's.pdf is cut down to "it" while a.pdf'x keeps pdf; a space does not end it,
    // hence "b c". Letter case is kept, as in HTML.
    const Row rows[] = {
        {"https://site.test/download.php?id=5", "php"},
        {"https://site.test/paper.pdf#page=2", "pdf"},
        {"https://site.test/dir/x.abcdefg", ""},
        {"https://site.test/dir/x.abcdef", "abcdef"},
        {"https://site.test/archive.tar.gz", "gz"},
        {"https://site.test/dir/", ""},
        {"https://site.test/doi/10.1002/abc", ""},
        {"https://site.test/doi/10.1002/abc.1234", "1234"},
        {"https://site.test/get?file=a.pdf", ""},
        {"https://site.test/a.HTML?x=1.2", "HTML"},
        {"https://proxy.test/fetch?u=https://site.test/x.doc", ""},
        {"https://site.test/it's.pdf", ""},
        {"https://site.test/a.pdf'x", "pdf"},
        {"https://site.test/a.b c", "b c"},
        {"https://site.test/file.pdf\tmore", "pdf"},
        {"C:\\cache\\report.docx", "docx"},
        {"/home/me/cache/Cache_Data/03ca3baa680eb227_0", ""},
        {"/home/me/cache/notes.txt", "txt"},
        {"noext", ""},
        {"", ""},
    };
    // The rows share one test and EXPECT_EQ lets the loop go on, so the address is printed to tell
    // which row failed.
    for (const Row& row : rows)
        EXPECT_EQ(TypeFromAddress(QString::fromUtf8(row.text)), QString::fromUtf8(row.type)) << row.text;
}

TEST(CacheKey, AddressIsTheKeyWithoutItsPrefixes) {
    struct Row {
        const char* key;
        const char* address;
    };
    // The two leading numbers are dropped whatever their length, as in 12/345/. After _dk_ the
    // address is the text behind the last space: the key ending in "p?q=1 2" therefore gives only
    // "2", and a _dk_ key without a space gives an empty address. A key with no prefix comes back
    // unchanged.
    const Row rows[] = {
        {"1/0/https://site.test/a.pdf", "https://site.test/a.pdf"},
        {"12/345/http://site.test/", "http://site.test/"},
        {"1/0/_dk_https://site.test https://site.test https://site.test/p?q=1 2", "2"},
        {"1/0/_dk_https://a.test https://a.test https://b.test/img.png", "https://b.test/img.png"},
        {"https://plain.test/x", "https://plain.test/x"},
        {"1/0/_dk_nothing-after", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AddressFromCacheKey(QString::fromUtf8(row.key)), QString::fromUtf8(row.address)) << row.key;
}

// --- entry files -----------------------------------------------------------------

TEST(CacheEntryFile, CompleteEntryGivesAddressBodyAndHeaders) {
    // Entries occur with and without a hash of the key. Both forms must read the same, because the
    // hash takes up room in the file and could shift the positions worked out for the body.
    for (const bool keyHash : {true, false}) {
        FixtureEntry fixture;
        fixture.key = "1/0/https://site.test/papers/paper%20one.pdf";
        // The length is given because the body holds a NUL: built from the literal alone, the
        // array would end after "bytes " with 20 bytes instead of 32. A reader that treated the
        // body as a C string would fail here.
        fixture.body = QByteArray("%PDF-1.4 body bytes \0 with a NUL", 32);
        fixture.keyHash = keyHash;
        const QString path = WriteFixtureEntry(testhome::MakeFolder(QStringLiteral("cache")), fixture);
        const std::optional<CacheEntry> entry = ReadCacheEntry(path);
        ASSERT_TRUE(entry) << keyHash;
        EXPECT_EQ(entry->address, QStringLiteral("https://site.test/papers/paper%20one.pdf"));
        EXPECT_EQ(entry->entryFile, path);
        EXPECT_EQ(entry->bodySize, 32);
        // The entry carries no body bytes, only where they lie: bodyOffset and bodySize cut the
        // body out of the entry file. They hold only as long as that file is unchanged.
        EXPECT_EQ(ReadBytes(path).mid(entry->bodyOffset, entry->bodySize), fixture.body);
        EXPECT_EQ(entry->statusLine, QByteArray("HTTP/1.1 200 OK"));
        EXPECT_EQ(entry->Header("content-type"), QByteArray("application/pdf"));
        // The suggested file name has its percent escapes decoded, so %20 becomes a space, while
        // the address checked above keeps them as stored.
        EXPECT_EQ(CacheBodyFileName(*entry), QStringLiteral("paper one.pdf"));

        const QString copy = testhome::Root() + QStringLiteral("/copy.pdf");
        // The fixture's body is plain, so the copy must match the stored bytes exactly, NUL
        // included.
        ASSERT_EQ(ExtractCacheBody(*entry, copy), CacheBodyOutcome::Written);
        EXPECT_EQ(ReadBytes(copy), fixture.body);
    }
}

TEST(CacheEntryFile, EveryCutShortOrForeignFileIsPassedOver) {
    FixtureEntry fixture;
    fixture.key = "1/0/https://site.test/a.html";
    fixture.body = QByteArray(300, 'b');
    // The header block is the status line and the header lines, each ended by a NUL, with one more
    // NUL to close it: 15 + 1 + 23 + 1 + 1 = 41 bytes. Without the explicit length only the status
    // line would be stored.
    fixture.headers = QByteArray("HTTP/1.1 200 OK\0Content-Type: text/html\0\0", 41);
    const QByteArray whole = EntryFileBytes(fixture);
    const QString path = testhome::Root() + QStringLiteral("/0123456789abcdef_0");
    // An entry being written: every length short of the whole.
    for (int length = 0; length < whole.size(); ++length) {
        // Length 0, the empty file, is part of the loop. The same path is written over each time,
        // so the only thing that varies is where the bytes stop.
        WriteBytes(path, whole.left(length));
        EXPECT_FALSE(ReadCacheEntry(path)) << length;
    }
    // The uncut bytes must be accepted under this very path. Otherwise the refusals above could
    // come from the name or the fixture and would prove nothing about cutting.
    WriteBytes(path, whole);
    ASSERT_TRUE(ReadCacheEntry(path));

    struct Damage {
        const char* name;
        int offset;
        char byte;
    };
    // Offsets count from the start of the file, where a 24-byte head comes before the key. The
    // last end record fills the final 24 bytes. The body size sits 16 bytes into the record behind
    // the body: with the 28-byte key this is 24 + 28 + 300 + 16 = 368. These numbers must follow
    // any change to the key or body above.
    const Damage damages[] = {
        {"entry magic", 0, 'x'},
        {"key length", 12, '\x7f'},
        {"last end record", int(whole.size()) - 24, 'x'},
        {"body size", 24 + int(fixture.key.size()) + 300 + 16, '\x01'},
    };
    for (const Damage& damage : damages) {
        // Each round starts from a fresh copy, so exactly one byte is wrong and a refusal can be
        // put down to the named field.
        QByteArray bytes = whole;
        bytes[damage.offset] = damage.byte;
        WriteBytes(path, bytes);
        EXPECT_FALSE(ReadCacheEntry(path)) << damage.name;
    }
    // Bytes after the last end record spoil the entry as well, so a file that is too long is
    // treated like one that is too short.
    WriteBytes(path, whole + "trailing");
    EXPECT_FALSE(ReadCacheEntry(path));
    // Only the version differs from the fixture accepted above. An otherwise well-formed entry of
    // another version is foreign and must not be read.
    fixture.version = 6;
    WriteBytes(path, EntryFileBytes(fixture));
    EXPECT_FALSE(ReadCacheEntry(path));
    // A file that does not exist gives an empty result like a damaged one, so callers have a
    // single case to handle when an entry vanishes between listing and reading.
    EXPECT_FALSE(ReadCacheEntry(testhome::Root() + QStringLiteral("/missing_0")));
}

TEST(CacheEntryFile, ListingTakesEntryFilesOnlyAndRemovalTakesAllStreams) {
    const QString root = testhome::MakeFolder(QStringLiteral("cache"));
    const QString folder = CacheEntriesFolder(root);
    FixtureEntry a;
    a.key = "1/0/https://site.test/a.pdf";
    a.body = "aaaa";
    FixtureEntry b;
    b.key = "1/0/https://site.test/b.png";
    b.body = "bb";
    const QString aFile = WriteFixtureEntry(root, a, true);
    const QString bFile = WriteFixtureEntry(root, b);
    // What lies beside the entries and is not one.
    WriteBytes(folder + QStringLiteral("/index"), "index");
    WriteBytes(folder + QStringLiteral("/index-dir/the-real-index"), "index");
    // This file holds a complete entry, so only its name can keep it out of the list. The next one
    // has the name of another stream, and the one after has a proper entry name but only its first
    // 40 bytes, which must fail on reading.
    WriteBytes(folder + QStringLiteral("/todelete_0123456789abcdef_0"), EntryFileBytes(a));
    WriteBytes(folder + QStringLiteral("/0123456789abcdef_1"), "stream 2");
    WriteBytes(folder + QStringLiteral("/fedcba9876543210_0"), EntryFileBytes(a).left(40));
    // The link has a valid entry name and leads to a readable entry. If links were followed, a.pdf
    // would be listed twice.
    ASSERT_TRUE(QFile::link(aFile, folder + QStringLiteral("/aaaaaaaaaaaaaaaa_0")));

    // Starts as false so that the check below passes only if the listing itself sets it.
    bool readable = false;
    const QList<CacheEntry> entries = ListCacheEntries(folder, &readable);
    EXPECT_TRUE(readable);
    QStringList addresses;
    for (const CacheEntry& entry : entries) addresses << entry.address;
    // Sorted because the order of the listing is not part of what is promised here.
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("https://site.test/a.pdf"),
                                      QStringLiteral("https://site.test/b.png")}));

    // Written after the listing was checked, so it does not disturb the two expected addresses.
    // The word stands in capitals in the address and must still be recognised.
    FixtureEntry cookie;
    cookie.key = "1/0/https://site.test/COOKIE-settings";
    const QString cookieFile = WriteFixtureEntry(root, cookie, true);
    // Taking two characters off the path removes "_0" and leaves the stem shared by the entry's
    // files. The answer has to be the same for each of them, or part of a cookie entry could be
    // taken for an ordinary one.
    for (const char* suffix : {"_0", "_1", "_s"})
        EXPECT_TRUE(IsCookieEntryFile(cookieFile.chopped(2) + QLatin1String(suffix))) << suffix;
    // The counterparts: an ordinary entry under its _0 and _s names, where the last character is
    // swapped, and a file that is no entry at all.
    for (const QString& other :
         {aFile, aFile.chopped(1) + QLatin1Char('s'), folder + QStringLiteral("/index")})
        EXPECT_FALSE(IsCookieEntryFile(other)) << qPrintable(other);

    // Removal is asked for by the _0 file alone, and the files with the same stem must go with it.
    // A leftover _1 or _s would belong to no entry that the listing can show.
    EXPECT_TRUE(RemoveCacheEntry(folder, aFile));
    const QString stem = aFile.chopped(2);
    for (const char* suffix : {"_0", "_1", "_s"})
        EXPECT_FALSE(QFileInfo::exists(stem + QLatin1String(suffix))) << suffix;
    EXPECT_TRUE(QFileInfo::exists(bFile));
    // Only entry files inside the folder are removed.
    EXPECT_FALSE(RemoveCacheEntry(folder, folder + QStringLiteral("/index")));
    // b.png is a genuine entry, but it does not lie in the folder passed in. The folder argument
    // limits what may be removed, whatever the path says.
    EXPECT_FALSE(RemoveCacheEntry(testhome::MakeFolder(QStringLiteral("elsewhere")), bFile));
    EXPECT_TRUE(QFileInfo::exists(bFile));

    // A cache folder that does not exist yet counts as an empty cache, not as one that cannot be
    // read.
    EXPECT_TRUE(ListCacheEntries(testhome::Root() + QStringLiteral("/no-cache-yet"), &readable).isEmpty());
    EXPECT_TRUE(readable);
}

// --- bodies in a content coding ----------------------------------------------------

QByteArray Page() {
    // The page comes to 7916 bytes: 12 for the opening, 7890 for the 400 paragraphs and 14 for the
    // closing. Being so repetitive it shrinks a lot when compressed, so stored and decoded sizes
    // cannot be confused, and the running numbers would show a piece lost or repeated.
    QByteArray page = "<html><body>";
    for (int i = 0; i < 400; ++i) page += "<p>paragraph " + QByteArray::number(i) + "</p>";
    return page + "</body></html>";
}

// codings: one stored Content-Encoding line each. written: what the copy
// holds when the outcome is Written.
struct CodedBodyCase {
    const char* name;
    const char* address;
    QList<QByteArray> codings;
    QByteArray stored;
    CacheBodyOutcome outcome;
    QByteArray written;
    // Empty when the body is copied as it is stored, since the listed size then needs no
    // explanation.
    const char* sizeToolTip;
};

class CodedBody : public ::testing::TestWithParam<CodedBodyCase> {};

// One case follows a body through the whole path: entry file, parsed headers, listed size and
// tooltip, then the copy. The cases differ only in address, codings and stored bytes.
TEST_P(CodedBody, IsCopiedOutDecodedOrNotAtAll) {
    const CodedBodyCase& c = GetParam();
    FixtureEntry fixture;
    fixture.key = QByteArray("1/0/") + c.address;
    fixture.body = c.stored;
    // The NULs are appended as single characters because a literal with a NUL inside would end
    // there. Each header line needs its own NUL.
    fixture.headers =
        QByteArray("HTTP/1.1 200 OK", 15) + '\0' + "Content-Type: text/html; charset=utf-8" + '\0';
    // One line per list element, which lets the table tell a chain in a single line, {"gzip, br"},
    // from a header sent twice, {"gzip", "gzip"}.
    for (const QByteArray& coding : c.codings) fixture.headers += "Content-Encoding: " + coding + '\0';
    // The extra NUL closes the block and has to come after the last coding line.
    fixture.headers += '\0';
    const std::optional<CacheEntry> entry =
        ReadCacheEntry(WriteFixtureEntry(testhome::MakeFolder(QStringLiteral("cache")), fixture));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bodySize, c.stored.size()) << "the size listed is the size stored";
    EXPECT_EQ(CacheBodySizeToolTip(*entry), QString::fromUtf8(c.sizeToolTip));

    const QString folder = testhome::MakeFolder(QStringLiteral("copies"));
    const QString target = folder + QLatin1Char('/') + CacheBodyFileName(*entry);
    // Something must already be at the target, because a failed copy may not cost the user the
    // file that was there. It has to survive the UnknownCoding and Corrupt outcomes and be
    // replaced on Written.
    WriteBytes(target, "an older copy");
    EXPECT_EQ(ExtractCacheBody(*entry, target), c.outcome);
    EXPECT_EQ(ReadBytes(target),
              c.outcome == CacheBodyOutcome::Written ? c.written : QByteArray("an older copy"));
    // Holds for failed copies too: the target is the only file in the folder, whatever the
    // outcome.
    EXPECT_EQ(FileNamesIn(folder), QStringList{CacheBodyFileName(*entry)}) << "no temporary file is left";
}

using transfertest::Gzip;
using transfertest::RawDeflate;
using transfertest::ZlibDeflate;

// Some cases go against intuition. An empty body is no valid gzip stream, yet it is written as an
// empty file. For data.tar.gz the gzip bytes are the file itself and stay packed. Two gzip codings
// in a row are refused although a single one is known. deflate is accepted with and without the
// zlib wrapper. GzipCutShort loses 12 bytes: the 8-byte gzip trailer and 4 bytes of compressed
// data. Tooltips repeat the coding as the header spells it. The names become test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CodedBody,
    ::testing::Values(
        CodedBodyCase{"Identity", "https://site.test/", {}, Page(), CacheBodyOutcome::Written, Page(), ""},
        CodedBodyCase{"IdentityNamed",
                      "https://site.test/",
                      {"identity"},
                      Page(),
                      CacheBodyOutcome::Written,
                      Page(),
                      ""},
        CodedBodyCase{"Gzip",
                      "https://site.test/",
                      {"gzip"},
                      Gzip(Page()),
                      CacheBodyOutcome::Written,
                      Page(),
                      "gzip 压缩后的大小，复制时解压"},
        CodedBodyCase{"XGzipInCapitals",
                      "https://site.test/a.html",
                      {"X-GZIP"},
                      Gzip(Page()),
                      CacheBodyOutcome::Written,
                      Page(),
                      "X-GZIP 压缩后的大小，复制时解压"},
        CodedBodyCase{"GzipInTwoMembers",
                      "https://site.test/",
                      {"gzip"},
                      Gzip("<p>one</p>") + Gzip("<p>two</p>"),
                      CacheBodyOutcome::Written,
                      "<p>one</p><p>two</p>",
                      "gzip 压缩后的大小，复制时解压"},
        CodedBodyCase{"DeflateZlib",
                      "https://site.test/",
                      {"deflate"},
                      ZlibDeflate(Page()),
                      CacheBodyOutcome::Written,
                      Page(),
                      "deflate 压缩后的大小，复制时解压"},
        CodedBodyCase{"DeflateRaw",
                      "https://site.test/",
                      {"deflate"},
                      RawDeflate(Page()),
                      CacheBodyOutcome::Written,
                      Page(),
                      "deflate 压缩后的大小，复制时解压"},
        CodedBodyCase{"EmptyBodyInAnyCoding",
                      "https://site.test/moved",
                      {"gzip"},
                      "",
                      CacheBodyOutcome::Written,
                      "",
                      "gzip 压缩后的大小，复制时解压"},
        CodedBodyCase{"GzipArchiveIsTheFileItself",
                      "https://site.test/data.tar.gz",
                      {"gzip"},
                      Gzip("archive"),
                      CacheBodyOutcome::Written,
                      Gzip("archive"),
                      ""},
        CodedBodyCase{"UnknownCoding",
                      "https://site.test/",
                      {"br"},
                      "br-coded bytes",
                      CacheBodyOutcome::UnknownCoding,
                      "",
                      "br 压缩后的大小，本程序无法解压，不能复制"},
        CodedBodyCase{"ChainOfCodings",
                      "https://site.test/",
                      {"gzip, br"},
                      "br-coded bytes",
                      CacheBodyOutcome::UnknownCoding,
                      "",
                      "gzip, br 压缩后的大小，本程序无法解压，不能复制"},
        CodedBodyCase{"CodingSentTwice",
                      "https://site.test/",
                      {"gzip", "gzip"},
                      Gzip(Gzip(Page())),
                      CacheBodyOutcome::UnknownCoding,
                      "",
                      "gzip, gzip 压缩后的大小，本程序无法解压，不能复制"},
        CodedBodyCase{"GzipCutShort",
                      "https://site.test/",
                      {"gzip"},
                      Gzip(Page()).chopped(12),
                      CacheBodyOutcome::Corrupt,
                      "",
                      "gzip 压缩后的大小，复制时解压"},
        CodedBodyCase{"NotGzipAtAll",
                      "https://site.test/",
                      {"gzip"},
                      Page(),
                      CacheBodyOutcome::Corrupt,
                      "",
                      "gzip 压缩后的大小，复制时解压"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndecodedBodies, TheMessageNamesEveryBodyLeftOutAndWhy) {
    // With nothing left out there is no text at all, not even the heading, so a caller can test
    // the message for emptiness.
    EXPECT_EQ(UndecodedCacheBodiesMessage({}), QString());
    EXPECT_EQ(UndecodedCacheBodiesMessage(
                  {{QStringLiteral("https://site.test/a"), "br", CacheBodyOutcome::UnknownCoding},
                   {QStringLiteral("https://site.test/b"), "gzip", CacheBodyOutcome::Corrupt}}),
              QStringLiteral("以下缓存文件无法解压，未复制：\n"
                             "https://site.test/a（压缩格式 br 无法解压）\n"
                             "https://site.test/b（gzip 压缩数据不完整或已损坏）"));
    // Thirteen bodies exceed the ten that are named: heading, ten addresses and a closing count
    // make 12 lines, and 13 - 10 leaves 3 for the count.
    QList<UndecodedCacheBody> many;
    for (int i = 0; i < 13; ++i)
        many.append({QStringLiteral("https://site.test/%1").arg(i), "br", CacheBodyOutcome::UnknownCoding});
    const QStringList lines = UndecodedCacheBodiesMessage(many).split(QLatin1Char('\n'));
    // ASSERT, because the fixed positions read next would be out of range in a shorter list.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[10], QStringLiteral("https://site.test/9（压缩格式 br 无法解压）"));
    EXPECT_EQ(lines[11], QStringLiteral("……另有 3 个"));
}

// --- all users ---------------------------------------------------------------

TEST(AllUsersCaches, ProfilesFolderByHostDescription) {
    const QString users = QStringLiteral("C:\\Users\\ann\\AppData\\Local\\Quillmere\\browser-cache");
    const QString xp =
        QStringLiteral("C:\\Documents and Settings\\ann\\Local Settings\\Quillmere\\browser-cache");
    // The folder is found by cutting this user's own cache path just before the user name, so it
    // follows the path and not a fixed text. The host description decides which layout to expect,
    // in any letter case, as "WINDOWS 7" shows.
    EXPECT_EQ(ProfilesFolderFor(QStringLiteral("Windows 10 Pro 版本:2009 (内部版本:19045.1)[64位]"), users),
              QStringLiteral("C:\\Users\\"));
    EXPECT_EQ(ProfilesFolderFor(QStringLiteral("WINDOWS 7 Ultimate [32位]"), users),
              QStringLiteral("C:\\Users\\"));
    EXPECT_EQ(ProfilesFolderFor(QStringLiteral("Windows 8.1 Pro"), users), QStringLiteral("C:\\Users\\"));
    EXPECT_EQ(ProfilesFolderFor(QStringLiteral("Windows XP Professional [Version: 5.1.2600][32位]"), xp),
              QStringLiteral("C:\\Documents and Settings\\"));
    // Two kinds of "no folder" are kept apart. A Windows host whose path does not fit its version
    // gives an empty string, while a host that is not Windows gives nullopt.
    EXPECT_EQ(ProfilesFolderFor(QStringLiteral("Windows XP Professional"), users), QString());
    EXPECT_EQ(ProfilesFolderFor(QStringLiteral("Debian GNU/Linux 版本:12 (bookworm)"), users), std::nullopt);
}

// Holds a tree of four homes: two with a cache of this program and two that must yield nothing.
// SetUp builds it anew for each test, so removals in one test do not reach the other.
class AllUsersTree : public ::testing::Test {
protected:
    void SetUp() override {
        homes = testhome::MakeFolder(QStringLiteral("homes"));
        // The cache folder's place below a home, the same for each user. The expected paths in the
        // tests are built from it too.
        place = QStringLiteral(".local/share/Quillmere/Quillmere/browser-cache");
        me = {QStringLiteral("me"), homes + QStringLiteral("/me")};
        alice = {QStringLiteral("alice"), homes + QStringLiteral("/alice")};
        bob = {QStringLiteral("bob"), homes + QStringLiteral("/bob")};
        eve = {QStringLiteral("eve"), homes + QStringLiteral("/eve")};
        mine = me.home + QLatin1Char('/') + place;
        alices = alice.home + QLatin1Char('/') + place;
        WriteBytes(mine + QStringLiteral("/Cache/Cache_Data/1111111111111111_0"), "mine");
        WriteBytes(mine + QStringLiteral("/Cache/Cache_Data/index-dir/the-real-index"), "index");
        WriteBytes(alices + QStringLiteral("/Cache/Cache_Data/2222222222222222_0"), "alice's");
        WriteBytes(alices + QStringLiteral("/notes.txt"), "kept");
        // Two nested folders without a file, so that the clean-up has a folder that becomes empty
        // only after its child is gone.
        QDir().mkpath(alices + QStringLiteral("/Cache/empty/deeper"));
        // Bob has another program's cache, and this program's storage (with its
        // cookies) but no cache of it.
        WriteBytes(bob.home + QStringLiteral(
                                  "/.local/share/Other/browser-cache/Cache/Cache_Data/3333333333333333_0"),
                   "other program");
        WriteBytes(bob.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser/Cookies"), "cookies");
        // Eve's program folder is a link to Bob's storage; a link in Alice's cache points at it too.
        QDir().mkpath(eve.home + QStringLiteral("/.local/share"));
        QFile::link(bob.home + QStringLiteral("/.local/share/Quillmere"),
                    eve.home + QStringLiteral("/.local/share/Quillmere"));
        QFile::link(bob.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser/Cookies"),
                    alices + QStringLiteral("/Cache/linked"));
        // The name merely begins like the cache folder's, so a comparison by prefix would wrongly
        // take it for Bob's cache.
        QDir().mkpath(bob.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser-cache-not"));
        // A cookie store inside a cache folder is still never listed.
        WriteBytes(alices + QStringLiteral("/Cookies"), "cookies");
    }

    AllUsersCaches Collect() {
        // The current user is passed on its own and again in the list of homes, yet must appear
        // only once in the result. The Debian description selects the search through these homes.
        return CollectAllUsersCacheFolders(QStringLiteral("Debian GNU/Linux 版本:12 (内部版本:6.1)[64位]"),
                                           me, mine, {me, alice, bob, eve});
    }

    QString homes, place, mine, alices;
    UserHome me, alice, bob, eve;
};

TEST_F(AllUsersTree, FindsOnlyThisProgramsCacheFoldersAndTheirFiles) {
    const AllUsersCaches caches = Collect();
    // Bob and Eve must not be counted. The ASSERT also guards the indexing below, where the
    // current user is expected first.
    ASSERT_EQ(caches.userFolders.size(), 2);
    EXPECT_EQ(caches.userFolders[0].userName, QStringLiteral("me"));
    EXPECT_EQ(caches.userFolders[0].folder, mine);
    EXPECT_EQ(caches.userFolders[1].userName, QStringLiteral("alice"));
    EXPECT_EQ(caches.userFolders[1].folder, alices);

    QStringList subfolders;
    // Cuts off the homes folder and its slash, leaving paths that begin with the user name.
    for (const CacheSubfolder& folder : caches.subfolders) subfolders << folder.path.mid(homes.size() + 1);
    // The order matters: the current user's folders come first, and a parent stands before its
    // children. Folders without files are included, the link is not, and the cache folder itself
    // is missing because it must never be offered for clean-up.
    EXPECT_EQ(subfolders, (QStringList{
                              QStringLiteral("me/") + place + QStringLiteral("/Cache"),
                              QStringLiteral("me/") + place + QStringLiteral("/Cache/Cache_Data"),
                              QStringLiteral("me/") + place + QStringLiteral("/Cache/Cache_Data/index-dir"),
                              QStringLiteral("alice/") + place + QStringLiteral("/Cache"),
                              QStringLiteral("alice/") + place + QStringLiteral("/Cache/Cache_Data"),
                              QStringLiteral("alice/") + place + QStringLiteral("/Cache/empty"),
                              QStringLiteral("alice/") + place + QStringLiteral("/Cache/empty/deeper"),
                          }));

    QList<FolderEntry> files;
    // The walk reaches down into Cache/Cache_Data. Cookies and the link to Bob's cookies stay out,
    // while notes.txt is listed although it is no cache entry.
    ListFiles(alices, files, true);
    QStringList names;
    for (const FolderEntry& file : files) names << QFileInfo(file.path).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("2222222222222222_0"), QStringLiteral("notes.txt")}));
}

TEST_F(AllUsersTree, RemovalsStayInsideTheCacheFolders) {
    // Collected before anything is removed, so the clean-up below works from the list as it was
    // while the folders were still filled.
    const AllUsersCaches caches = Collect();
    const QString linked = alices + QStringLiteral("/Cache/linked");
    const QString cookies = bob.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser/Cookies");
    // Read as text, the two ".." cancel linked and Cache and the path ends at notes.txt inside the
    // folder. It still leads through a link, so it is refused.
    EXPECT_FALSE(ForceRemove(alices, linked + QStringLiteral("/../../notes.txt")));
    EXPECT_FALSE(ForceRemove(alices, cookies));
    // The file lies in a genuine cache folder, but in another user's. A removal is bound to the
    // folder named in the same call, not to cache folders in general.
    EXPECT_FALSE(ForceRemove(mine, alices + QStringLiteral("/notes.txt")));
    // Through the link in Eve's home the file would be Bob's.
    EXPECT_FALSE(
        ForceRemove(eve.home, eve.home + QStringLiteral("/.local/share/Quillmere/Quillmere/browser/Cookies")));
    EXPECT_TRUE(QFileInfo::exists(cookies));
    EXPECT_TRUE(QFileInfo::exists(alices + QStringLiteral("/notes.txt")));

    EXPECT_TRUE(ForceRemove(alices, alices + QStringLiteral("/Cache/Cache_Data/2222222222222222_0")));
    // Cache/empty holds only deeper, so both can go only if the child is tried before its parent,
    // although the list names the parent first. Cache_Data goes because its one file was removed
    // just above.
    RemoveEmptyFolders(caches.subfolders);
    EXPECT_FALSE(QFileInfo::exists(alices + QStringLiteral("/Cache/empty")));
    EXPECT_FALSE(QFileInfo::exists(alices + QStringLiteral("/Cache/Cache_Data")));
    // Folders that still hold something stay, and so do the cache folders themselves.
    EXPECT_TRUE(QFileInfo::exists(alices + QStringLiteral("/Cache")));  // holds the link
    EXPECT_TRUE(QFileInfo::exists(mine + QStringLiteral("/Cache/Cache_Data/index-dir/the-real-index")));
    // The cache folder is not among the subfolders handed over.
    EXPECT_TRUE(QFileInfo(alices).isDir());
}

}  // namespace
