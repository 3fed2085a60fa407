// The host description rules against a source of the test's making (registry
// values per view, file versions, the system's version record, the bitness
// probes), and the Linux source on os-release fixtures and on this machine.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <cstdio>
#include <tuple>

#include "app/hostdescription.h"
#include "platform/hostsource.h"
#include "platform/systemhostsource.h"
#include "platform/linuxhostsource.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

namespace {

// Subkey without its root: the fake files it under LocalMachine, while tests that pass a full path
// to the inspector put "HKEY_LOCAL_MACHINE\\" in front of it.
const QString kProductKey = QLatin1String(kSystemProductKey);

// A host whose facts are set by the test; it records the views asked for and
// every write.
class FakeHost : public HostSource {
public:
    using Key = std::tuple<RegistryRoot, QString, QString, RegistryView>;

    // Stores the value under one exact view. A text set here for Default is not found when the
    // code under test asks for Wide64, which is how the tests tell the two views apart.
    void SetText(const QString& value, const QString& text, RegistryView view = RegistryView::Default) {
        texts[{RegistryRoot::LocalMachine, kProductKey.toLower(), value.toLower(), view}] = text;
    }
    // Unlike SetText this has no default view, so a test must say where the number lives. The
    // update revision cases depend on that choice.
    void SetNumber(const QString& value, quint32 number, RegistryView view) {
        numbers[{RegistryRoot::LocalMachine, kProductKey.toLower(), value.toLower(), view}] = number;
    }

    // Key and value names are lower-cased here and in the setters, because registry names ignore
    // case. The root and the view must match exactly, and a missing entry gives nullopt, as a
    // failed read would.
    std::optional<QString> QueryRegistryText(RegistryRoot root, const QString& subkey, const QString& name,
                                             RegistryView view) const override {
        // Noted before the lookup, so reads that find nothing are recorded too. The test that
        // counts seven reads sets one value and relies on this.
        views << view;
        const auto found = texts.find({root, subkey.toLower(), name.toLower(), view});
        if (found == texts.end()) return std::nullopt;
        return *found;
    }
    // Numbers sit in a map of their own: a value set with SetText is not found here, even under
    // the same name and view.
    std::optional<quint32> QueryRegistryNumber(RegistryRoot root, const QString& subkey, const QString& name,
                                               RegistryView view) const override {
        // Text and number reads append to the same list, so a test can check the order of views
        // across both kinds.
        views << view;
        const auto found = numbers.find({root, subkey.toLower(), name.toLower(), view});
        if (found == numbers.end()) return std::nullopt;
        return *found;
    }
    bool WriteRegistryNumber(RegistryRoot root, const QString& subkey, const QString& name,
                             quint32 value) override {
        // The attempt is recorded before the result is decided, so a write refused through
        // writable = false still shows up in writes.
        writes << std::make_tuple(root, subkey, name, value);
        return writable;
    }
    QString SystemFolder() const override { return systemFolder; }
    // QMap::value returns a default-constructed record for a path that was not inserted. The match
    // is exact, letter case and separator included.
    FileVersionRecord FileVersion(const QString& path) const override { return files.value(path); }
    SystemVersionRecord SystemVersion() const override { return version; }
    // Nullopt plays the failed query, as opposed to a query that answers with a list. The counter
    // lets a test prove that the inspector keeps the answer instead of asking again.
    std::optional<QStringList> SystemTypes() const override {
        ++bitnessQueries;
        return systemTypes;
    }
    // Three states: true or false is an answer, and nullopt means the question itself could not be
    // put.
    std::optional<bool> RunsAs32BitOn64Bit() const override { return wow64; }
    int ProcessPointerBits() const override { return pointerBits; }

    QMap<Key, QString> texts;
    QMap<Key, quint32> numbers;
    QString systemFolder;
    QMap<QString, FileVersionRecord> files;
    SystemVersionRecord version;
    std::optional<QStringList> systemTypes;
    std::optional<bool> wow64;
    // With 32 here and the two probes below unset, a host counts as 32-bit. That is why most
    // expected descriptions end in [32位] without arranging it.
    int pointerBits = 32;
    bool writable = true;

