#pragma once
// The maker's USB identifiers that the HID scan looks for: its vendor and the two
// product identifiers of its HID pedometers (hidKind 1 and 2; another product of the
// vendor is hidKind 0). They are settings of the client's key.
#include "platform/win/Windows.h"

struct HidIdentifiers {
  unsigned vendor = 0x2F0E;
  unsigned product1 = 0x0442;
  unsigned product2 = 0x0443;
};

// "HidVendorId", "HidProductId1" and "HidProductId2" (DWORD) where set, else the defaults.
HidIdentifiers ReadHidIdentifiers();

// The identifiers at the start of an interface path ("\\?\hid#vid_2f0e&pid_0442#..."),
// in lower or upper case; false when the path names none.
bool ParseHidPathIds(const wchar_t* path, unsigned& vendor, unsigned& product);

// 1 or 2 for the pedometers' products, 0 for another product.
int HidKindOf(const HidIdentifiers& ids, unsigned product);
