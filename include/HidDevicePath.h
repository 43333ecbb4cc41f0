#pragma once

// What the client knows of a HID device it found; passed by value to every HID order.
// The libraries open the device from devicePath; the client says from hidKind which
// protocol a pedometer speaks (2: the new one).
struct HidDevicePath {
  int hidKind = 0;                     // 1, 2: the maker's first or second product id; 0 another product
  const wchar_t* devicePath = nullptr; // interface path, owned by the client, valid during the call
  char* devicePathNarrow = nullptr;    // the path in the OEM code page, made by the client; null until then
};
