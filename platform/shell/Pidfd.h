#pragma once
// pidfd_open and pidfd_send_signal. Debian 12's <sys/pidfd.h> (glibc 2.36) declares
// them without C linkage for C++, so it is included as C here.
#include <signal.h>
#include <sys/types.h>

extern "C" {
#include <sys/pidfd.h>
}
