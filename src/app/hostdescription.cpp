/*
 * Composes a one-line description of the host, with product name, release, build and bitness, from
 * facts that a HostSource supplies. PrepareHost drives it: a short-lived HostInspector settles the
 * bitness, reads the product key, and falls back to GetOsName when ProductName cannot be read. The
 * result is kept in one static string that HostDescription returns. A failed registry query
 * travels as the text "Error" and not as an empty optional, so callers compare against that word.
 */
#include "app/hostdescription.h"

#include <array>

#include "app/filehelpers.h"
#include "platform/prompt.h"

namespace {

const char* const kEmulationKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet "
    "Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The root is put in front because the registry methods take one full path and split it
// themselves.
QString ProductKeyPath() {
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + QLatin1String(kSystemProductKey);
}

// The match is exact and case-sensitive: "hkey_users" or the short form "HKLM" gives nullopt.
std::optional<RegistryRoot> RootNamed(const QString& name) {
    static const std::array<std::pair<const char*, RegistryRoot>, 7> roots{{
        {"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},
        {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
        {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
        {"HKEY_USERS", RegistryRoot::Users},
        {"HKEY_PERFORMANCE_DATA", RegistryRoot::PerformanceData},
        {"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig},
        {"HKEY_DYN_DATA", RegistryRoot::DynData},
    }};
    for (const auto& [rootName, root] : roots)
        if (name == QLatin1String(rootName)) return root;
    return std::nullopt;
}

// The 9x family (platform 1) by minor version and service-pack letter.
QString NineXName(const SystemVersionRecord& v) {
    // The service-pack letter separates releases that share a minor number: minor 10 with "A" is
    // "Windows 98 SE", with anything else "Windows 98". An unlisted minor gives "", and the
    // description then consists of the version bracket alone.
    switch (v.minor) {
        case 0:
            return v.servicePack == QLatin1String("C") || v.servicePack == QLatin1String("B")
                       ? QStringLiteral("Windows 95 OSR2")
                       : QStringLiteral("Windows 95");
        case 10:
            return v.servicePack == QLatin1String("A") ? QStringLiteral("Windows 98 SE")
                                                       : QStringLiteral("Windows 98");
        case 90:
            return QStringLiteral("Windows Millennium Edition");
        default:
            return QString();
    }
}

// Windows 2000, XP and Server 2003 (NT major 5) by minor version and suite mask.
QString Nt5Name(const SystemVersionRecord& v) {
    // The mask is compared as a whole, not bit by bit. 274 is 256 + 16 + 2 and so needs its own
    // line, while 258 (256 + 2) under minor 2 matches none and ends at the plain "Windows Server
    // 2003". The order of the tests therefore does not matter.
    const quint32 suite = v.suiteMask;
    switch (v.minor) {
        case 0:
            if (suite == 2) return QStringLiteral("Windows 2000 Advanced");
            if (suite == 128) return QStringLiteral("Windows 2000 Data center");
            return QStringLiteral("Windows 2000");
        case 1:
            if (suite == 0) return QStringLiteral("Windows XP Professional");
            if (suite == 512) return QStringLiteral("Windows XP Home");
            return QStringLiteral("Windows XP");
        case 2:
            if (suite == 0) return QStringLiteral("Windows Server 2003 Standard");
            if (suite == 2) return QStringLiteral("Windows Server 2003 Enterprise");
            if (suite == 128) return QStringLiteral("Windows Server 2003 Data center");
            if (suite == 274) return QStringLiteral("Windows Server 2003 R2 Enterprise");
            if (suite == 1024) return QStringLiteral("Windows Server 2003 Web Edition");
            return QStringLiteral("Windows Server 2003");
        default:
            return QString();
    }
}

// Vista to 10 and their servers (NT major 6), each followed by the edition name.
QString Nt6Name(const SystemVersionRecord& v) {
    // With no edition code, or one that EditionName does not list, the edition is "" and the name
    // keeps its trailing space, as in "Windows 7 ".
    const QString edition = v.editionCode ? EditionName(*v.editionCode) : QString();
    const bool server = v.productType == 3;
    switch (v.minor) {
        case 0:
            return (server ? QStringLiteral("Windows Server 2008 ") : QStringLiteral("Windows Vista ")) +
                   edition;
        case 1:
            return (server ? QStringLiteral("Windows Server 2008 R2 ") : QStringLiteral("Windows 7 ")) +
                   edition;
        case 2:
            return (server ? QStringLiteral("Windows Server 2012 ") : QStringLiteral("Windows 8 ")) + edition;
        case 3:
            return QStringLiteral("Windows 8.1 ") + edition;
        case 4:
            return QStringLiteral("Windows 10 ") + edition;
        default:
            return QStringLiteral("未知系统 ") + edition;
    }
}

// The platform id picks the family, major and minor pick the release, then the service pack and
// the version bracket are appended. Platform 2, version 5.1, build 2600, suite 0 and service pack
// 3.0 give "Windows XP Professional Service Pack 3 [Version: 5.1.2600]".
QString NameFromVersionRecord(const SystemVersionRecord& v) {
    QString name;
    switch (v.platformId) {
        case 0:
            name = QStringLiteral("DOS");
            break;
        case 1:
            name = NineXName(v);
            break;
        case 2:
            // A major outside 3 to 6 leaves the name empty, so only the bracket tells the version.
            // GetOsName names majors above 6 from kernel32.dll before it comes here, provided that
            // file can be read.
            if (v.major == 3)
                name = QStringLiteral("Windows NT 3.51");
            else if (v.major == 4)
                name = QStringLiteral("Windows NT 4.0");
            else if (v.major == 5)
                name = Nt5Name(v);
            else if (v.major == 6)
                name = Nt6Name(v);
            // The numeric service pack is added for majors 5 and 6 only; NineXName has already
            // used the pack letter to choose its name. The minor part appears only when it is
            // above zero, so 2.0 reads " Service Pack 2" and 2.1 reads " Service Pack 2.1".
            if ((v.major == 5 || v.major == 6) && v.servicePackMajor >= 1) {
                name += QStringLiteral(" Service Pack %1").arg(v.servicePackMajor);
                if (v.servicePackMinor > 0) name += QStringLiteral(".%1").arg(v.servicePackMinor);
            }
            break;
        default:
            name = QStringLiteral("Unknown System Version!");
            break;
    }
    return name + QStringLiteral(" [Version: %1.%2.%3]").arg(v.major).arg(v.minor).arg(v.build);
}

}  // namespace

// A path can pass here and still have no usable root: "HKEY_OTHER\X" gives the subkey "X" with an
// empty root. Callers must test both the result and its root before they dereference either.
std::optional<RegistryPath> SplitRegistryPath(const QString& path) {
    if (!path.startsWith(QLatin1String("HKEY_")) || path.endsWith(QLatin1Char('\\'))) return std::nullopt;
    const int slash = int(path.indexOf(QLatin1Char('\\')));
    if (slash < 0) return RegistryPath{RootNamed(path), QString()};
    // Only the first backslash separates; later ones stay in the subkey.
    return RegistryPath{RootNamed(path.left(slash)), path.mid(slash + 1)};
}

// Nt6Name appends the result as it is, so an unlisted code adds nothing to the system name.
QString EditionName(quint32 code) {
    switch (code) {
        case 0:
            return QStringLiteral("An unknown product");
        case 1:
            return QStringLiteral("Ultimate Edition");
        case 2:
            return QStringLiteral("Home Basic Edition");
        case 3:
            return QStringLiteral("Home Premium Edition");
        case 4:
            return QStringLiteral("Enterprise Edition");
        case 5:
            return QStringLiteral("Home Basic Edition (N)");
        case 6:
            return QStringLiteral("Business Edition");
        case 7:
            return QStringLiteral("Server Standard Edition (full installation)");
        case 8:
            return QStringLiteral("Server Datacenter Edition (full installation)");
        case 9:
            return QStringLiteral("Small Business Server");
        case 10:
            return QStringLiteral("Server Enterprise Edition (full installation)");
        case 11:
            return QStringLiteral("Starter Edition");
        case 12:
            return QStringLiteral("Server Datacenter Edition (core installation)");
        case 13:
            return QStringLiteral("Server Standard Edition (core installation)");
        case 14:
            return QStringLiteral("Server Enterprise Edition (core installation)");
        case 15:
            return QStringLiteral("Server Enterprise Edition for Itanium-based Systems");
        case 16:
            return QStringLiteral("Business Edition (N)");
        case 17:
            return QStringLiteral("Web Server Edition");
        case 18:
            return QStringLiteral("Cluster Server Edition");
        case 19:
            return QStringLiteral("Home Server Edition");
        case 20:
            return QStringLiteral("Storage Server Express Edition");
        case 21:
            return QStringLiteral("Storage Server Standard Edition");
        case 22:
            return QStringLiteral("Storage Server Workgroup Edition");
        case 23:
            return QStringLiteral("Storage Server Enterprise Edition");
        case 24:
            return QStringLiteral("Server for Small Business Edition");
        case 25:
            return QStringLiteral("Small Business Server Premium Edition");
        case 26:
            return QStringLiteral("Home Premium Edition (N)");
        case 27:
            return QStringLiteral("Enterprise Edition (N)");
        case 28:
            return QStringLiteral("Ultimate Edition (N)");
        case 0xABCDABCD:
            return QStringLiteral("Not activated product");
        default:
            return QString();
    }
}

// Whole names are compared after upper-casing, so "ie9" matches and "IE 9" does not. IE10 in
// standards mode, which is what PrepareHost asks for, gives 10001. IE7 has a single number and
// ignores standardsMode.
std::optional<quint32> BrowserEmulationValue(const QString& versionName, bool standardsMode) {
    const QString name = versionName.toUpper();
    if (name == QLatin1String("IE10")) return standardsMode ? 10001 : 10000;
    if (name == QLatin1String("IE9")) return standardsMode ? 9999 : 9000;
    if (name == QLatin1String("IE8")) return standardsMode ? 8888 : 8000;
    if (name == QLatin1String("IE7")) return 7000;
    return std::nullopt;
}

// Only a reference is kept, so the source must outlive the inspector.
HostInspector::HostInspector(HostSource& source) : m_source(source) {}

// Three tests run in turn until one says 64: the pointer width of the process, "x64" among the
// system types, and whether the process runs as 32-bit on a 64-bit system. The answer thus
// describes the system: a 32-bit process still gets "64" when either later test succeeds. It is
// cached, so a change in the source afterwards goes unnoticed.
QString HostInspector::GetProcessBitness() {
    if (m_bitness) return *m_bitness;
    bool wide = m_source.ProcessPointerBits() >= 64;
    if (!wide) {
        QStringList types;
        // A source that cannot tell its types counts as having none, and the decision passes to
        // the next test.
        for (const QString& type : m_source.SystemTypes().value_or(QStringList())) {
            const QString trimmed = type.trimmed();
            if (!trimmed.isEmpty()) types << trimmed;
        }
        // Joining the entries lets one search cover them all; case is ignored, so "X64-based PC"
        // counts.
        wide = types.join(QString()).contains(QLatin1String("x64"), Qt::CaseInsensitive);
    }
    if (!wide) wide = m_source.RunsAs32BitOn64Bit().value_or(false);
    m_bitness = wide ? QStringLiteral("64") : QStringLiteral("32");
    return *m_bitness;
}

// On 64-bit Windows a 32-bit process is shown a redirected branch for parts of the registry, and
// Wide64 asks for the 64-bit one instead. The test order matters: a caller content with the
// default view does not trigger the bitness questions.
RegistryView HostInspector::ViewFor(bool useDefaultView) {
    if (!useDefaultView && GetProcessBitness() == QLatin1String("64")) return RegistryView::Wide64;
    return RegistryView::Default;
}

// A rejected path or unknown root gives "", which differs from the "Error" of a failed query. A
// caller that compares only with "Error" therefore takes "" for a value that was read.
QString HostInspector::ReadRegistryText(const QString& path, const QString& valueName, bool useDefaultView) {
    const std::optional<RegistryPath> split = SplitRegistryPath(path);
    if (!split || !split->root) return QString();
    const std::optional<QString> value =
        m_source.QueryRegistryText(*split->root, split->subkey, valueName, ViewFor(useDefaultView));
    if (!value) return QStringLiteral("Error");
    // Text from the registry can carry its terminating NUL and remains behind it. The cut comes
    // before the trim so that blanks just ahead of the NUL go too: "Pro ", NUL, "xyz" gives "Pro".
    const int nul = int(value->indexOf(QChar(0)));
    return (nul >= 0 ? value->left(nul) : *value).trimmed();
}

// Unlike ReadRegistryText, a bad path gives "Error" here as well, so one comparison covers every
// failure. A real value cannot be mistaken for it, since it prints as digits.
QString HostInspector::ReadRegistryNumber(const QString& path, const QString& valueName,
                                          bool useDefaultView) {
    const std::optional<RegistryPath> split = SplitRegistryPath(path);
    if (!split || !split->root) return QStringLiteral("Error");
    const std::optional<quint32> value =
        m_source.QueryRegistryNumber(*split->root, split->subkey, valueName, ViewFor(useDefaultView));
    return value ? QString::number(*value) : QStringLiteral("Error");
}

// False means either a path without a usable root or a write that the source turned down; the
// caller cannot tell which.
bool HostInspector::WriteRegistryNumber(const QString& path, const QString& valueName, quint32 value) {
    const std::optional<RegistryPath> split = SplitRegistryPath(path);
    if (!split || !split->root) return false;
    return m_source.WriteRegistryNumber(*split->root, split->subkey, valueName, value);
}

// ProductName decides whether the registry is used at all; the other values only shape the text.
// ProductName "Windows 10 Pro", ReleaseId "2009", build "19045" and UBR 3803 give "Windows 10 Pro
// 版本:2009 (内部版本:19045.3803)".
QString HostInspector::GetWindowsDescription() {
    const QString key = ProductKeyPath();
    const QString error = QStringLiteral("Error");
    const QString product = ReadRegistryText(key, QStringLiteral("ProductName"), true);
    if (product == error) return GetOsName();
    const QString currentVersion = ReadRegistryText(key, QStringLiteral("CurrentVersion"), true);
    const QString buildNumber = ReadRegistryText(key, QStringLiteral("CurrentBuildNumber"), true);
    const QString releaseId = ReadRegistryText(key, QStringLiteral("ReleaseId"), true);
    const QString buildLab = ReadRegistryText(key, QStringLiteral("BuildLab"), true);
    const QString servicePack = ReadRegistryText(key, QStringLiteral("CSDVersion"), true);
    // This is the one read here that declines the default view, so its view depends on the
    // bitness.
    const QString updateRevision = ReadRegistryNumber(key, QStringLiteral("UBR"), false);

    QString build = buildNumber + QLatin1Char('.') + updateRevision;
    // Without an update revision the build number is dropped for BuildLab, followed by the service
    // pack if there is one, as in "7601.win7sp1 : Service Pack 1".
    if (updateRevision == error) {
        build = buildLab;
        if (servicePack != error) build += QStringLiteral(" : ") + servicePack;
    }
    // Where ReleaseId cannot be read, CurrentVersion stands in, for example "6.1".
    const QString release = releaseId != error ? releaseId : currentVersion;
    return product + QStringLiteral(" 版本:") + release + QStringLiteral(" (内部版本:") + build +
           QLatin1Char(')');
}

std::optional<QString> HostInspector::GetFileVersionText(const QString& path) {
    const FileVersionRecord record = m_source.FileVersion(path);
    if (!record.hasVersion) {
        Prompt().Message(QStringLiteral("No Version Info available!"), MessageLook::Plain);
        return std::nullopt;
    }
    // The version packs four 16-bit parts, highest first: 0x000A000045630001 splits into 0x000A,
    // 0x0000, 0x4563 and 0x0001 and gives "10.0.17763.1".
    const quint64 v = record.productVersion;
    return QStringLiteral("%1.%2.%3.%4")
        .arg((v >> 48) & 0xFFFF)
        .arg((v >> 32) & 0xFFFF)
        .arg((v >> 16) & 0xFFFF)
        .arg(v & 0xFFFF);
}

QString HostInspector::GetOsName() {
    const QString systemFolder = m_source.SystemFolder();
    if (!systemFolder.isEmpty()) {
        const QString kernel = WithTrailingSeparator(systemFolder) + QStringLiteral("kernel32.dll");
        // Existence is tested first because GetFileVersionText shows a message when it finds no
        // version, and a missing file should pass silently to the version record.
        if (m_source.FileVersion(kernel).exists) {
            if (const std::optional<QString> version = GetFileVersionText(kernel)) {
                const QStringList parts = version->split(QLatin1Char('.'));
                const int major = parts.value(0).toInt();
                const int minor = parts.value(1).toInt();
                // "10.0.17763.1" becomes "Windows 10.0.17763.1" and "6.3.9600.17415" becomes
                // "Windows 8.1 [6.3.9600.17415]", while "6.1.7601.1" falls through to the version
                // record.
                if (major > 6) return QStringLiteral("Windows ") + *version;
                if (major == 6 && minor >= 3)
                    return QStringLiteral("Windows 8.1 [") + *version + QLatin1Char(']');
            }
        }
    }
    return NameFromVersionRecord(m_source.SystemVersion());
}

void HostInspector::SetBrowserEmulation(const QString& executableName, const QString& versionName,
                                        bool standardsMode) {
    const std::optional<quint32> value = BrowserEmulationValue(versionName, standardsMode);
    if (!value) return;
    WriteRegistryNumber(QLatin1String(kEmulationKey), executableName + QStringLiteral(".exe"), *value);
}

QString HostInspector::ComposeHostDescription() {
    const QString bitness = GetProcessBitness();
    return GetWindowsDescription() + QLatin1Char('[') + bitness + QStringLiteral("位]");
}

namespace {
// The function-local static makes an early read give "" and not touch an unbuilt object. No lock
// guards the string, so it must be set before other threads read it.
QString& HostDescriptionSlot() {
    static QString description;
    return description;
}
}  // namespace

QString HostDescription() {
    return HostDescriptionSlot();
}

void SetHostDescription(const QString& description) {
    HostDescriptionSlot() = description;
}

// The inspector and its cached bitness end with this call; only the stored description outlasts
// it.
void PrepareHost(HostSource& source, const QString& executableName) {
    HostInspector inspector(source);
    SetHostDescription(inspector.ComposeHostDescription());
    // The emulation number tells an engine with document modes which one to
    // use for this program's browsers. Our engine has no document modes, so
    // the number matters to no one here; it is still computed and offered to
    // the source, and a source without a registry (Linux) turns the write down,
    // which start-up does not look at.
    inspector.SetBrowserEmulation(executableName, QStringLiteral("IE10"), true);
}
