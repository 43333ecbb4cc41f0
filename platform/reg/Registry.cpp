/*
 * Answers the Reg* calls from JSON documents. The open, create, query, set and delete calls come
 * in A and W forms that share wide-character helpers; a helper resolves the handle to a hive and
 * path, then does its work inside a ReadHive or UpdateHive callback. A handle holds nothing but
 * that hive and path, so a deleted key is noticed when a later call looks it up in the document.
 * The process-wide set of open handles is the only state kept here, and its lock is not held while
 * a hive is read or written. An update reaches the file only when its callback sets `changed` and
 * returns ERROR_SUCCESS.
 */
#include "platform/reg/Registry.h"

#include <cstring>
#include <cwctype>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/reg/RegistryStore.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"

// An opened key: its hive and its path below the hive, as given.
struct HKEY__ {
  plat::reg::Hive hive;
  std::wstring path;
};

namespace plat::reg {
namespace {

// The handles now open. Membership decides whether a handle is valid, so a pointer is looked up
// here before it is dereferenced.
struct OpenKeys {
  plat::Lock lock;
  std::unordered_set<HKEY> keys;
};
// The set is allocated on first use and not destroyed, so registry calls made from static
// destructors at exit still find it.
OpenKeys& Open() {
  static auto* open = new OpenKeys;
  return *open;
}

struct KeyRef {
  Hive hive;
  std::wstring path;  // components joined with '\', no leading or trailing separator
};

// The predefined handles are plain numbers, not pointers to HKEY__, so they are matched by value
// first. Other handles must be in the set, or the result is nullopt.
std::optional<KeyRef> Resolve(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return KeyRef{Hive::kClasses, L""};
  if (key == HKEY_CURRENT_USER) return KeyRef{Hive::kUser, L""};
  if (key == HKEY_LOCAL_MACHINE) return KeyRef{Hive::kMachine, L""};
  std::lock_guard guard(Open().lock);
  if (!Open().keys.count(key)) return std::nullopt;
  // Copied while the lock is held: RegCloseKey removes a handle under this lock before it deletes
  // it, so a listed key is still alive here, and the copy stays usable after a close on another
  // thread.
  return KeyRef{key->hive, key->path};
}

// Appends the components of `sub` to `base`, dropping empty ones, so doubled, leading and trailing
// separators vanish: L"A" with L"\\B//C\\" gives A\B\C. A null or empty `sub` gives `base` itself.
std::wstring Join(const std::wstring& base, const wchar_t* sub) {
  std::wstring path = base;
  std::wstring part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!path.empty()) path += L'\\';
    path += part;
    part.clear();
  };
  for (const wchar_t* p = sub ? sub : L""; *p; ++p) {
    if (*p == L'\\' || *p == L'/')
      flush();
    else
      part += *p;
  }
  // The last component has no separator after it to trigger the flush.
  flush();
  return path;
}

// Keys and value names compare without case: the document is keyed by the lower-case form.
std::string Fold(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return WideToUtf8(lower);
}

// Null becomes the empty string, which the helpers treat like a null name or sub-key from the W
// form.
std::wstring Wide(LPCSTR text) { return text ? GbkToWide(text) : std::wstring(); }

// The empty path is the hive's root, which exists even in a document without "keys".
bool KeyExists(const Json::Value& document, const std::wstring& path) {
  return path.empty() || document["keys"].isMember(Fold(path));
}

// Indexing a const Json::Value yields a null value for an absent member and adds nothing, so a
// missing key falls through to nullptr. The result points into the document and must not outlive
// the callback that received it.
const Json::Value* FindValue(const Json::Value& document, const std::wstring& path, const wchar_t* name) {
  const Json::Value& key = document["keys"][Fold(path)];
  std::string folded = Fold(name ? name : L"");
  if (!key.isObject() || !key["values"].isMember(folded)) return nullptr;
  return &key["values"][folded];
}

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_QWORD: return "REG_QWORD";
    default: return nullptr;
  }
}

// An unknown type name gives REG_NONE, for which RawData returns no bytes.
DWORD TypeOf(const Json::Value& value) {
  const std::string name = value["type"].asString();
  for (DWORD type : {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD})
    if (name == TypeName(type)) return type;
  return REG_NONE;
}

