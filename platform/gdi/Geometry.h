/*
 * Declares the plain coordinate structs and rectangle helpers, plus macros that unpack two signed
 * 16-bit coordinates from one message parameter.
 */
#pragma once
// Points, sizes and rectangles with the Win32 layout and helpers; right and bottom
// edges are exclusive, as everywhere in GDI.
#include "platform/win/Types.h"

struct tagPOINT { LONG x; LONG y; };
typedef tagPOINT POINT;
typedef POINT* LPPOINT;
struct tagSIZE { LONG cx; LONG cy; };
typedef tagSIZE SIZE;
typedef SIZE* LPSIZE;
struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; };
typedef tagRECT RECT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
struct POINTS { short x; short y; };

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT pt);
BOOL OffsetRect(LPRECT r, int dx, int dy);
BOOL InflateRect(LPRECT r, int dx, int dy);
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);
int MulDiv(int number, int numerator, int denominator);

#ifndef MAKEPOINTS
// Reads the argument's own storage through a pointer, so it has to be a variable and not a
// computed value.
#define MAKEPOINTS(l) (*reinterpret_cast<const POINTS*>(&(l)))
#endif
// Passing through short keeps the sign, which coordinates left of or above the origin need:
// 0xFFF60014 gives x = 20 and y = -10.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(static_cast<unsigned short>((lp) & 0xFFFF))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(static_cast<unsigned short>(((lp) >> 16) & 0xFFFF))))
