#pragma once
// Where the facts about the host system come from: the system registry, the
// version record of system files and of the system itself, the management
// service's system type and the 32-on-64 query. The rules that turn these facts
// into the host description and the registry paths they read live in
// app/hostdescription.h; this is only the source, so that the rules can be
// tested against a source of the test's making.
//
// Every member but ProcessPointerBits answers "cannot be read" by default
// (nullopt, false or an empty record): a platform without a facility simply
// leaves it alone. A source is a plain object used on the user-interface thread.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The predefined registry roots a path can start with.
enum class RegistryRoot {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    CurrentConfig,
    DynData,
};

// The key below HKEY_LOCAL_MACHINE that names the system's product, release and build.
inline constexpr char kSystemProductKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The process's default view of the registry, or the 64-bit view asked for
// explicitly by a 32-bit process on a 64-bit system.
enum class RegistryView { Default, Wide64 };

// The system's own version record.
struct SystemVersionRecord {
    int platformId = -1;  // 0 DOS-based, 1 the 9x family, 2 the NT family; anything else is unknown
    quint32 major = 0;
    quint32 minor = 0;
    quint32 build = 0;
    QString servicePack;  // the service-pack text ("Service Pack 1", or "A", "B", "C" on the 9x family)
    int servicePackMajor = 0;
    int servicePackMinor = 0;
    quint32 suiteMask = 0;
    int productType = 0;  // 1 workstation, 2 domain controller, 3 server
    std::optional<quint32> editionCode;
};

// The version record of one file.
struct FileVersionRecord {
    bool exists = false;
    bool hasVersion = false;     // whether the file carries a version resource
    quint64 productVersion = 0;  // four 16-bit numbers, most significant first
};

class HostSource {
public:
    virtual ~HostSource() = default;

    // One value of a registry key as text or as a 32-bit number; nullopt when
    // the key cannot be opened or the value cannot be read as that type.
    virtual std::optional<QString> QueryRegistryText(RegistryRoot root, const QString& subkey,
                                                     const QString& valueName, RegistryView view) const;
    virtual std::optional<quint32> QueryRegistryNumber(RegistryRoot root, const QString& subkey,
                                                       const QString& valueName, RegistryView view) const;
    // Creates the key when missing and sets the value; true on success.
    virtual bool WriteRegistryNumber(RegistryRoot root, const QString& subkey, const QString& valueName,
                                     quint32 value);

    // The folder of the system's own libraries ("" when there is none).
    virtual QString SystemFolder() const;
    virtual FileVersionRecord FileVersion(const QString& path) const;
    virtual SystemVersionRecord SystemVersion() const;

    // The management service's answer to "select SystemType from
    // Win32_ComputerSystem"; nullopt when the query fails.
    virtual std::optional<QStringList> SystemTypes() const;
    // Whether this process runs as a 32-bit process on a 64-bit system; nullopt
    // when the system offers no such query.
    virtual std::optional<bool> RunsAs32BitOn64Bit() const;
    // Width of this process's addresses in bits.
    virtual int ProcessPointerBits() const;
};