// Two lower-case digits a byte, high half first: 0xA5 becomes "a5".
std::string Hex(const BYTE* data, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (DWORD i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

std::string Unhex(const std::string& text) {
  // Setting bit 0x20 turns an upper-case letter into its lower-case form, so 'A' and 'a' both give
  // 10.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  // Testing i + 1 leaves out an odd last digit and also copes with empty text, where size() - 1
  // would wrap around.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>((nibble(text[i]) << 4) | nibble(text[i + 1]));
  return bytes;
}

// The value's data as Windows hands it out; texts end in a null of their width.
std::string RawData(const Json::Value& value, bool wide) {
  const Json::Value& data = value["data"];
  switch (TypeOf(value)) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      if (!wide) return WideToGbk(Utf8ToWide(data.asString())) + '\0';
      // The added null counts towards the size: "ab" is three characters, so 12 bytes where
      // wchar_t has 4.
      std::wstring text = Utf8ToWide(data.asString()) + L'\0';
      return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    case REG_DWORD: {
      // The kind is tested first because jsoncpp throws when asked to convert a number that is out
      // of range or a text; such data reads as 0.
      DWORD number = data.isUInt() ? data.asUInt() : 0;
      return std::string(reinterpret_cast<const char*>(&number), sizeof number);
    }
    case REG_QWORD: {
      ULONGLONG number = data.isUInt64() ? data.asUInt64() : 0;
      return std::string(reinterpret_cast<const char*>(&number), sizeof number);
    }
    case REG_BINARY: return Unhex(data.asString());
    default: return {};
  }
}

// The JSON data of a value set from Windows-shaped bytes; null when the type is not kept.
std::optional<Json::Value> DataFromRaw(DWORD type, const BYTE* data, DWORD size, bool wide) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      if (wide) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
        // Text ends at its first null, so callers may count the terminator in `size` or leave it
        // out; without a null, find gives npos and substr keeps everything.
        return Json::Value(WideToUtf8(text.substr(0, text.find(L'\0'))));
      }
      std::string text(reinterpret_cast<const char*>(data), size);
      return Json::Value(GbkToUtf8(text.substr(0, text.find('\0'))));
    }
    case REG_DWORD: {
      // The size must match exactly, as the copy below reads that many bytes. memcpy is used since
      // the caller's bytes need not be aligned for a DWORD.
      if (size != sizeof(DWORD)) return std::nullopt;
      DWORD number;
      std::memcpy(&number, data, sizeof number);
      return Json::Value(number);
    }
    case REG_QWORD: {
      if (size != sizeof(ULONGLONG)) return std::nullopt;
      ULONGLONG number;
      std::memcpy(&number, data, sizeof number);
      return Json::Value(static_cast<Json::UInt64>(number));
    }
    case REG_BINARY: return Json::Value(Hex(data, size));
    default: return std::nullopt;
  }
}

// Makes a handle and lists it as open. The caller owns it until RegCloseKey.
HKEY NewKey(Hive hive, const std::wstring& path) {
  HKEY key = new HKEY__{hive, path};
  std::lock_guard guard(Open().lock);
  Open().keys.insert(key);
  return key;
}

