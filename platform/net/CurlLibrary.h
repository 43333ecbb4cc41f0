#pragma once
// libcurl, loaded when the program first talks to a server: a start that has not done so
// yet maps neither libcurl nor the two dozen libraries it brings along (TLS, Kerberos,
// LDAP, SSH, IDN), whose loading and relocation would otherwise be part of every start.
#include <curl/curl.h>

#include <string>

namespace plat::net {

// The libcurl calls the transfers make.
struct CurlCalls {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_free) free;
};

// The calls, with the library loaded and initialised (curl_global_init) on the first
// request of the process, whichever thread asks; null, with the reason in `error`, when
// the library cannot be loaded.
const CurlCalls* Curl(std::string* error = nullptr);

}  // namespace plat::net
