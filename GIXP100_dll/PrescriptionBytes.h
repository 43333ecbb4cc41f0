#pragma once
#include "GixRecords.h"

// The 46 bytes in which every pedometer route carries a prescription: the serial frames
// (payload bytes 1 to 46), the HID reports and the RX442 write frames (cut into four runs),
// and the adapter's four pieces. Numbers are big-endian.
namespace prescription_bytes {

constexpr int kSize = 46;
constexpr int kNumber = 0;  // 16 bits
constexpr int TaskTicks(int task) { return 2 + 2 * task; }  // 16 bits of 62.5 ms ticks
constexpr int TaskMinStrength(int task) { return 18 + task; }
constexpr int TaskScopeStart(int task) { return 26 + 2 * task; }
constexpr int TaskScopeEnd(int task) { return 27 + 2 * task; }
constexpr int kTaskCount = 42;
constexpr int kParamA = 43;
constexpr int kParamB = 44;  // 16 bits

// A task's minutes as the device's 16-bit count of 62.5 ms ticks (taken wide, so no
// number of minutes overflows on the way), and back.
int MinutesToTicks(int minutes);
int TicksToMinutes(int ticks);

// recipenumber, the eight tasks' minutes, least strengths and scopes, taskCount,
// recipeParamA and recipeParamB into out[0 .. kSize - 1].
void Write(const PrescriptionInfo& p, unsigned char* out);
// The same fields back from in[0 .. kSize - 1]; the others are left as they are.
void Read(const unsigned char* in, PrescriptionInfo& p);

}  // namespace prescription_bytes
