#include "platform/systemhostsource.h"

#ifdef Q_OS_LINUX
#include "platform/linuxhostsource.h"
#endif

std::unique_ptr<HostSource> CreateSystemHostSource() {
#ifdef Q_OS_LINUX
    return std::make_unique<LinuxHostSource>();
#else
    return std::make_unique<HostSource>();
#endif
}
