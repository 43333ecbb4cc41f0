/*
 * Serves resources from files through Windows-shaped calls. The index and string table are read on
 * the first lookup, under the store's lock; a resource's bytes are read when first asked for and
 * then kept. FindResourceW wraps those bytes in a record whose address is the handle, which
 * SizeofResource, LoadResource and LockResource check against the list of records. The bitmap,
 * icon and cursor loaders decode the same bytes, apart from system cursors and pictures loaded
 * from a file path. Changing the root reloads the tables but keeps old bytes alive for those still
 * holding them.
 */
#include "platform/ui/ResourceStore.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/gdi/GdiObjects.h"
#include "platform/win/Windows.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/PictureCache.h"
#include "platform/win/Lock.h"

namespace fs = std::filesystem;

namespace plat::ui {
namespace {

// Type and name are stored in upper case, as lookups compare them. The vector sits behind a
// pointer so that its address, which ResourceBytes hands out, stays the same.
struct Entry {
  std::wstring type;
  std::wstring name;
  fs::path file;
  std::unique_ptr<std::vector<std::uint8_t>> bytes;  // loaded on first use, kept
};

// The lock guards every other field, the bytes inside the entries included.
struct Store {
  plat::Lock lock;
  bool loaded = false;
  std::string root;
  std::vector<std::unique_ptr<Entry>> entries;
  std::map<unsigned, std::wstring> strings;
};

Store& store() {
  static Store* s = new Store;
  return *s;
}

std::wstring Upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("TRELM_RESOURCES"); env && *env) return env;
  char exe[4096];
  // readlink writes no terminating zero, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    // A program at /opt/app/bin/prog looks in /opt/app/share/trelm, taken only if an index is
    // there.
    fs::path installed = fs::path(exe).parent_path().parent_path() / "share" / "trelm";
    std::error_code ec;
    if (fs::exists(installed / "index.txt", ec)) return installed.string();
  }
#ifdef TRELM_SOURCE_RESOURCES
  return TRELM_SOURCE_RESOURCES;
#else
  return "resources";
#endif
}

std::wstring Unescape(const std::wstring& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the end stays as it is. An escape consumes both characters, so in a\\n
    // the pair gives one backslash and the n stays a letter.
    if (s[i] != L'\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    wchar_t c = s[++i];
    out += c == L'n' ? L'\n' : c == L'r' ? L'\r' : c == L't' ? L'\t' : c;
  }
  return out;
}

