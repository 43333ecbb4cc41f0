/*
 * Provides Windows' module calls on top of dlopen and dlsym. A load first checks the built-in
 * system modules, then maps the Windows name to a shared-library name and opens that; either way
 * the caller gets a pointer to a counted Module record as its HMODULE. Later calls look that
 * pointer up among the live records before using it. One lock guards the loaded modules and
 * another the built-in functions. GetProcAddress takes the second while holding the first, so code
 * holding the second must not take the first.
 */
#include "platform/win/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"
#include "platform/win/OsInfo.h"

namespace plat {
namespace {

// A loaded module. HMODULE points at one of these; they live in one table so a
// stale or foreign HMODULE is refused instead of reaching dlsym.
struct Module {
  void* library = nullptr;  // null for a built-in system module
  std::string systemName;   // "kernel32" / "ntdll" for built-ins
  int references = 0;
  std::string fileName;     // "libSPHYG100.so", for GetModuleHandle
};

// `live` holds each record, and either byLibrary or systemModules leads to it as well. Register,
// LoadSystemModule and FreeLibrary change both places together under `lock`; otherwise a lookup
// could reach a deleted record.
struct ModuleTable {
  plat::Lock lock;
  std::map<void*, Module*> byLibrary;
  std::map<std::string, Module*> systemModules;
  std::map<Module*, bool> live;
};

ModuleTable& Modules() {
  static auto* table = new ModuleTable;
  return *table;
}

thread_local std::string t_loadError;

HMODULE AsHandle(Module* module) { return reinterpret_cast<HMODULE>(module); }

// The caller must hold the table's lock, and keep it while using the result, since FreeLibrary
// deletes the record. The handle is only compared as a key until it is found, so an unknown value
// is not dereferenced.
Module* Find(HMODULE handle) {
  auto* module = reinterpret_cast<Module*>(handle);
  return Modules().live.count(module) ? module : nullptr;
}

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Needs at least one character before the suffix: "SPHYG100.DLL" gives "SPHYG100", while ".dll"
// alone is left whole.
std::string WithoutDll(const std::string& name) {
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0) return name.substr(0, name.size() - 4);
  return name;
}

// Built-in system modules: lower-case name without ".dll" -> calls by name.
struct SystemModules {
  plat::Lock lock;
  std::map<std::string, std::map<std::string, FARPROC>> modules = {
      {"kernel32", {{"IsWow64Process", reinterpret_cast<FARPROC>(&IsWow64Process)}}},
      {"ntdll", {{"RtlGetNtVersionNumbers", reinterpret_cast<FARPROC>(&RtlGetNtVersionNumbers)}}},
  };
};
SystemModules& System() {
  static auto* modules = new SystemModules;
  return *modules;
}

bool IsSystemModule(const std::string& name) {
  SystemModules& system = System();
  std::lock_guard guard(system.lock);
  return system.modules.count(Lowered(WithoutDll(name))) > 0;
}

FARPROC SystemModuleProc(const std::string& module, const char* name) {
  SystemModules& system = System();
  std::lock_guard guard(system.lock);
  auto it = system.modules.find(module);
  if (it == system.modules.end()) return nullptr;
  auto proc = it->second.find(name);
  return proc == it->second.end() ? nullptr : proc->second;
}

// Libraries the system loads by a Windows name that the distribution ships under its own.
const std::map<std::string, std::string> kDistributionLibraries = {
    {"qrcodelib", "libqrencode.so.4"},
};

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Module for a library handle from dlopen; takes over the dlopen reference.
HMODULE Register(void* library, const std::string& fileName) {
  ModuleTable& table = Modules();
  std::lock_guard guard(table.lock);
  // dlopen returns the same handle for a library that is already open, so a second load lands on
  // the existing record. The reference into the map lets a new record be stored in place.
  Module*& module = table.byLibrary[library];
  if (!module) {
    module = new Module{library, {}, 0, fileName};
    table.live[module] = true;
  } else {
    dlclose(library);  // the module holds one reference of its own
  }
  ++module->references;
  return AsHandle(module);
}

HMODULE LoadSystemModule(const std::string& name) {
  ModuleTable& table = Modules();
  std::lock_guard guard(table.lock);
  std::string key = Lowered(WithoutDll(name));
  Module*& module = table.systemModules[key];
  if (!module) {
    module = new Module{nullptr, key, 0, {}};
    table.live[module] = true;
  }
  ++module->references;
  return AsHandle(module);
}

void* Open(const std::string& file) {
  // RTLD_NODELETE keeps the code mapped after the last dlclose, so function pointers from
  // GetProcAddress stay callable after FreeLibrary. RTLD_LOCAL keeps the library's symbols out of
  // the global scope.
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

HMODULE Load(const std::wstring& wideName) {
  std::string name = NativePath(wideName);
  std::size_t slash = name.find_last_of('/');
  std::string base = BaseName(name);
  // Only the last component is compared, so "c:\windows\kernel32.dll" also gets the built-in
  // module and no file is looked for.
  if (IsSystemModule(base)) return LoadSystemModule(base);
  std::string file = LibraryFileName(base);
  void* library = nullptr;
  // A name with a folder is tried in that folder alone: "/opt/x/SPHYG100.dll" opens
  // "/opt/x/libSPHYG100.so".
  if (slash != std::string::npos) {
    library = Open(name.substr(0, slash + 1) + file);
  } else {
    // Our own libraries by absolute path: beside the program (a build tree), else in the
    // install's library folder; the dynamic linker's search only for anything else.
    library = Open(ProgramFolder() + "/" + file);
    if (!library) library = Open(InstallFolder() + "/lib/trelm/" + file);
    if (!library) library = Open(file);
  }
  if (!library) {
    // dlerror describes the latest failure; for a bare name that is the dynamic linker's search,
    // not the two absolute paths tried before it.
    const char* error = dlerror();
    t_loadError = error ? error : "not found";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return Register(library, file);
}

std::string ModuleFile(HMODULE handle) {
  if (!handle) return ProgramFile();
  void* library = nullptr;
  {
    std::lock_guard guard(Modules().lock);
    Module* module = Find(handle);
    if (!module) return {};
    if (!module->library) return "/" + module->systemName + ".dll";
    library = module->library;
  }
  link_map* map = nullptr;
  // The program's own link map has an empty name, so its handle ends up at ProgramFile.
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return ProgramFile();
  return map->l_name;
}

// What GetModuleFileName copies: truncated and terminated when it does not fit.
template <typename Ch>
DWORD CopyTruncated(const std::basic_string<Ch>& text, Ch* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The null needs room too: a 10-character text fits a buffer of 11 and returns 10. In a buffer
  // of 10, 9 characters and the null are written, and the return value equals the buffer's size.
  if (text.size() < size) {
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Ch));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(buffer, text.data(), (size - 1) * sizeof(Ch));
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

// A ".so" name passes unchanged. "QRCodeLib.dll" matches the lower-case key and gives
// "libqrencode.so.4"; "SPHYG100.dll" gives "libSPHYG100.so", its case kept because Linux file
// names are normally case-sensitive.
std::string LibraryFileName(const std::string& windowsName) {
  if (windowsName.size() > 3 && windowsName.compare(windowsName.size() - 3, 3, ".so") == 0) return windowsName;
  auto known = kDistributionLibraries.find(Lowered(WithoutDll(windowsName)));
  if (known != kDistributionLibraries.end()) return known->second;
  return "lib" + WithoutDll(windowsName) + ".so";
}

// Adds to a built-in module or creates one, replacing a function already entered under that name.
// GetProcAddress looks functions up at each call, so module handles already given out see the
// change.
void RegisterSystemProc(const char* module, const char* name, FARPROC proc) {
  if (!module || !name || !proc) return;
  SystemModules& system = System();
  std::lock_guard guard(system.lock);
  system.modules[Lowered(WithoutDll(module))][name] = proc;
}

std::string LastLoadError() { return t_loadError; }

}  // namespace plat

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return plat::Load(name);
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return plat::Load(plat::GbkToWide(name));
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
  plat::ModuleTable& table = plat::Modules();
  std::lock_guard guard(table.lock);
  plat::Module* module = plat::Find(handle);
  if (!module || !name) {
    SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC proc = module->library ? reinterpret_cast<FARPROC>(dlsym(module->library, name))
                                 : plat::SystemModuleProc(module->systemName, name);
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

BOOL FreeLibrary(HMODULE handle) {
  plat::ModuleTable& table = plat::Modules();
  std::lock_guard guard(table.lock);
  plat::Module* module = plat::Find(handle);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--module->references > 0) return TRUE;
  if (module->library) {
    // Taken out of the index before the record is deleted; a later load of the same library would
    // otherwise find the dead record.
    table.byLibrary.erase(module->library);
    dlclose(module->library);
  } else {
    table.systemModules.erase(module->systemName);
  }
  table.live.erase(module);
  delete module;
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) {
    // The program itself: a module that lives as long as the process.
    static HMODULE self = plat::Register(dlopen(nullptr, RTLD_NOW), plat::BaseName(plat::ProgramFile()));
    return self;
  }
  std::string base = plat::BaseName(plat::NativePath(name));
  // Built-ins never go away; the extra reference this takes is harmless.
  if (plat::IsSystemModule(base)) return plat::LoadSystemModule(base);
  std::string file = plat::LibraryFileName(base);
  plat::ModuleTable& table = plat::Modules();
  std::lock_guard guard(table.lock);
  // Matches the file name alone, whatever folder it came from, and adds no reference, unlike
  // LoadLibrary.
  for (const auto& [library, module] : table.byLibrary)
    if (module->fileName == file) return plat::AsHandle(module);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return GetModuleHandleW(nullptr);
  return GetModuleHandleW(plat::GbkToWide(name).c_str());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return plat::CopyTruncated(plat::Utf8ToWide(plat::ModuleFile(module)), buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  return plat::CopyTruncated(plat::Utf8ToGbk(plat::ModuleFile(module)), buffer, size);
}
