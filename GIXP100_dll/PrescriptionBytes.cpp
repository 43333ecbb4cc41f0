/*
 * Packs a prescription into its fixed byte layout and unpacks it again. Write and Read use the
 * same offset helpers, which keeps them mirror images; neither checks the buffer's size.
 */
#include "PrescriptionBytes.h"

#include "WireBytes.h"

namespace prescription_bytes {

// A minute is 960 ticks. 68 minutes give 65280 and still fit 16 bits; 69 give 66240, which wraps
// to 704.
int MinutesToTicks(int minutes) { return static_cast<int>((static_cast<long long>(minutes) * 960) & 0xFFFF); }

// Parts of a minute are dropped: 1000 ticks read as 1.
int TicksToMinutes(int ticks) { return ticks / 960; }

void Write(const PrescriptionInfo& p, unsigned char* out) {
  gix_wire::PutBe16(out, kNumber, p.recipenumber);
  for (int t = 0; t < 8; ++t) {
    gix_wire::PutBe16(out, TaskTicks(t), MinutesToTicks(p.tasks[t].executedtime));
    // The casts keep the low eight bits of strengths and scopes.
    out[TaskMinStrength(t)] = static_cast<unsigned char>(p.tasks[t].minstrength);
    out[TaskScopeStart(t)] = static_cast<unsigned char>(p.tasks[t].scopeStart);
    out[TaskScopeEnd(t)] = static_cast<unsigned char>(p.tasks[t].scopeEnd);
  }
  out[kTaskCount] = static_cast<unsigned char>(p.taskCount);
  out[kParamA] = static_cast<unsigned char>(p.recipeParamA);
  gix_wire::PutBe16(out, kParamB, p.recipeParamB);
}

void Read(const unsigned char* in, PrescriptionInfo& p) {
  p.recipenumber = gix_wire::Be16(in, kNumber);
  for (int t = 0; t < 8; ++t) {
    p.tasks[t].executedtime = TicksToMinutes(gix_wire::Be16(in, TaskTicks(t)));
    p.tasks[t].minstrength = in[TaskMinStrength(t)];
    p.tasks[t].scopeStart = in[TaskScopeStart(t)];
    p.tasks[t].scopeEnd = in[TaskScopeEnd(t)];
  }
  p.taskCount = in[kTaskCount];
  p.recipeParamA = in[kParamA];
  p.recipeParamB = gix_wire::Be16(in, kParamB);
}

}  // namespace prescription_bytes
