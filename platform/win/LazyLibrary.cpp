#include "platform/win/LazyLibrary.h"
#include "platform/win/Lock.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Binding is rare (once a library): one lock for all of them.
plat::Lock& BindLock() {
  static plat::Lock lock;
  return lock;
}

[[noreturn]] void Fail(const plat::LazyLibrary& library, const char* what, const char* why) {
  std::fprintf(stderr, "%s: %s: %s\n", library.soname, what, why ? why : "unknown");
  std::abort();
}

void* BindAll(plat::LazyLibrary& library) {
  // RTLD_GLOBAL: the library may call back into the functions its caller exports (the SOAP
  // engine's calls of the generated serializers), found in the program's global scope.
  void* handle = dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  if (!handle) Fail(library, "cannot be loaded", dlerror());
  const char* name = library.names;
  for (unsigned long i = 0; i < library.count; ++i, name += std::strlen(name) + 1) {
    // A function the installed library lacks keeps its stub and fails when it is called.
    if (void* function = dlsym(handle, name)) __atomic_store_n(&library.slots[i], function, __ATOMIC_RELEASE);
  }
  return handle;
}

const char* NameAt(const plat::LazyLibrary& library, unsigned long index) {
  const char* name = library.names;
  for (unsigned long i = 0; i < index; ++i) name += std::strlen(name) + 1;
  return name;
}

}  // namespace

extern "C" void* trelm_lazy_bind(plat::LazyLibrary* library, unsigned long index) {
  void* handle = nullptr;
  {
    std::lock_guard<plat::Lock> hold(BindLock());
    // `bound` keeps the handle; a thread that met a stub while another bound the library
    // finds it here.
    handle = reinterpret_cast<void*>(library->bound);
    if (!handle) {
      handle = BindAll(*library);
      library->bound = reinterpret_cast<unsigned long>(handle);
    }
  }
  if (index >= library->count) Fail(*library, "no such function", "slot out of range");
  const char* name = NameAt(*library, index);
  void* function = dlsym(handle, name);
  if (!function) Fail(*library, name, "missing from the library");
  return function;
}
