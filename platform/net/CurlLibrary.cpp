/*
 * Finds libcurl's functions at run time and hands out one shared table of them. The first call to
 * Curl runs LoadOnce through a local static, so threads arriving meanwhile wait for it. The
 * outcome then stands for the rest of the process, and a failed load is not tried again.
 */
#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace plat::net {
namespace {

// The soname of the libcurl the program is built against (Debian's libcurl4).
constexpr char kLibrary[] = "libcurl.so.4";

// F comes from the field being filled, so the pointer gets the type in curl's header. dlsym
// matches the name alone and cannot check that type.
template <typename F>
bool Bind(void* library, const char* name, F& call) {
  call = reinterpret_cast<F>(dlsym(library, name));
  return call != nullptr;
}

// `ready` is set only after loading, binding and initialising have all succeeded; until then
// `calls` may be partly filled.
struct Loaded {
  CurlCalls calls{};
  bool ready = false;
  std::string error;
};

Loaded LoadOnce() {
  Loaded loaded;
  // Kept for the rest of the process: transfers on any thread may use it.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    // dlerror may return null, which must not reach std::string.
    const char* why = dlerror();
    loaded.error = std::string(kLibrary) + " cannot be loaded: " + (why ? why : "unknown");
    return loaded;
  }
  CurlCalls& c = loaded.calls;
  decltype(&curl_global_init) globalInit = nullptr;
  // Stops at the first name not found, leaving the later pointers null.
  const bool bound = Bind(library, "curl_global_init", globalInit) && Bind(library, "curl_easy_init", c.easy_init) &&
                     Bind(library, "curl_easy_cleanup", c.easy_cleanup) &&
                     Bind(library, "curl_easy_setopt", c.easy_setopt) &&
                     Bind(library, "curl_easy_getinfo", c.easy_getinfo) &&
                     Bind(library, "curl_easy_pause", c.easy_pause) && Bind(library, "curl_multi_init", c.multi_init) &&
                     Bind(library, "curl_multi_cleanup", c.multi_cleanup) &&
                     Bind(library, "curl_multi_add_handle", c.multi_add_handle) &&
                     Bind(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
                     Bind(library, "curl_multi_perform", c.multi_perform) &&
                     Bind(library, "curl_multi_poll", c.multi_poll) &&
                     Bind(library, "curl_multi_info_read", c.multi_info_read) &&
                     Bind(library, "curl_slist_append", c.slist_append) &&
                     Bind(library, "curl_slist_free_all", c.slist_free_all) && Bind(library, "curl_url", c.url) &&
                     Bind(library, "curl_url_cleanup", c.url_cleanup) && Bind(library, "curl_url_set", c.url_set) &&
                     Bind(library, "curl_url_get", c.url_get) && Bind(library, "curl_free", c.free);
  if (!bound) {
    loaded.error = std::string(kLibrary) + " lacks a call the transfers make";
    return loaded;
  }
  // libcurl needs this before its other calls, and the static in Curl keeps it to one run.
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.error = std::string(kLibrary) + " did not initialise";
    return loaded;
  }
  loaded.ready = true;
  return loaded;
}

}  // namespace

// The table lives in static storage, so callers may keep the pointer and must not free it. `error`
// is written only on failure.
const CurlCalls* Curl(std::string* error) {
  static const Loaded loaded = LoadOnce();
  if (!loaded.ready && error) *error = loaded.error;
  return loaded.ready ? &loaded.calls : nullptr;
}

}  // namespace plat::net