// The handle is made only after the key was found, so *result is untouched on failure. It keeps
// the path in the caller's spelling; lookups fold it anyway.
LONG OpenKey(HKEY parent, const wchar_t* subKey, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(parent);
  if (!ref) return ERROR_INVALID_HANDLE;
  std::wstring path = Join(ref->path, subKey);
  LONG status = ReadHive(ref->hive, [&](const Json::Value& document) {
    return KeyExists(document, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (status == ERROR_SUCCESS) *result = NewKey(ref->hive, path);
  return status;
}

LONG CreateKey(HKEY parent, const wchar_t* subKey, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(parent);
  if (!ref) return ERROR_INVALID_HANDLE;
  std::wstring path = Join(ref->path, subKey);
  // A key that is there already, with every key above it, is opened with a read: no
  // exclusive lock, no write.
  const bool present = ReadHive(ref->hive, [&](const Json::Value& document) {
    // Checks the ancestors from the top: for A\B\C this tests A, then A\B, and the full path
    // follows after the loop.
    for (std::size_t end = path.find(L'\\'); end != std::wstring::npos; end = path.find(L'\\', end + 1))
      if (!KeyExists(document, path.substr(0, end))) return ERROR_FILE_NOT_FOUND;
    return KeyExists(document, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }) == ERROR_SUCCESS;
  if (present) {
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    *result = NewKey(ref->hive, path);
    return ERROR_SUCCESS;
  }
  bool created = false;
  // The path is examined again under the exclusive lock, since another process may have created
  // the keys after the read above. In that case `changed` stays false, nothing is written and the
  // key is reported as already existing.
  LONG status = UpdateHive(ref->hive, [&](Json::Value& document, bool& changed) {
    // Every missing key along the path is created, as Windows does.
    std::wstring prefix;
    for (std::size_t start = 0; start < path.size();) {
      std::size_t end = path.find(L'\\', start);
      if (end == std::wstring::npos) end = path.size();
      // Takes one more component each round: A\B gives A, then A\B.
      prefix = path.substr(0, end);
      // Indexing a non-const value inserts a null member when the key is absent, which is why the
      // test below asks for an object rather than for presence.
      Json::Value& key = document["keys"][Fold(prefix)];
      if (!key.isObject() || !key.isMember("name")) {
        key["name"] = WideToUtf8(prefix);
        key["values"] = Json::Value(Json::objectValue);
        changed = created = true;
      }
      // For the last component this moves past the end of the path and stops the loop.
      start = end + 1;
    }
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewKey(ref->hive, path);
  return ERROR_SUCCESS;
}

// The type and bytes are copied out of the document first, then handed over. Without `size` only
// the type is reported; without `data` the needed size is too. A buffer that is too small stays
// untouched: a DWORD asked for with *size 2 sets *size to 4 and returns ERROR_MORE_DATA.
LONG QueryValue(HKEY key, const wchar_t* name, LPDWORD type, LPBYTE data, LPDWORD size, bool wide) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(key);
  if (!ref) return ERROR_INVALID_HANDLE;
  std::string raw;
  DWORD valueType = REG_NONE;
  LONG status = ReadHive(ref->hive, [&](const Json::Value& document) {
    const Json::Value* value = FindValue(document, ref->path, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    valueType = TypeOf(*value);
    raw = RawData(*value, wide);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (type) *type = valueType;
  if (!size) return ERROR_SUCCESS;
  // Saved before *size is overwritten with the real size, which the caller gets on success and on
  // ERROR_MORE_DATA alike.
  DWORD capacity = *size;
  *size = static_cast<DWORD>(raw.size());
  if (!data) return ERROR_SUCCESS;
  if (raw.size() > capacity) return ERROR_MORE_DATA;
  std::memcpy(data, raw.data(), raw.size());
  return ERROR_SUCCESS;
}

LONG SetValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size, bool wide) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // Gives the conversion a valid pointer when `data` is null. A null text is then stored as empty,
  // while a null DWORD or QWORD is refused because its size is 0.
  static const BYTE kNothing[1] = {0};
  // Converted before the hive is touched, so an unsupported type or a wrong size is refused
  // without taking the file lock.
  auto json = DataFromRaw(type, data ? data : kNothing, data ? size : 0, wide);
  if (!json) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(key);
  if (!ref) return ERROR_INVALID_HANDLE;
  std::wstring valueName = name ? name : L"";
  return UpdateHive(ref->hive, [&](Json::Value& document, bool& changed) {
    // The key may have been deleted while this handle was open. Without this test the indexing
    // below would bring it back as an entry with no "name".
    if (!KeyExists(document, ref->path)) return ERROR_KEY_DELETED;
    Json::Value& value = document["keys"][Fold(ref->path)]["values"][Fold(valueName)];
    // The stored spelling follows the latest write, though the entry is found by its folded name.
    value["name"] = WideToUtf8(valueName);
    value["type"] = TypeName(type);
    value["data"] = *json;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG DeleteValue(HKEY key, const wchar_t* name) {
  auto ref = Resolve(key);
  if (!ref) return ERROR_INVALID_HANDLE;
  return UpdateHive(ref->hive, [&](Json::Value& document, bool& changed) {
    std::string folded = Fold(name ? name : L"");
    // This may insert empty members for a missing key, but the document is UpdateHive's own copy
    // and is dropped on the error return.
    Json::Value& values = document["keys"][Fold(ref->path)]["values"];
    if (!values.isObject() || !values.isMember(folded)) return ERROR_FILE_NOT_FOUND;
    values.removeMember(folded);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Both paths are already folded. Under a, a\b is a direct child, but a\b\c and ab are not; under
// the empty root, a direct child is a name without a separator.
bool IsDirectChild(const std::string& folded, const std::string& parent) {
  if (parent.empty()) return !folded.empty() && folded.find('\\') == std::string::npos;
  return folded.size() > parent.size() + 1 && folded.compare(0, parent.size(), parent) == 0 &&
         folded[parent.size()] == '\\' && folded.find('\\', parent.size() + 1) == std::string::npos;
}

// An empty sub-key deletes the handle's own key. Handles still open on a deleted key stay listed
// and must be closed as usual.
LONG DeleteKey(HKEY key, const wchar_t* subKey) {
  auto ref = Resolve(key);
  if (!ref) return ERROR_INVALID_HANDLE;
  std::wstring path = Join(ref->path, subKey);
  // Only a hive's root has an empty path, and it cannot be deleted.
  if (path.empty()) return ERROR_ACCESS_DENIED;
  return UpdateHive(ref->hive, [&](Json::Value& document, bool& changed) {
    std::string folded = Fold(path);
    Json::Value& keys = document["keys"];
    if (!keys.isObject() || !keys.isMember(folded)) return ERROR_FILE_NOT_FOUND;
    // Keys are stored flat by full path, so sub-keys are found by scanning all names; removing a
    // parent alone would leave them behind.
    for (const std::string& other : keys.getMemberNames())
      if (IsDirectChild(other, folded)) return ERROR_ACCESS_DENIED;
    keys.removeMember(folded);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Copies a name into a caller's buffer of *length characters (with the null).
LONG CopyName(const std::string& utf8, LPWSTR name, LPDWORD length) {
  if (!name || !length) return ERROR_INVALID_PARAMETER;
  std::wstring text = Utf8ToWide(utf8);
  // Room for the null is required, but the length reported on success leaves it out: "Run" needs 4
  // and then reports 3.
  if (text.size() + 1 > *length) {
    *length = static_cast<DWORD>(text.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace plat::reg

using namespace plat::reg;

// The options and access arguments are not used, so KEY_WOW64_32KEY and KEY_WOW64_64KEY lead to
// the same keys.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) { return OpenKey(key, subKey, result); }

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  return OpenKey(key, Wide(subKey).c_str(), result);
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  return CreateKey(key, subKey, result, disposition);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  return CreateKey(key, Wide(subKey).c_str(), result, disposition);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return QueryValue(key, name, type, data, size, true);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return QueryValue(key, Wide(name).c_str(), type, data, size, false);
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValue(key, name, type, data, size, true);
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValue(key, Wide(name).c_str(), type, data, size, false);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) { return DeleteValue(key, name); }
LONG RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValue(key, Wide(name).c_str()); }
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey); }
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteKey(key, Wide(subKey).c_str()); }

// `index` counts direct children in the document's sorted member order, so adding or deleting keys
// between calls shifts the positions.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR, LPDWORD, LPVOID) {
  auto ref = Resolve(key);
  if (!ref) return ERROR_INVALID_HANDLE;
  return ReadHive(ref->hive, [&](const Json::Value& document) -> LONG {
    std::string parent = Fold(ref->path);
    DWORD seen = 0;
    const Json::Value& keys = document["keys"];
    for (const std::string& folded : keys.getMemberNames()) {
      // `seen` grows only for direct children, because || skips the second test for other keys.
      if (!IsDirectChild(folded, parent) || seen++ != index) continue;
      std::string full = keys[folded]["name"].asString();
      // "name" holds the whole path as created, so only the part after the last separator is
      // returned.
      return CopyName(full.substr(full.rfind('\\') == std::string::npos ? 0 : full.rfind('\\') + 1), name, nameLength);
    }
    return ERROR_NO_MORE_ITEMS;
  });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  auto ref = Resolve(key);
  if (!ref) return ERROR_INVALID_HANDLE;
  std::wstring valueName;
  LONG status = ReadHive(ref->hive, [&](const Json::Value& document) -> LONG {
    const Json::Value& values = document["keys"][Fold(ref->path)]["values"];
    if (!values.isObject() || index >= values.size()) return ERROR_NO_MORE_ITEMS;
    valueName = plat::Utf8ToWide(values[values.getMemberNames()[index]]["name"].asString());
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  // The name goes first: if it does not fit, the type and data are left alone.
  status = CopyName(plat::WideToUtf8(valueName), name, nameLength);
  if (status != ERROR_SUCCESS || (!type && !data && !size)) return status;
  // This is a second read of the hive. Outside a ReadScope another process may have removed the
  // value since the first one, which then gives ERROR_FILE_NOT_FOUND.
  return QueryValue(key, valueName.c_str(), type, data, size, true);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  {
    std::lock_guard guard(Open().lock);
    // The erase succeeds for one caller only, so if two threads close the same handle, one deletes
    // it and the other gets ERROR_INVALID_HANDLE.
    if (!Open().keys.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}
