#pragma once
// The resource store: what Windows keeps inside the executable (pictures, string
// table, dialog layouts, menus) lives as files under one folder:
//
//   index.txt     one resource a line: <id or name> <TYPE> <path relative to the folder>
//                 e.g. "155 PNG pictures/exclamation.png", "102 DIALOG dialogs/main.dlg"
//   strings.txt   the string table: <id> <text>, with \n \r \t \\ escapes
//
// The folder is $TRELM_RESOURCES, else <program folder>/../share/trelm, else the
// source tree's resources/ (development builds). Tests may point it elsewhere.
#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

TRELM_DECLARE_HANDLE(HRSRC);
typedef HANDLE HGLOBAL;

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

namespace plat::ui {

std::string ResourceRoot();
std::string DefaultResourceRoot();  // where the store looks when nobody set a folder
void SetResourceRoot(const std::string& folder);  // re-reads the index and strings

// Bytes of a resource by type ("PNG", "BITMAP", "DIALOG", ...) and id or name.
const std::vector<std::uint8_t>* ResourceBytes(const std::wstring& type, const std::wstring& name);
const std::vector<std::uint8_t>* ResourceBytes(const std::wstring& type, unsigned id);
std::optional<std::wstring> ResourceString(unsigned id);
// A picture resource (PNG, JPG, GIF, BITMAP, ICON, or a named type) decoded, or mapped
// from the user's cache of decoded pictures (platform/gdi/PictureCache.h); a new
// reference, or null.
cairo_surface_t* ResourcePicture(const std::wstring& type, const std::wstring& name);
cairo_surface_t* ResourcePicture(const std::wstring& type, unsigned id);

// The name of a MAKEINTRESOURCE-or-text argument: "#123" style ids become "123".
std::wstring ResourceName(LPCWSTR nameOrId);
std::wstring ResourceName(LPCSTR nameOrId);

}  // namespace plat::ui

// Windows-shaped access.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
inline constexpr auto& FindResource = FindResourceW;
DWORD SizeofResource(HMODULE module, HRSRC res);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
BOOL FreeResource(HGLOBAL data);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
inline constexpr auto& LoadString = LoadStringW;
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
inline constexpr auto& LoadBitmap = LoadBitmapW;
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
inline constexpr auto& LoadIcon = LoadIconW;
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
inline constexpr auto& LoadCursor = LoadCursorW;
enum { IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2 };
enum { LR_DEFAULTCOLOR = 0, LR_LOADFROMFILE = 0x10, LR_DEFAULTSIZE = 0x40, LR_SHARED = 0x8000, LR_CREATEDIBSECTION = 0x2000 };
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
inline constexpr auto& LoadImage = LoadImageW;
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();

#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_HAND MAKEINTRESOURCEW(32649)
