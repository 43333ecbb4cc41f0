/*
 * Supplies the type names, opaque handles, constants and bit-packing macros that Win32-style
 * source expects. The generic text type is wide: TCHAR is wchar_t, and _T and TEXT put L before a
 * literal to match. Calling-convention and parameter-marking words expand to nothing. The macros
 * that pack words, bytes and colours must agree with those that take them apart on which bits hold
 * which part.
 */
#pragma once
// The Windows-shaped basic types. Widths follow 32-bit Windows where a record's byte
// layout depends on them (DWORD, LONG are 32 bits); pointers are this machine's.
#include <cstddef>
#include <cstdint>
#include <cwchar>

typedef int BOOL;
typedef unsigned char BYTE;
typedef BYTE BOOLEAN;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint64_t DWORD64;
typedef std::uint64_t ULONGLONG;
typedef std::int64_t LONGLONG;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef wchar_t WCHAR;
typedef wchar_t TCHAR;
typedef float FLOAT;

typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::size_t SIZE_T;
typedef std::ptrdiff_t SSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef DWORD COLORREF;
typedef WORD ATOM;

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef wchar_t* PWSTR;
typedef const wchar_t* PCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef BOOL* PBOOL;
typedef INT* LPINT;
typedef UINT* LPUINT;
typedef UINT* PUINT;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef WCHAR* PWCHAR;

// HANDLE is a key into the platform's object table (platform/win/Handle.h).
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;

// Opaque handles of the window, drawing, module and registry layers; each layer
// defines the struct behind its own.
#define TRELM_DECLARE_HANDLE(name) \
  struct name##__;                 \
  typedef struct name##__* name
// Each use makes a pointer to a struct of its own, so the compiler refuses an HDC where an HWND is
// wanted, while either still converts to void* without a cast.
TRELM_DECLARE_HANDLE(HWND);
TRELM_DECLARE_HANDLE(HINSTANCE);
TRELM_DECLARE_HANDLE(HKEY);
TRELM_DECLARE_HANDLE(HDC);
TRELM_DECLARE_HANDLE(HMENU);
TRELM_DECLARE_HANDLE(HICON);
TRELM_DECLARE_HANDLE(HBRUSH);
TRELM_DECLARE_HANDLE(HPEN);
TRELM_DECLARE_HANDLE(HFONT);
TRELM_DECLARE_HANDLE(HBITMAP);
TRELM_DECLARE_HANDLE(HRGN);
TRELM_DECLARE_HANDLE(HPALETTE);

TRELM_DECLARE_HANDLE(HDEVNOTIFY);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HKEY* PHKEY;
// Any drawing object converts to HGDIOBJ, as on Windows.
typedef void* HGDIOBJ;

// A looked-up function; callers cast it to its real type (void (*)() casts cleanly).
typedef void (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI
#define APIENTRY
#define CALLBACK
#define __stdcall
#define __cdecl
#define IN
#define OUT
#define OPTIONAL

// All bits set, and so distinct from a null handle: a test for null alone lets it through.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// The ## pastes L on before the argument is expanded, so pass a literal: a macro's name would turn
// into another identifier.
#define _T(x) L##x
#define TEXT(x) L##x

#define MAKEWORD(lo, hi) (static_cast<WORD>((static_cast<BYTE>(lo)) | (static_cast<WORD>(static_cast<BYTE>(hi)) << 8)))
// MAKELONG(0x5678, 0x1234) is 0x12345678. A high word of 0x8000 or more sets the sign bit and
// gives a negative LONG.
#define MAKELONG(lo, hi) (static_cast<LONG>((static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
// A negative LONG is widened with its sign first; the mask drops those extra bits, so -65536 gives
// 0xFFFF.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))

// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x332211. The BYTE casts keep a value
// above 255 from spilling into the next colour: 256 becomes 0.
#define RGB(r, g, b) \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The cast to WORD drops blue first: 0x332211 becomes 0x2211, then 0x22.
#define GetGValue(rgb) (LOBYTE(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
// Negative once cast to the signed HRESULT, which is what FAILED tests.
#define E_FAIL (static_cast<HRESULT>(0x80004005))
// Looks at the sign alone, so S_FALSE counts as success too.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
