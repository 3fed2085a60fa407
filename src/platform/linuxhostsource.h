#pragma once
// The host source of a Linux system. There is no registry, no version resource
// and no management service here; what the host description reads from the
// system's product key (product name, release, build) is answered from
// os-release and the kernel's release instead:
//
//   ProductName         NAME of os-release (else PRETTY_NAME, else the kernel's name)
//   ReleaseId           VERSION, else VERSION_ID, else BUILD_ID; missing when none is set
//   CurrentVersion      the kernel's major.minor ("6.1")
//   CurrentBuildNumber  the kernel's release ("6.1.0-18-amd64")
//   BuildLab            the kernel's release
//
// "UBR" and "CSDVersion" are missing, so the build reads as the kernel's
// release. Every other registry read fails and every write fails: there is
// nothing to write to. The system's version record names no Windows platform;
// its numbers are the kernel's.
#include <QByteArray>
#include <QHash>
#include <QStringList>

#include "platform/hostsource.h"

// os-release's KEY=value lines with shell quoting and backslash escapes
// undone; comments and malformed lines are skipped.
QHash<QString, QString> ParseOsRelease(const QByteArray& text);

class LinuxHostSource : public HostSource {
public:
    // osReleaseFiles: tried in order, the first one that can be read is used.
    // kernelName and kernelRelease: those of uname.
    LinuxHostSource(const QStringList& osReleaseFiles, const QString& kernelName,
                    const QString& kernelRelease);
    // This system: /etc/os-release, then /usr/lib/os-release, and uname.
    LinuxHostSource();

    std::optional<QString> QueryRegistryText(RegistryRoot root, const QString& subkey,
                                             const QString& valueName, RegistryView view) const override;
    SystemVersionRecord SystemVersion() const override;

private:
    QHash<QString, QString> m_osRelease;
    QString m_kernelName;
    QString m_kernelRelease;
};