// The caller holds s.lock. The loaded mark is set before reading, so a missing index leaves an
// empty store that is not tried again until SetResourceRoot.
void LoadLocked(Store& s) {
  if (s.loaded) return;
  s.loaded = true;
  if (s.root.empty()) s.root = DefaultRoot();
  s.entries.clear();
  s.strings.clear();
  std::ifstream index(fs::path(s.root) / "index.txt");
  for (std::string line; std::getline(index, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, type, file;
    // Fields are split at blanks, so a file path cannot contain one. A trailing carriage return
    // counts as a blank and drops off.
    if (!(in >> name >> type >> file)) continue;
    auto e = std::make_unique<Entry>();
    e->name = Upper(plat::Utf8ToWide(name));
    e->type = Upper(plat::Utf8ToWide(type));
    e->file = fs::path(s.root) / file;
    s.entries.push_back(std::move(e));
  }
  std::ifstream strings(fs::path(s.root) / "strings.txt");
  for (std::string line; std::getline(strings, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find_first_of(" \t");
    if (sp == std::string::npos) continue;
    char* end = nullptr;
    unsigned long id = std::strtoul(line.c_str(), &end, 10);
    // The number must reach right up to the first blank: "12x text" is skipped.
    if (end != line.c_str() + sp) continue;
    // Everything after that first blank is text, further blanks included. A repeated id replaces
    // the earlier string.
    s.strings[static_cast<unsigned>(id)] = Unescape(plat::Utf8ToWide(line.substr(sp + 1)));
  }
}

// Numeric resource types of the Windows API, by the names our index uses.
std::wstring TypeName(LPCWSTR type) {
  if (!IS_INTRESOURCE(type)) return Upper(type);
  switch (reinterpret_cast<ULONG_PTR>(type)) {
    case 1: return L"CURSOR";
    case 2: return L"BITMAP";
    // Both the single icon and the icon group types lead to one name, because an icon file holds
    // all its sizes.
    case 3: case 14: return L"ICON";
    case 4: return L"MENU";
    case 5: return L"DIALOG";
    case 6: return L"STRING";
    case 10: return L"RCDATA";
    default: return std::to_wstring(reinterpret_cast<ULONG_PTR>(type));
  }
}

}  // namespace

std::string DefaultResourceRoot() { return DefaultRoot(); }

std::string ResourceRoot() {
  auto& s = store();
  std::lock_guard g(s.lock);
  if (s.root.empty()) s.root = DefaultRoot();
  return s.root;
}

void SetResourceRoot(const std::string& folder) {
  auto& s = store();
  std::lock_guard g(s.lock);
  s.root = folder;
  s.loaded = false;
  // Loaded bytes stay alive: callers may still hold pointers into them.
  static std::vector<std::unique_ptr<Entry>> retired;
  // Moving leaves null pointers in s.entries; LoadLocked clears them before it reads the new
  // index. The static list is guarded by s.lock too.
  for (auto& e : s.entries) retired.push_back(std::move(e));
  LoadLocked(s);
}

std::wstring ResourceName(LPCWSTR nameOrId) {
  if (!nameOrId) return L"";
  if (IS_INTRESOURCE(nameOrId)) return std::to_wstring(reinterpret_cast<ULONG_PTR>(nameOrId));
  std::wstring n = nameOrId;
  // "#155" and MAKEINTRESOURCE(155) thus both become "155", the form used in the index.
  if (!n.empty() && n[0] == L'#') n.erase(0, 1);
  return Upper(n);
}

std::wstring ResourceName(LPCSTR nameOrId) {
  if (!nameOrId) return L"";
  if (IS_INTRESOURCE(nameOrId)) return std::to_wstring(reinterpret_cast<ULONG_PTR>(nameOrId));
  return ResourceName(plat::GbkToWide(nameOrId).c_str());
}

const std::vector<std::uint8_t>* ResourceBytes(const std::wstring& type, const std::wstring& name) {
  auto& s = store();
  std::lock_guard g(s.lock);
  LoadLocked(s);
  std::wstring t = Upper(type), n = Upper(name);
  // With duplicates in the index the first one wins, unlike in the string table.
  for (auto& e : s.entries) {
    if (e->type != t || e->name != n) continue;
    if (!e->bytes) {
      std::ifstream in(e->file, std::ios::binary);
      // A file that cannot be opened leaves the entry without bytes, so the next request tries
      // again.
      if (!in) return nullptr;
      e->bytes = std::make_unique<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return e->bytes.get();
  }
  return nullptr;
}

const std::vector<std::uint8_t>* ResourceBytes(const std::wstring& type, unsigned id) {
  return ResourceBytes(type, std::to_wstring(id));
}

std::optional<std::wstring> ResourceString(unsigned id) {
  auto& s = store();
  std::lock_guard g(s.lock);
  LoadLocked(s);
  auto it = s.strings.find(id);
  if (it == s.strings.end()) return std::nullopt;
  return it->second;
}

cairo_surface_t* ResourcePicture(const std::wstring& type, const std::wstring& name) {
  const auto* bytes = ResourceBytes(type, name);
  return bytes ? plat::gdi::DecodeOwnImage(bytes->data(), bytes->size()) : nullptr;
}

cairo_surface_t* ResourcePicture(const std::wstring& type, unsigned id) {
  return ResourcePicture(type, std::to_wstring(id));
}

}  // namespace plat::ui

using namespace plat::ui;

namespace {
// A found resource: the table entry's bytes, which live as long as the process.
struct FoundResource {
  const std::vector<std::uint8_t>* bytes;
};
// Taken only after ResourceBytes has released the store's lock, so the two are not held together.
plat::Lock foundLock;
// Records are held by pointer so that their addresses, used as handles, survive growth of the
// vector.
std::vector<std::unique_ptr<FoundResource>>& found() {
  static auto* v = new std::vector<std::unique_ptr<FoundResource>>;
  return *v;
}
// The handle is compared with known records before use, so an unknown or null one gives null and
// is not read through.
FoundResource* AsFound(HRSRC h) {
  std::lock_guard g(foundLock);
  for (auto& f : found())
    if (reinterpret_cast<HRSRC>(f.get()) == h) return f.get();
  return nullptr;
}
}  // namespace

HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  const auto* bytes = ResourceBytes(TypeName(type), ResourceName(name));
  if (!bytes) return nullptr;
  std::lock_guard g(foundLock);
  // Asking again for the same resource returns the same handle. After a change of root the bytes
  // have a new address and get a new handle, while the old one still leads to the old bytes.
  for (auto& f : found())
    if (f->bytes == bytes) return reinterpret_cast<HRSRC>(f.get());
  found().push_back(std::make_unique<FoundResource>(FoundResource{bytes}));
  return reinterpret_cast<HRSRC>(found().back().get());
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  std::wstring n = ResourceName(name);
  std::wstring t = IS_INTRESOURCE(type) ? TypeName(reinterpret_cast<LPCWSTR>(type)) : plat::GbkToWide(type);
  return FindResourceW(module, n.c_str(), t.c_str());
}

