#pragma once

// The pedometer model selector: the factory's argument, chosen by the client from the
// model and firmware texts a device reports.
enum GIXTYPE : int {
  GIX_ZE400 = 0,
  GIX_RX450 = 1,
  GIX_RX468 = 2,
  GIX_RX458 = 3,
  GIX_RX488 = 4,
  GIX_RX968 = 5,   // RX968 and RX968EX
  GIX_RX422 = 6,
  GIX_RX484 = 7,   // RX484, and an RX422 with firmware fbd901
  GIX_RX782 = 8,
  GIX_RX268 = 9,
  GIX_RX482 = 10,
  GIX_RX452 = 11,
  GIX_RX868 = 12,  // Bluetooth RX868, RX862 and RX852
  GIX_RX862 = 13,
  GIX_RX862B = 14,
  GIX_RX988 = 15,
  GIX_RX442 = 16,  // RX442 over Bluetooth and the HID pedometers
  GIX_TYPEERROR = 17,
};
