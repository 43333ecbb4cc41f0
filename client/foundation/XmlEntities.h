#pragma once
#include <string>

// Code point of a named character reference, 0 when the name is none.
unsigned LookupEntity(const wchar_t* name, int length);
