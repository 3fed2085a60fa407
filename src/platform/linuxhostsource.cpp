/*
 * Answers the registry and version questions of a host source from two Linux facts, the os-release
 * values and the kernel's name and release. Both are taken in once by the constructor, and the
 * queries afterwards work on those copies without touching the system. ParseOsRelease turns the
 * file into a table, and KernelNumbers cuts the release into numbers for the two queries that need
 * them.
 */
#include "platform/linuxhostsource.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace {

// One os-release value: 'single quoted', "double quoted" with \" \\ \$ \`
// escapes, or bare with backslash escapes.
QString UnquoteOsReleaseValue(const QString& raw) {
    QString value;
    // Null outside quotes, else the quote character that must close the current part. The other
    // kind is plain text meanwhile, so "Bob's" in double quotes keeps its apostrophe.
    QChar quote;
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            quote = c;
        } else if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else if (c == QLatin1Char('\\') && quote != QLatin1Char('\'') && i + 1 < raw.size()) {
            // Stepping over the escaped character here keeps an escaped quote from ending the
            // quoted part.
            value.append(raw.at(++i));
        } else {
            value.append(c);
        }
    }
    return value;
}

// The kernel's name and release as uname gives them; empty when it fails.
QPair<QString, QString> KernelNameAndRelease() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return {QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release)};
}

// "6.1.0-18-amd64" gives 6, 1 and 0; a part that does not start with a
// number reads as 0.
QList<quint32> KernelNumbers(const QString& release) {
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(release);
    QList<quint32> parts;
    // The list has three entries whatever the release looks like, so callers index it unchecked.
    // "5.15-rc1" gives 5, 15 and 0, since a group that took no part is empty text and converts to
    // 0.
    for (int group = 1; group <= 3; ++group) parts.append(match.captured(group).toUInt());
    return parts;
}

}  // namespace

QHash<QString, QString> ParseOsRelease(const QByteArray& text) {
    QHash<QString, QString> values;
    // The value is all that follows the first "=", so further ones stay in it: A=b=c gives "b=c".
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)=(.*)$"));
    for (const QByteArray& line : text.split('\n')) {
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
        const QRegularExpressionMatch match = assignment.match(trimmed);
        if (!match.hasMatch()) continue;
        // A key that appears twice keeps its last value.
        values.insert(match.captured(1), UnquoteOsReleaseValue(match.captured(2)));
    }
    return values;
}

LinuxHostSource::LinuxHostSource(const QStringList& osReleaseFiles, const QString& kernelName,
                                 const QString& kernelRelease)
    : m_kernelName(kernelName), m_kernelRelease(kernelRelease) {
    // The first file that opens ends the search, even if it holds no usable line; files are not
    // merged. When none opens the table stays empty and the queries fall back on the kernel.
    for (const QString& path : osReleaseFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // os-release is a few hundred bytes; anything longer is not one.
        m_osRelease = ParseOsRelease(file.read(64 * 1024));
        break;
    }
}

LinuxHostSource::LinuxHostSource()
    : LinuxHostSource({QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")},
                      KernelNameAndRelease().first, KernelNameAndRelease().second) {}

std::optional<QString> LinuxHostSource::QueryRegistryText(RegistryRoot root, const QString& subkey,
                                                          const QString& valueName, RegistryView) const {
    // Just this one key is served, in any case of letters, as registry paths ignore case.
    if (root != RegistryRoot::LocalMachine ||
        subkey.compare(QLatin1String(kSystemProductKey), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Gives the first value that is not blank: an empty VERSION counts as missing and VERSION_ID
    // is tried next.
    const auto first = [this](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys) {
            const QString value = m_osRelease.value(QLatin1String(key)).trimmed();
            if (!value.isEmpty()) return value;
        }
        return std::nullopt;
    };
    const QString name = valueName.toLower();
    if (name == QLatin1String("productname")) {
        if (std::optional<QString> product = first({"NAME", "PRETTY_NAME"})) return product;
        if (!m_kernelName.isEmpty()) return m_kernelName;
        return std::nullopt;
    }
    if (name == QLatin1String("releaseid")) return first({"VERSION", "VERSION_ID", "BUILD_ID"});
    // The names below all come from the release. Without this test an unknown kernel would be
    // reported as version "0.0".
    if (m_kernelRelease.isEmpty()) return std::nullopt;
    if (name == QLatin1String("currentversion")) {
        const QList<quint32> numbers = KernelNumbers(m_kernelRelease);
        return QStringLiteral("%1.%2").arg(numbers[0]).arg(numbers[1]);
    }
    if (name == QLatin1String("currentbuildnumber") || name == QLatin1String("buildlab"))
        return m_kernelRelease;
    return std::nullopt;
}

// platformId keeps its -1, so the kernel's numbers are not taken for those of a Windows version.
// "6.1.0-18-amd64" gives major 6, minor 1, build 0.
SystemVersionRecord LinuxHostSource::SystemVersion() const {
    SystemVersionRecord record;
    const QList<quint32> numbers = KernelNumbers(m_kernelRelease);
    record.major = numbers[0];
    record.minor = numbers[1];
    record.build = numbers[2];
    return record;
}
