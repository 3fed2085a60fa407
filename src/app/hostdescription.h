#pragma once
// The description of the host system and the browser-emulation value: the
// rules that read registry paths, name the system from its product key or,
// failing that, from its version record, and tell the bitness. The facts come
// from a HostSource (platform/hostsource.h); nothing here touches the system
// directly, so every rule can be checked against a source of a test's making.
//
// HostDescription() is the process-wide value the About window shows and the
// cache viewer reads; PrepareHost() composes it once at start-up.
#include <QString>
#include <optional>

#include "platform/hostsource.h"

// A registry path split into its root and the subkey below it.
struct RegistryPath {
    std::optional<RegistryRoot> root;  // none for an unknown root name
    QString subkey;
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\X" gives the root and "SOFTWARE\X"; a text
// without a backslash is a root name alone. nullopt (rejected) when the text
// does not begin with "HKEY_" or ends with a backslash.
std::optional<RegistryPath> SplitRegistryPath(const QString& path);

// The Windows edition name of an edition code; "" for a code not in the list.
QString EditionName(quint32 code);

// The browser-emulation number for a version name (IE10, IE9, IE8, IE7, letter
// case ignored) in standards mode or not; nullopt for any other name.
std::optional<quint32> BrowserEmulationValue(const QString& versionName, bool standardsMode);

// The rules over one source. The bitness is asked of the source at most once.
class HostInspector {
public:
    explicit HostInspector(HostSource& source);

    // "64" or "32".
    QString GetProcessBitness();

    // The value as text (cut at its first NUL, blanks trimmed) or "Error"; ""
    // when the path has no valid root.
    QString ReadRegistryText(const QString& path, const QString& valueName, bool useDefaultView);
    // The value as decimal text, or "Error".
    QString ReadRegistryNumber(const QString& path, const QString& valueName, bool useDefaultView);
    bool WriteRegistryNumber(const QString& path, const QString& valueName, quint32 value);

    // Product name, " 版本:", release, " (内部版本:", build, ")"; GetOsName()
    // when the product name cannot be read.
    QString GetWindowsDescription();
    // The system named from the version of the system's kernel32.dll or from
    // the system's version record.
    QString GetOsName();
    // The file's product version "a.b.c.d"; nullopt when the file has no
    // version record, after the message "No Version Info available!".
    std::optional<QString> GetFileVersionText(const QString& path);

    // Writes the emulation number for the version name to the value named
    // after the program's executable file (executableName + ".exe"). The
    // result of the write is not looked at; an unknown name writes nothing.
    void SetBrowserEmulation(const QString& executableName, const QString& versionName, bool standardsMode);

    // GetWindowsDescription, then "[", the bitness, "位]".
    QString ComposeHostDescription();

private:
    RegistryView ViewFor(bool useDefaultView);

    HostSource& m_source;
    std::optional<QString> m_bitness;
};

// The process-wide host description; "" until PrepareHost has run.
QString HostDescription();
void SetHostDescription(const QString& description);

// The start-up preparation: the bitness, the host description (stored as the
// process-wide value) and the browser emulation for executableName.
void PrepareHost(HostSource& source, const QString& executableName);