    // Mutable because the query methods that fill it are const in the HostSource interface.
    mutable QList<RegistryView> views;
    mutable int bitnessQueries = 0;
    QList<std::tuple<RegistryRoot, QString, QString, quint32>> writes;
};

// Packs four 16-bit parts into one number, highest part first: 10.0.19041.1 becomes 10 << 48 | 0
// << 32 | 19041 << 16 | 1. The casts come before the shifts because a quint16 is promoted to int,
// which is too narrow for a shift by 32 or 48.
quint64 Version(quint16 a, quint16 b, quint16 c, quint16 d) {
    return (quint64(a) << 48) | (quint64(b) << 32) | (quint64(c) << 16) | quint64(d);
}

// Puts a kernel32.dll into the fake system folder. Passing nullopt gives a file that exists but
// carries no version, which differs from not calling this at all, where the file is absent.
void GiveKernel(FakeHost& host, std::optional<quint64> productVersion) {
    host.systemFolder = QStringLiteral("C:\\Windows\\system32");
    FileVersionRecord record;
    record.exists = true;
    record.hasVersion = productVersion.has_value();
    record.productVersion = productVersion.value_or(0);
    // The key has to equal the path the inspector builds, since the fake compares paths literally.
    // QDir::separator() differs by platform: on Linux the key ends in "system32/kernel32.dll".
    host.files.insert(
        QStringLiteral("C:\\Windows\\system32") + QDir::separator() + QStringLiteral("kernel32.dll"), record);
}

// Builds a record of the NT family (platformId 2). Suite, product type, edition and service pack
// keep the defaults of SystemVersionRecord, and callers change them afterwards where a case needs
// it.
SystemVersionRecord Nt(quint32 major, quint32 minor, quint32 build) {
    SystemVersionRecord v;
    v.platformId = 2;
    v.major = major;
    v.minor = minor;
    v.build = build;
    return v;
}

// --- the description from the product key ----------------------------------

struct DescriptionCase {
    // Used as the GoogleTest case name, so it must be unique within the table and hold only
    // letters and digits.
    const char* name;
    // Run on a fresh FakeHost before the inspector is built. What it leaves unset reads as a
    // failed query or a missing file.
    std::function<void(FakeHost&)> arrange;
    // UTF-8 text of the whole description, including the bitness suffix in square brackets.
    const char* expected;
};

// Adds nothing to the base class; it ties the parameter type to the suite name that TEST_P and the
// table share.
class HostDescriptionCases : public ::testing::TestWithParam<DescriptionCase> {};

// ComposeHostDescription gives the text of GetWindowsDescription followed by the bitness suffix.
// The host is declared before the inspector so that it is destroyed after it.
TEST_P(HostDescriptionCases, ComposesTheDescription) {
    FakeHost host;
    GetParam().arrange(host);
    HostInspector inspector(host);
    EXPECT_EQ(inspector.ComposeHostDescription(), QString::fromUtf8(GetParam().expected));
}

// The cases walk down the fallbacks. A readable ProductName leads to the product key form; without
// one the kernel32.dll version names the system if it is 6.3 or 10.0; an older or absent kernel
// leaves the naming to the system version record.
INSTANTIATE_TEST_SUITE_P(
    Table, HostDescriptionCases,
    ::testing::Values(
        DescriptionCase{"ReleaseBuildAndUpdateRevisionOf64BitSystem",
                        [](FakeHost& h) {
                            // The system type makes this a 64-bit host although pointerBits stays
                            // 32. Both the [64位] suffix and the view used for UBR follow from it.
                            h.systemTypes = QStringList{QStringLiteral("x64-based PC")};
                            h.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows 10 Pro"));
                            h.SetText(QStringLiteral("ReleaseId"), QStringLiteral("2009"));
                            h.SetText(QStringLiteral("CurrentBuildNumber"), QStringLiteral("19045"));
                            // Present but not shown: ReleaseId takes precedence, so the version
                            // reads 2009 and not 6.3.
                            h.SetText(QStringLiteral("CurrentVersion"), QStringLiteral("6.3"));
                            // The update revision is read through the 64-bit view only.
                            h.SetNumber(QStringLiteral("UBR"), 3803, RegistryView::Wide64);
                        },
                        "Windows 10 Pro 版本:2009 (内部版本:19045.3803)[64位]"},
        DescriptionCase{"NoUpdateRevisionNorReleaseGivesBuildLabAndServicePack",
                        [](FakeHost& h) {
                            // There is no ReleaseId, so the version comes from CurrentVersion
                            // (6.1). There is no UBR either, so the build text comes from BuildLab
                            // and the plain CurrentBuildNumber 7601 goes unused.
                            h.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows 7 Ultimate"));
                            h.SetText(QStringLiteral("CurrentVersion"), QStringLiteral("6.1"));
                            h.SetText(QStringLiteral("CurrentBuildNumber"), QStringLiteral("7601"));
                            h.SetText(QStringLiteral("BuildLab"),
                                      QStringLiteral("7601.win7sp1_gdr.130828-1532"));
                            // Appended to the build text after " : ". The next case leaves it out
                            // and expects the separator to vanish with it.
                            h.SetText(QStringLiteral("CSDVersion"), QStringLiteral("Service Pack 1"));
                        },
                        "Windows 7 Ultimate 版本:6.1 (内部版本:7601.win7sp1_gdr.130828-1532 : Service Pack "
                        "1)[32位]"},
        DescriptionCase{"BuildLabAloneWithoutServicePack",
                        [](FakeHost& h) {
                            h.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows 7 Home"));
                            h.SetText(QStringLiteral("CurrentVersion"), QStringLiteral("6.1"));
                            h.SetText(QStringLiteral("BuildLab"), QStringLiteral("7600.win7_rtm"));
                        },
                        "Windows 7 Home 版本:6.1 (内部版本:7600.win7_rtm)[32位]"},
        DescriptionCase{"UpdateRevisionOnlyInTheDefaultViewOfA64BitSystemIsNotSeen",
                        [](FakeHost& h) {
                            // The system type query fails in this case, so the 32-on-64 probe
                            // decides that the host is 64-bit.
                            h.wow64 = true;
                            h.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows 10 Home"));
                            h.SetText(QStringLiteral("ReleaseId"), QStringLiteral("1903"));
                            h.SetText(QStringLiteral("BuildLab"), QStringLiteral("18362.19h1"));
                            // Placed in the view that is not asked. The lookup in Wide64 misses,
                            // and the build falls back to BuildLab instead of ending in .30.
                            h.SetNumber(QStringLiteral("UBR"), 30, RegistryView::Default);
                        },
                        "Windows 10 Home 版本:1903 (内部版本:18362.19h1)[64位]"},
        DescriptionCase{
            "UnreadableValuesShowAsError",
            [](FakeHost& h) { h.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows Vista")); },
            "Windows Vista 版本:Error (内部版本:Error)[32位]"},
        DescriptionCase{"TextIsCutAtItsNulAndTrimmed",
                        [](FakeHost& h) {
                            // The text is cut at the NUL first and trimmed second: "  Windows 8.1
                            // Pro \0junk" becomes "  Windows 8.1 Pro " and then "Windows 8.1 Pro".
                            // QChar(0) is added separately so that the NUL becomes part of the
                            // string.
                            h.SetText(QStringLiteral("ProductName"), QStringLiteral("  Windows 8.1 Pro ") +
                                                                         QChar(0) + QStringLiteral("junk"));
                            h.SetText(QStringLiteral("ReleaseId"), QStringLiteral(" 6.3 "));
                            h.SetText(QStringLiteral("CurrentBuildNumber"), QStringLiteral("9600"));
                            // Zero is a valid revision: the value being readable decides, not its
                            // size, so the build is 9600.0. The host is 32-bit, hence the number
                            // is found in the Default view.
                            h.SetNumber(QStringLiteral("UBR"), 0, RegistryView::Default);
                        },
                        "Windows 8.1 Pro 版本:6.3 (内部版本:9600.0)[32位]"},
        DescriptionCase{"UnreadableProductNameNamesTheSystemByKernelVersion",
                        [](FakeHost& h) {
                            h.pointerBits = 64;
                            // With no ProductName the four parts are unpacked from the kernel's
                            // version and printed directly after "Windows ".
                            GiveKernel(h, Version(10, 0, 19041, 1));
                        },
                        "Windows 10.0.19041.1[64位]"},
        DescriptionCase{"KernelOfVersion6Point3IsWindows81",
                        [](FakeHost& h) { GiveKernel(h, Version(6, 3, 9600, 17031)); },
                        "Windows 8.1 [6.3.9600.17031][32位]"},
        DescriptionCase{"OlderKernelFallsBackToTheVersionRecord",
                        [](FakeHost& h) {
                            // 6.1 lies below 6.3, so the kernel does not name the system. Its last
                            // part, 24545, is missing from the expected text, which takes 6.1.7601
                            // from the record set next.
                            GiveKernel(h, Version(6, 1, 7601, 24545));
                            h.version = Nt(6, 1, 7601);
                            // Edition 1 supplies "Ultimate Edition" and the service pack number
                            // supplies "Service Pack 1"; both stand between the system name and
                            // the version bracket.
                            h.version.editionCode = 1;
                            h.version.servicePackMajor = 1;
                        },
                        "Windows 7 Ultimate Edition Service Pack 1 [Version: 6.1.7601][32位]"},
        DescriptionCase{"NoKernelAtAllFallsBackToTheVersionRecord",
                        [](FakeHost& h) { h.version = Nt(5, 1, 2600); },
                        "Windows XP Professional [Version: 5.1.2600][32位]"}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

// A kernel file that exists without version data leads to a message to the user and then to the
// version record. The expected text has no bitness suffix, because GetWindowsDescription is called
// directly.
TEST(HostDescription, KernelWithoutVersionRecordSaysSoAndUsesTheVersionRecord) {
    FakeHost host;
    GiveKernel(host, std::nullopt);
    host.version = Nt(5, 2, 3790);
    HostInspector inspector(host);
    EXPECT_EQ(inspector.GetWindowsDescription(),
              QStringLiteral("Windows Server 2003 Standard [Version: 5.2.3790]"));
    // Comparing the whole list also proves that the message was shown exactly once.
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("No Version Info available!")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Plain);
}

// Only ProductName is set, so the other reads miss, yet the fake records their views as well. The
// 64-bit host matters: on a 32-bit one the UBR read would use the Default view and could not be
// told apart.
TEST(HostDescription, ProductKeyIsReadInTheDefaultViewExceptTheUpdateRevision) {
    FakeHost host;
    host.pointerBits = 64;
    host.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows 11 Pro"));
    HostInspector inspector(host);
    inspector.GetWindowsDescription();
    // An ASSERT, because last() below must not be called on an empty list. Seven reads with one
    // Wide64 leave six in the Default view.
    ASSERT_EQ(host.views.size(), 7);
    EXPECT_EQ(host.views.count(RegistryView::Wide64), 1);
    EXPECT_EQ(host.views.last(), RegistryView::Wide64);
}

// --- the name from the version record --------------------------------------

struct OsNameCase {
    const char* name;
    // The only fact given to the host; GetOsName is expected to work from this record without
    // registry values or a kernel file.
    SystemVersionRecord version;
    const char* expected;
};

// Takes the record by value and returns the changed copy, which allows a one-off change inside a
// table entry. With({}, ...) starts from the default record, whose numbers print as 0.0.0.
SystemVersionRecord With(SystemVersionRecord v, const std::function<void(SystemVersionRecord&)>& change) {
    change(v);
    return v;
}

// Builds a record of the 9x family (platformId 1, major 4). The build is fixed at 950, so the
// expected bracket is 4.<minor>.950. The servicePack letter selects the variant, for example "B"
// with minor 0 gives OSR2.
SystemVersionRecord NineX(quint32 minor, const char* servicePack) {
    SystemVersionRecord v;
    v.platformId = 1;
    v.major = 4;
    v.minor = minor;
    v.build = 950;
    v.servicePack = QString::fromLatin1(servicePack);
    return v;
}

// Sets the suite mask, which separates the variants of NT 5.x. The same mask gives different words
// per minor version: 2 yields "Advanced" on 5.0 and "Enterprise" on 5.2.
SystemVersionRecord Suite(SystemVersionRecord v, quint32 suite) {
    v.suiteMask = suite;
    return v;
}

// Fixes major 6 and build 9200, so the bracket reads 6.<minor>.9200. Product type 1 gives the
// client name and 3 the server name for minors 0 to 2. An edition of nullopt leaves the edition
// text empty.
SystemVersionRecord Nt6(quint32 minor, int productType, std::optional<quint32> edition) {
    SystemVersionRecord v = Nt(6, minor, 9200);
    v.productType = productType;
    v.editionCode = edition;
    return v;
}

class OsNameCases : public ::testing::TestWithParam<OsNameCase> {};

// Besides the name, this checks that naming from the version record shows no message to the user.
TEST_P(OsNameCases, NamesTheSystem) {
    FakeHost host;
    host.version = GetParam().version;
    HostInspector inspector(host);
    EXPECT_EQ(inspector.GetOsName(), QString::fromUtf8(GetParam().expected));
    EXPECT_TRUE(Prompts().messages.empty());
}

// The text is the name, edition and service pack followed by " [Version: major.minor.build]". An
// unmatched name stays empty and leaves a leading space, as in " [Version: 4.20.950]"; an edition
// without a name leaves two spaces, as in "Windows 10  [Version: 6.4.9200]". Near misses are
// included: " A" with a blank does not count as the "A" of Windows 98 SE, and suite 274, which is
// 256 + 16 + 2, gives R2 while 16 alone does not.
INSTANTIATE_TEST_SUITE_P(
    Table, OsNameCases,
    ::testing::Values(
        OsNameCase{"Dos", With({}, [](SystemVersionRecord& v) { v.platformId = 0; }), "DOS [Version: 0.0.0]"},
        OsNameCase{"Windows95", NineX(0, ""), "Windows 95 [Version: 4.0.950]"},
        OsNameCase{"Windows95OsrB", NineX(0, "B"), "Windows 95 OSR2 [Version: 4.0.950]"},
        OsNameCase{"Windows95OsrC", NineX(0, "C"), "Windows 95 OSR2 [Version: 4.0.950]"},
        OsNameCase{"Windows98", NineX(10, " A"), "Windows 98 [Version: 4.10.950]"},
        OsNameCase{"Windows98Se", NineX(10, "A"), "Windows 98 SE [Version: 4.10.950]"},
        OsNameCase{"WindowsMe", NineX(90, ""), "Windows Millennium Edition [Version: 4.90.950]"},
        OsNameCase{"NineXUnknownMinor", NineX(20, ""), " [Version: 4.20.950]"},
        OsNameCase{"Nt351", Nt(3, 51, 1057), "Windows NT 3.51 [Version: 3.51.1057]"},
        OsNameCase{"Nt4", Nt(4, 0, 1381), "Windows NT 4.0 [Version: 4.0.1381]"},
        OsNameCase{"Windows2000", Suite(Nt(5, 0, 2195), 0), "Windows 2000 [Version: 5.0.2195]"},
        OsNameCase{"Windows2000Advanced", Suite(Nt(5, 0, 2195), 2),
                   "Windows 2000 Advanced [Version: 5.0.2195]"},
        OsNameCase{"Windows2000Datacenter", Suite(Nt(5, 0, 2195), 128),
                   "Windows 2000 Data center [Version: 5.0.2195]"},
        OsNameCase{"XpProfessional", Suite(Nt(5, 1, 2600), 0), "Windows XP Professional [Version: 5.1.2600]"},
        OsNameCase{"XpHome", Suite(Nt(5, 1, 2600), 512), "Windows XP Home [Version: 5.1.2600]"},
        OsNameCase{"XpOtherSuite", Suite(Nt(5, 1, 2600), 256), "Windows XP [Version: 5.1.2600]"},
        OsNameCase{"XpServicePack3",
                   With(Suite(Nt(5, 1, 2600), 512), [](SystemVersionRecord& v) { v.servicePackMajor = 3; }),
                   "Windows XP Home Service Pack 3 [Version: 5.1.2600]"},
        OsNameCase{"Server2003Standard", Suite(Nt(5, 2, 3790), 0),
                   "Windows Server 2003 Standard [Version: 5.2.3790]"},
        OsNameCase{"Server2003Enterprise", Suite(Nt(5, 2, 3790), 2),
                   "Windows Server 2003 Enterprise [Version: 5.2.3790]"},
        OsNameCase{"Server2003Datacenter", Suite(Nt(5, 2, 3790), 128),
                   "Windows Server 2003 Data center [Version: 5.2.3790]"},
        OsNameCase{"Server2003R2", Suite(Nt(5, 2, 3790), 274),
                   "Windows Server 2003 R2 Enterprise [Version: 5.2.3790]"},
        OsNameCase{"Server2003Web", Suite(Nt(5, 2, 3790), 1024),
                   "Windows Server 2003 Web Edition [Version: 5.2.3790]"},
        OsNameCase{"Server2003OtherSuite", Suite(Nt(5, 2, 3790), 16),
                   "Windows Server 2003 [Version: 5.2.3790]"},
        OsNameCase{"Nt5UnknownMinor", Nt(5, 3, 1), " [Version: 5.3.1]"},
        OsNameCase{"Vista", Nt6(0, 1, 3), "Windows Vista Home Premium Edition [Version: 6.0.9200]"},
        OsNameCase{"Server2008", Nt6(0, 3, 8),
                   "Windows Server 2008 Server Datacenter Edition (full installation) [Version: 6.0.9200]"},
        OsNameCase{"Windows7", Nt6(1, 1, 4), "Windows 7 Enterprise Edition [Version: 6.1.9200]"},
        OsNameCase{"Server2008R2", Nt6(1, 3, 7),
                   "Windows Server 2008 R2 Server Standard Edition (full installation) [Version: 6.1.9200]"},
        OsNameCase{"Windows8", Nt6(2, 1, 0xABCDABCD), "Windows 8 Not activated product [Version: 6.2.9200]"},
        OsNameCase{"Server2012", Nt6(2, 3, 12),
                   "Windows Server 2012 Server Datacenter Edition (core installation) [Version: 6.2.9200]"},
        OsNameCase{"Windows81IgnoresServerType", Nt6(3, 3, 0),
                   "Windows 8.1 An unknown product [Version: 6.3.9200]"},
        OsNameCase{"Windows10", Nt6(4, 1, 48), "Windows 10  [Version: 6.4.9200]"},
        OsNameCase{"UnknownMinor", Nt6(5, 1, std::nullopt), "未知系统  [Version: 6.5.9200]"},
        OsNameCase{"Nt6ServicePackWithMinor",
                   With(Nt6(0, 1, 6),
                        [](SystemVersionRecord& v) {
                            // Major 2 and minor 1 are joined as "Service Pack 2.1". With minor
                            // left at its default just the major is shown, as in the XP case with
                            // "Service Pack 3".
                            v.servicePackMajor = 2;
                            v.servicePackMinor = 1;
                        }),
                   "Windows Vista Business Edition Service Pack 2.1 [Version: 6.0.9200]"},
        OsNameCase{"NtOtherMajor", Nt(10, 0, 19045), " [Version: 10.0.19045]"},
        OsNameCase{"UnknownPlatform", With({}, [](SystemVersionRecord& v) { v.platformId = 3; }),
                   "Unknown System Version! [Version: 0.0.0]"}),
    [](const ::testing::TestParamInfo<OsNameCase>& info) { return std::string(info.param.name); });

TEST(HostDescription, EveryEditionCodeHasItsName) {
    // Pairs of edition code and expected name. The names are checked through GetOsName, so a
    // change to the wording or to the spaces around it fails here as well.
    const QList<QPair<quint32, const char*>> editions{
        {6, "Business Edition"},
        {16, "Business Edition (N)"},
        {18, "Cluster Server Edition"},
        {8, "Server Datacenter Edition (full installation)"},
        {12, "Server Datacenter Edition (core installation)"},
        {4, "Enterprise Edition"},
        {27, "Enterprise Edition (N)"},
        {10, "Server Enterprise Edition (full installation)"},
        {14, "Server Enterprise Edition (core installation)"},
        {15, "Server Enterprise Edition for Itanium-based Systems"},
        {2, "Home Basic Edition"},
        {5, "Home Basic Edition (N)"},
        {3, "Home Premium Edition"},
        {26, "Home Premium Edition (N)"},
        {19, "Home Server Edition"},
        {24, "Server for Small Business Edition"},
        {9, "Small Business Server"},
        {25, "Small Business Server Premium Edition"},
        {7, "Server Standard Edition (full installation)"},
        {13, "Server Standard Edition (core installation)"},
        {11, "Starter Edition"},
        {23, "Storage Server Enterprise Edition"},
        {20, "Storage Server Express Edition"},
        {21, "Storage Server Standard Edition"},
        {22, "Storage Server Workgroup Edition"},
        {1, "Ultimate Edition"},
        {28, "Ultimate Edition (N)"},
        {0, "An unknown product"},
        {0xABCDABCD, "Not activated product"},
        {17, "Web Server Edition"},
    };
    for (const auto& [code, name] : editions) {
        FakeHost host;
        // Version 6.1 and product type 1 are held constant, so the name is "Windows 7" in all rows
        // and the edition is the part that varies.
        host.version = Nt6(1, 1, code);
        EXPECT_EQ(HostInspector(host).GetOsName(),
                  QStringLiteral("Windows 7 ") + QLatin1String(name) + QStringLiteral(" [Version: 6.1.9200]"))
            << code;
    }
    // Codes just outside the known ones: 29 follows 28, the highest small code in the list, and
    // 0xABCDABCC is one below the not-activated code. Both must give empty text and not a
    // neighbour's name.
    EXPECT_EQ(EditionName(29), QString());
    EXPECT_EQ(EditionName(0xABCDABCC), QString());
}

// --- registry paths and views ----------------------------------------------

struct PathCase {
    const char* name;
    const char* path;
    // Whether the split returns a path at all. False covers a missing "HKEY_" prefix, a trailing
    // backslash and empty input.
    bool accepted;
    // Nullopt in an accepted row means that the path has the right form but names no known root.
    // Callers must therefore check the root separately from the split.
    std::optional<RegistryRoot> root;
    // Everything after the first backslash, or empty when the path is a root alone.
    const char* subkey;
};

class RegistryPathCases : public ::testing::TestWithParam<PathCase> {};

TEST_P(RegistryPathCases, SplitsRootAndSubkey) {
    const PathCase& c = GetParam();
    const std::optional<RegistryPath> split = SplitRegistryPath(QString::fromLatin1(c.path));
    // An ASSERT, since the lines below dereference the result. A rejected path has no root or
    // subkey to compare, so the test ends after this check.
    ASSERT_EQ(split.has_value(), c.accepted);
    if (!split) return;
    EXPECT_EQ(split->root, c.root);
    EXPECT_EQ(split->subkey, QString::fromLatin1(c.subkey));
}

// The prefix and the root names are case-sensitive: "hkey_users\\x" is refused outright, while
// "HKEY_local_machine\\x" is split but gets no root. The split is at the first backslash, so
// "HKEY_USERS\\.DEFAULT\\A\\B" keeps ".DEFAULT\\A\\B" in one piece. A backslash at the end is
// refused even directly after a root.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryPathCases,
    ::testing::Values(
        PathCase{"MachineKey", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", true, RegistryRoot::LocalMachine,
                 "SOFTWARE\\Microsoft"},
        PathCase{"RootAlone", "HKEY_CURRENT_USER", true, RegistryRoot::CurrentUser, ""},
        PathCase{"EveryRootName", "HKEY_CLASSES_ROOT\\.pdf", true, RegistryRoot::ClassesRoot, ".pdf"},
        PathCase{"Users", "HKEY_USERS\\.DEFAULT\\A\\B", true, RegistryRoot::Users, ".DEFAULT\\A\\B"},
        PathCase{"PerformanceData", "HKEY_PERFORMANCE_DATA\\x", true, RegistryRoot::PerformanceData, "x"},
        PathCase{"CurrentConfig", "HKEY_CURRENT_CONFIG\\x", true, RegistryRoot::CurrentConfig, "x"},
        PathCase{"DynData", "HKEY_DYN_DATA\\x", true, RegistryRoot::DynData, "x"},
        PathCase{"UnknownRootName", "HKEY_SOMEWHERE\\x", true, std::nullopt, "x"},
        PathCase{"RootNameInOtherCase", "HKEY_local_machine\\x", true, std::nullopt, "x"},
        PathCase{"ShortForm", "HKLM\\SOFTWARE", false, std::nullopt, ""},
        PathCase{"LowerCasePrefix", "hkey_users\\x", false, std::nullopt, ""},
        PathCase{"TrailingBackslash", "HKEY_CURRENT_USER\\Software\\", false, std::nullopt, ""},
        PathCase{"RootWithTrailingBackslash", "HKEY_USERS\\", false, std::nullopt, ""},
        PathCase{"Empty", "", false, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The failure results differ by method: a text read gives an empty string, a number read gives
// "Error" and a write gives false. Code that tests for failure has to know which of them it
// called.
TEST(HostDescription, ReadsAndWritesWithoutAValidRootGiveTheirFailureResults) {
    FakeHost host;
    HostInspector inspector(host);
    // One path per reason to fail: a short root form that is not accepted, a well-formed path with
    // an unknown root, and a trailing backslash.
    for (const char* path : {"HKLM\\SOFTWARE", "HKEY_NOWHERE\\SOFTWARE", "HKEY_USERS\\x\\"}) {
        EXPECT_EQ(inspector.ReadRegistryText(QLatin1String(path), QStringLiteral("v"), true), QString())
            << path;
        EXPECT_EQ(inspector.ReadRegistryNumber(QLatin1String(path), QStringLiteral("v"), true),
                  QStringLiteral("Error"))
            << path;
        EXPECT_FALSE(inspector.WriteRegistryNumber(QLatin1String(path), QStringLiteral("v"), 1)) << path;
    }
    // Both lists being empty shows that a bad path is settled before the host is asked.
    EXPECT_TRUE(host.views.isEmpty());
    EXPECT_TRUE(host.writes.isEmpty());
    // For contrast, a valid path whose value is missing does reach the host, and its text result
    // is "Error" instead of the empty string.
    EXPECT_EQ(inspector.ReadRegistryText(QStringLiteral("HKEY_USERS\\x"), QStringLiteral("v"), true),
              QStringLiteral("Error"));
}

TEST(HostDescription, The64BitViewIsAskedForOnlyOnA64BitSystemAndTheBitnessOnlyOnce) {
    for (const bool wide : {false, true}) {
        FakeHost host;
        // The process stays at 32 pointer bits, so the system type query is needed to settle the
        // bitness. A 64-bit process would be decided without this list.
        host.systemTypes =
            QStringList{wide ? QStringLiteral("x64-based PC") : QStringLiteral("X86-based PC")};
        HostInspector inspector(host);
        const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\") + kProductKey;
        // False as the last argument asks for the view that fits the system, which is Wide64 on a
        // 64-bit one. True keeps the Default view in both rounds, as the third and fourth reads
        // show.
        inspector.ReadRegistryText(path, QStringLiteral("a"), false);
        inspector.ReadRegistryNumber(path, QStringLiteral("b"), false);
        inspector.ReadRegistryText(path, QStringLiteral("c"), true);
        inspector.ReadRegistryNumber(path, QStringLiteral("d"), true);
        const RegistryView asked = wide ? RegistryView::Wide64 : RegistryView::Default;
        EXPECT_EQ(host.views,
                  (QList<RegistryView>{asked, asked, RegistryView::Default, RegistryView::Default}));
        // Two of the four reads depend on the bitness, yet the host is queried once: the inspector
        // keeps the answer for its lifetime.
        EXPECT_EQ(host.bitnessQueries, 1);
    }
}

// --- bitness and browser emulation -----------------------------------------

TEST(HostDescription, BitnessTable) {
    struct Row {
        const char* name;
        int pointerBits;
        // Nullopt stands for a failed query. A list may hold several entries, blank ones among
        // them.
        std::optional<QStringList> types;
        std::optional<bool> wow64;
        const char* expected;
    };
    // The rows fix the order of evidence. A 64-bit process settles it alone; otherwise a system
    // type with "x64" in it, in either letter case, gives 64 even when the 32-on-64 probe says
    // false. The probe decides the rows where the type query failed, and no answer from it means
    // 32.
    const Row rows[] = {
        {"64-bit process", 64, std::nullopt, std::nullopt, "64"},
        {"system type x64", 32, QStringList{QStringLiteral("x64-based PC")}, false, "64"},
        {"system type in other case among blanks", 32,
         QStringList{QStringLiteral("  "), QStringLiteral(" X64 ")}, std::nullopt, "64"},
        {"system type x86", 32, QStringList{QStringLiteral("X86-based PC")}, false, "32"},
        {"failed query, 32 on 64", 32, std::nullopt, true, "64"},
        {"failed query, no 32-on-64 query", 32, std::nullopt, std::nullopt, "32"},
        {"failed query, native 32", 32, std::nullopt, false, "32"},
    };
    for (const Row& row : rows) {
        // A new host and inspector per row, since an inspector remembers the bitness it has found.
        FakeHost host;
        host.pointerBits = row.pointerBits;
        host.systemTypes = row.types;
        host.wow64 = row.wow64;
        EXPECT_EQ(HostInspector(host).GetProcessBitness(), QLatin1String(row.expected)) << row.name;
    }
}

TEST(HostDescription, BrowserEmulationWritesTheNumberOfTheVersionName) {
    struct Row {
        const char* versionName;
        bool standards;
        // Nullopt means that the version name is not recognised and no write may be attempted.
        std::optional<quint32> expected;
    };
    // The flag picks between two numbers per version: IE10 gives 10001 or 10000, IE9 gives 9999 or
    // 9000, IE8 gives 8888 or 8000. IE7 has 7000 for both. The letter case of the name does not
    // matter, and IE11 or an empty name writes nothing.
    const Row rows[] = {
        {"IE10", true, 10001},        {"ie10", false, 10000},    {"IE9", true, 9999}, {"Ie9", false, 9000},
        {"IE8", true, 8888},          {"IE8", false, 8000},      {"IE7", true, 7000}, {"ie7", false, 7000},
        {"IE11", true, std::nullopt}, {"", false, std::nullopt},
    };
    for (const Row& row : rows) {
        FakeHost host;
        // The program name is passed without an extension; the value name expected below is
        // "quillmere.exe", so the inspector adds it.
        HostInspector(host).SetBrowserEmulation(QStringLiteral("quillmere"), QLatin1String(row.versionName),
                                                row.standards);
        if (!row.expected) {
            EXPECT_TRUE(host.writes.isEmpty()) << row.versionName;
            continue;
        }
        // Guards the index below and shows that one call makes exactly one write.
        ASSERT_EQ(host.writes.size(), 1) << row.versionName;
        EXPECT_EQ(
            host.writes[0],
            std::make_tuple(RegistryRoot::LocalMachine,
                            QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
                                           "FEATURE_BROWSER_EMULATION"),
                            QStringLiteral("quillmere.exe"), *row.expected))
            << row.versionName;
    }
}

// PrepareHost leaves its result where the free function HostDescription() finds it, so the text
// outlives the call and the next PrepareHost replaces it.
TEST(HostDescription, PrepareHostStoresTheDescriptionAndOffersTheEmulationNumber) {
    FakeHost host;
    host.writable = false;  // a refused write changes nothing
    host.pointerBits = 64;
    host.SetText(QStringLiteral("ProductName"), QStringLiteral("Windows 10 Pro"));
    host.SetText(QStringLiteral("ReleaseId"), QStringLiteral("2004"));
    host.SetText(QStringLiteral("CurrentBuildNumber"), QStringLiteral("19041"));
    // Has to be in Wide64: pointerBits is 64, so the revision is looked up there and completes the
    // build as 19041.1.
    host.SetNumber(QStringLiteral("UBR"), 1, RegistryView::Wide64);
    PrepareHost(host, QStringLiteral("quillmere"));
    EXPECT_EQ(HostDescription(), QStringLiteral("Windows 10 Pro 版本:2004 (内部版本:19041.1)[64位]"));
    ASSERT_EQ(host.writes.size(), 1);
    // Field 3 of the recorded tuple is the number. 10001 is what the emulation table above gives
    // for IE10 with the standards flag set.
    EXPECT_EQ(std::get<3>(host.writes[0]), 10001u);
}

// --- the Linux source ------------------------------------------------------

QString WriteOsRelease(const QByteArray& text) {
    const QString path = testhome::MakeFolder(QStringLiteral("etc")) + QStringLiteral("/os-release");
    QFile file(path);
    // An EXPECT because ASSERT macros return without a value and do not compile in a function that
    // returns QString.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

TEST(LinuxHostSource, DescribesTheSystemFromOsReleaseAndTheKernel) {
    struct Row {
        const char* name;
        // Nullopt means that no file is written and the source is pointed at a path that does not
        // exist.
        std::optional<QByteArray> osRelease;
        const char* expected;
    };
    // The rows show the precedence. NAME wins over PRETTY_NAME; VERSION wins over VERSION_ID, and
    // BUILD_ID serves when both are absent. With none of them the version is the start of the
    // kernel release: 6.1 from 6.1.0-18-amd64. Comment lines and lines without "=" are skipped,
    // both kinds of quotes are removed, and \" inside double quotes becomes a plain quote. The
    // build part is the full kernel release throughout.
    const Row rows[] = {
        {"stable release",
         QByteArray("# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                    "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n"),
         "Debian GNU/Linux 版本:12 (bookworm) (内部版本:6.1.0-18-amd64)[64位]"},
        {"quoting and escapes",
         QByteArray("NAME='Quoted \"One\"'\nVERSION_ID=\"1.0 \\\"beta\\\"\"\nbroken line\n"),
         "Quoted \"One\" 版本:1.0 \"beta\" (内部版本:6.1.0-18-amd64)[64位]"},
        {"rolling release", QByteArray("NAME=\"Arch Linux\"\nBUILD_ID=rolling\n"),
         "Arch Linux 版本:rolling (内部版本:6.1.0-18-amd64)[64位]"},
        {"pretty name only", QByteArray("PRETTY_NAME=Plain\n"),
         "Plain 版本:6.1 (内部版本:6.1.0-18-amd64)[64位]"},
        {"no os-release", std::nullopt, "Linux 版本:6.1 (内部版本:6.1.0-18-amd64)[64位]"},
    };
    for (const Row& row : rows) {
        const QString file =
            row.osRelease ? WriteOsRelease(*row.osRelease) : testhome::Root() + QStringLiteral("/missing");
        // The first candidate file does not exist, so the source has to go on to the second.
        // Kernel name and release are passed in, which keeps the result independent of the machine
        // running the test.
        LinuxHostSource source({testhome::Root() + QStringLiteral("/none"), file}, QStringLiteral("Linux"),
                               QStringLiteral("6.1.0-18-amd64"));
        HostInspector inspector(source);
        // The suffix is added by hand because GetWindowsDescription leaves it out. That way the
        // rows hold full descriptions without depending on the pointer width of the test build.
        EXPECT_EQ(inspector.GetWindowsDescription() + QStringLiteral("[64位]"),
                  QString::fromUtf8(row.expected))
            << row.name;
    }
}

TEST(LinuxHostSource, AnswersOnlyTheProductKeyAndWritesNothing) {
    LinuxHostSource source({}, QStringLiteral("Linux"), QStringLiteral("6.1.0-18-amd64"));
    HostInspector inspector(source);
    // The right subkey under the wrong root: the source must compare the root as well. The next
    // check does the reverse, with the right root and another subkey.
    EXPECT_EQ(inspector.ReadRegistryText(QStringLiteral("HKEY_CURRENT_USER\\") + kProductKey,
                                         QStringLiteral("ProductName"), true),
              QStringLiteral("Error"));
    EXPECT_EQ(inspector.ReadRegistryText(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other"),
                                         QStringLiteral("ProductName"), true),
              QStringLiteral("Error"));
    // The source offers no update revision, so a description takes its build from the text values,
    // here the full kernel release.
    EXPECT_EQ(inspector.ReadRegistryNumber(QStringLiteral("HKEY_LOCAL_MACHINE\\") + kProductKey,
                                           QStringLiteral("UBR"), false),
              QStringLiteral("Error"));
    // Called on the source itself, so the false comes from the source and not from the inspector's
    // path check.
    EXPECT_FALSE(source.WriteRegistryNumber(RegistryRoot::LocalMachine, QStringLiteral("SOFTWARE\\X"),
                                            QStringLiteral("quillmere.exe"), 10001));
    // Without a product name the system is named from the kernel's numbers.
    LinuxHostSource nameless({}, QString(), QStringLiteral("5.10.0-28-cloud-amd64"));
    // An empty kernel name and no os-release file leave ProductName unreadable, so the inspector
    // falls through to the version record. That record takes 5.10.0 from the front of the release
    // string, and its platform has no name of its own.
    EXPECT_EQ(HostInspector(nameless).GetWindowsDescription(),
              QStringLiteral("Unknown System Version! [Version: 5.10.0]"));
}

// Runs the real source for the current system. The distribution and kernel are not known in
// advance, so the checks cover the fixed labels, the bitness suffix and the absence of messages.
TEST(LinuxHostSource, DescribesThisMachine) {
    const std::unique_ptr<HostSource> source = CreateSystemHostSource();
    PrepareHost(*source, QStringLiteral("quillmere"));
    const QString description = HostDescription();
    std::printf("HostDescription: %s\n", qPrintable(description));
    EXPECT_TRUE(description.contains(QStringLiteral(" 版本:"))) << qPrintable(description);
    EXPECT_TRUE(description.contains(QStringLiteral(" (内部版本:"))) << qPrintable(description);
    // The suffix is derived from the test's own pointer size: 8 bytes times 8 gives [64位]. The ")"
    // in front ties it to the end of the build part.
    EXPECT_TRUE(description.endsWith(QStringLiteral(")[%1位]").arg(sizeof(void*) * 8)))
        << qPrintable(description);
    EXPECT_TRUE(Prompts().messages.empty());
}

}  // namespace
