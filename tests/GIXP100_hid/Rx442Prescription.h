#pragma once
// A prescription whose every field differs, written to an RX442 and expected back.
#include <gtest/gtest.h>

#include "GixRecords.h"

inline PrescriptionInfo Rx442SamplePrescription() {
  PrescriptionInfo p{};
  p.recipenumber = 321;
  for (int i = 0; i < 8; ++i) {
    p.tasks[i].executedtime = 15 + i;
    p.tasks[i].minstrength = 85 + i;
    p.tasks[i].scopeStart = 7 + i;
    p.tasks[i].scopeEnd = 9 + i;
  }
  p.taskCount = 6;
  p.recipeParamA = 140;
  p.recipeParamB = 200;
  return p;
}

// What the device gives back: parameter A doubles as every task's top strength, and only
// the counted tasks are numbered.
inline void ExpectRx442SamplePrescription(const PrescriptionInfo& back) {
  EXPECT_EQ(back.recipenumber, 321);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.tasks[i].executedtime, 15 + i);
    EXPECT_EQ(back.tasks[i].minstrength, 85 + i);
    EXPECT_EQ(back.tasks[i].maxstrength, 140);
    EXPECT_EQ(back.tasks[i].scopeStart, 7 + i);
    EXPECT_EQ(back.tasks[i].scopeEnd, 9 + i);
    EXPECT_EQ(back.tasks[i].tasknumber, i < 6 ? i : 0);
  }
  EXPECT_EQ(back.taskCount, 6);
  EXPECT_EQ(back.recipeParamA, 140);
  EXPECT_EQ(back.recipeParamB, 200);
}
