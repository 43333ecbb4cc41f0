#pragma once
// Included by a program's main file alone (a section of the executable's own): the end
// signals are blocked as the first thing the process runs once the system's loader has
// mapped its libraries, before any library's start-up code (their constructors, and
// threads those start). What remains open is the loader's own work from the program's
// start to here, in which SIGTERM, SIGINT or SIGHUP still end the process at once.
#include "platform/win/Termination.h"

namespace plat::end_signals_first {

inline void Block(int, char**, char**) { BlockEndSignals(); }

// Run by the loader before the constructors of every library.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const kBlock)(int, char**, char**) = &Block;

}  // namespace plat::end_signals_first
