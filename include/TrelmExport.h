#pragma once

// Everything is built with hidden visibility; a class or function that a library hands
// to other modules says so with TRELM_EXPORT. Sources compiled into several libraries
// use a macro of their own that the non-owning libraries define to TRELM_HIDDEN, so the
// copies never bind to each other.
#define TRELM_EXPORT __attribute__((visibility("default")))
#define TRELM_HIDDEN __attribute__((visibility("hidden")))
