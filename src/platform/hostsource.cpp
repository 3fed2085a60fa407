/*
 * Gives the answers of a platform that has none of these facilities, so a derived source overrides
 * just what it can read; the address width alone is worked out here.
 */
#include "platform/hostsource.h"


std::optional<QString> HostSource::QueryRegistryText(RegistryRoot, const QString&, const QString&,
                                                     RegistryView) const {
    return std::nullopt;
}

std::optional<quint32> HostSource::QueryRegistryNumber(RegistryRoot, const QString&, const QString&,
                                                       RegistryView) const {
    return std::nullopt;
}

bool HostSource::WriteRegistryNumber(RegistryRoot, const QString&, const QString&, quint32) {
    return false;
}

QString HostSource::SystemFolder() const {
    return QString();
}

// The empty record has exists false, so the file reads as missing.
FileVersionRecord HostSource::FileVersion(const QString&) const {
    return FileVersionRecord();
}

// platformId stays -1, an unknown platform; 0 would name a real one.
SystemVersionRecord HostSource::SystemVersion() const {
    return SystemVersionRecord();
}

std::optional<QStringList> HostSource::SystemTypes() const {
    return std::nullopt;
}

std::optional<bool> HostSource::RunsAs32BitOn64Bit() const {
    return std::nullopt;
}

int HostSource::ProcessPointerBits() const {
    return int(sizeof(void*) * 8);
}
