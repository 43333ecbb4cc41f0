#pragma once
// The binder behind the stand-ins cmake/LazyLibrary.cmake generates: a library a program
// or library calls through them is loaded at the first such call, on whichever thread
// makes it, and stays for the rest of the process.

namespace plat {

// As the generated assembly lays it out.
struct LazyLibrary {
  const char* soname;
  const char* names;  // the functions' names, one after another, each ended by a NUL
  void** slots;       // one a function, in the order of `names`
  unsigned long count;
  unsigned long bound;  // the library's handle once its slots hold its own functions
};

}  // namespace plat

// Loads the library on its first call and fills its slots; returns the function of slot
// `index`. A library that cannot be loaded, or that lacks the function called, ends the
// process with the reason on standard error: the program could not have started without it
// before.
extern "C" void* trelm_lazy_bind(plat::LazyLibrary* library, unsigned long index);