DWORD SizeofResource(HMODULE, HRSRC res) {
  FoundResource* f = AsFound(res);
  return f ? static_cast<DWORD>(f->bytes->size()) : 0;
}

// The same handle passes through as HGLOBAL; nothing is allocated, which is why FreeResource has
// nothing to release.
HGLOBAL LoadResource(HMODULE, HRSRC res) { return AsFound(res) ? static_cast<HGLOBAL>(res) : nullptr; }

LPVOID LockResource(HGLOBAL data) {
  FoundResource* f = AsFound(static_cast<HRSRC>(data));
  // The constness is dropped for the Windows signature. Writing here would change the bytes that
  // later lookups get.
  return f ? const_cast<std::uint8_t*>(f->bytes->data()) : nullptr;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
  auto text = ResourceString(id);
  if (!text || !buffer || size <= 0) return 0;
  // size counts the terminating zero: ten characters into a buffer of 5 gives 4 and the zero, and
  // returns 4.
  int n = std::min<int>(static_cast<int>(text->size()), size - 1);
  std::wmemcpy(buffer, text->c_str(), n);
  buffer[n] = 0;
  return n;
}

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name) {
  cairo_surface_t* s = ResourcePicture(L"BITMAP", ResourceName(name));
  if (!s) return nullptr;
  HBITMAP b = plat::gdi::BitmapFromSurface(s);
  cairo_surface_destroy(s);
  return b;
}

static HICON LoadIconSized(LPCWSTR name, int cx, int cy, bool cursor) {
  const auto* bytes = ResourceBytes(cursor ? L"CURSOR" : L"ICON", ResourceName(name));
  if (!bytes) return nullptr;
  // An icon file holds the sizes a desktop shows: the icon keeps them all.
  std::vector<cairo_surface_t*> sizes = plat::gdi::DecodeImages(bytes->data(), bytes->size());
  HICON icon = plat::gdi::IconFromSizes(sizes, cx, cy, cursor);
  // The decoded surfaces belong to this function and are released once the icon is made.
  for (cairo_surface_t* s : sizes) cairo_surface_destroy(s);
  return icon;
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) { return LoadIconSized(name, 0, 0, false); }

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // The system cursors exist only as identities: the headless presenter draws none.
  static std::map<ULONG_PTR, HCURSOR> system;
  static plat::Lock m;
  if (IS_INTRESOURCE(name) && reinterpret_cast<ULONG_PTR>(name) >= 32512) {
    std::lock_guard g(m);
    // The first request for an id creates a null entry, filled with a blank 32x32 cursor; later
    // ones get the same handle.
    HCURSOR& c = system[reinterpret_cast<ULONG_PTR>(name)];
    if (!c) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
      c = plat::gdi::IconFromSurface(s, true);
      cairo_surface_destroy(s);
    }
    return c;
  }
  return LoadIconSized(name, 0, 0, true);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    // Here the name is a path, so a numeric id cannot serve. The requested size has no effect on
    // this route, nor for bitmap resources.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    cairo_surface_t* s = plat::gdi::DecodeImageFile(plat::WideToUtf8(name));
    if (!s) return nullptr;
    HANDLE h = type == IMAGE_BITMAP ? static_cast<HANDLE>(plat::gdi::BitmapFromSurface(s))
                                    : static_cast<HANDLE>(plat::gdi::IconFromSurface(s, type == IMAGE_CURSOR));
    cairo_surface_destroy(s);
    return h;
  }
  switch (type) {
    case IMAGE_BITMAP: return LoadBitmapW(instance, name);
    case IMAGE_ICON: return LoadIconSized(name, cx, cy, false);
    case IMAGE_CURSOR: return LoadIconSized(name, cx, cy, true);
    default: return nullptr;
  }
}

// The module argument decides nothing in the functions above: they ignore it or merely pass it on.
HINSTANCE AfxGetResourceHandle() { return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000)); }
HINSTANCE AfxGetInstanceHandle() { return AfxGetResourceHandle(); }
