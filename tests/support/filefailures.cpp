/*
 * Makes writes fail by taking away a folder's write permission or by lowering the process's file
 * size limit. Each constructor saves the old state before changing it, and the destructor puts it
 * back. Outside Linux only the permission bits change and the size limit does nothing.
 */
#include "support/filefailures.h"

#include <QFile>
#include <csignal>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

struct ReadOnlyFolderScope::Saved {
#ifdef Q_OS_LINUX
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    bool capabilitiesDropped = false;
#endif
    QFile::Permissions permissions;
};

ReadOnlyFolderScope::ReadOnlyFolderScope(const QString& folder) : m_folder(folder), m_saved(new Saved) {
    m_saved->permissions = QFile::permissions(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther);
#ifdef Q_OS_LINUX
    // pid 0 in the header: the calling thread only.
    if (syscall(SYS_capget, &m_saved->header, m_saved->data) == 0) {
        __user_cap_data_struct reduced[2] = {m_saved->data[0], m_saved->data[1]};
        // The three capabilities have numbers below 32, so they all lie in the first of the two
        // data elements. Only the effective set shrinks: the permitted set keeps them, which lets
        // the destructor raise them again.
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_saved->capabilitiesDropped = syscall(SYS_capset, &m_saved->header, reduced) == 0;
    }
#endif
}

ReadOnlyFolderScope::~ReadOnlyFolderScope() {
#ifdef Q_OS_LINUX
    // Capabilities come back before the permissions, since changing the mode of a folder owned by
    // another user needs CAP_FOWNER.
    if (m_saved->capabilitiesDropped) syscall(SYS_capset, &m_saved->header, m_saved->data);
#endif
    QFile::setPermissions(m_folder, m_saved->permissions);
    delete m_saved;
}

FileSizeLimitScope::FileSizeLimitScope(long long maxBytes) {
#ifdef Q_OS_LINUX
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    m_oldSoft = (long long)old.rlim_cur;
    m_oldHard = (long long)old.rlim_max;
    rlimit limited = old;
    // Only the soft limit falls; lowering the hard one could not be undone without privilege.
    limited.rlim_cur = rlim_t(maxBytes);
    // Ignored before the limit falls, so no write in between can end the process; a write at the
    // limit then fails with EFBIG.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (!m_applied) std::signal(SIGXFSZ, m_oldHandler);
#else
    (void)maxBytes;
#endif
}

FileSizeLimitScope::~FileSizeLimitScope() {
#ifdef Q_OS_LINUX
    if (!m_applied) return;
    rlimit old{rlim_t(m_oldSoft), rlim_t(m_oldHard)};
    // The limit is lifted before the handler returns, for the same reason in reverse.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
#endif
}
