#pragma once
// The host source of the system the program runs on: the Linux one on Linux,
// and on a system without a source of our own the base source, whose every
// fact reads as unavailable.
#include <memory>

#include "platform/hostsource.h"

std::unique_ptr<HostSource> CreateSystemHostSource();
