#pragma once
// The client's tests on an X display of the program's own (Xvfb, through the presenter):
// a private home with the fake service, and every client a test makes watched all along
// for a UI thread that does not answer a posted message within 250 ms of program time.
#include <gtest/gtest.h>

// The fake service's headers first: Xlib's macros (Success, ...) would rename its names.
#include "ShellTestSupport.h"

#include "X11TestSupport.h"

namespace shelltest {

class ClientOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = x11test::TestDisplay();
    if (!display_) GTEST_SKIP() << "Xvfb did not start";
  }
  Display* display_ = nullptr;
  Environment env_;
  ClientWindows::AnswerWatch answerWatch_;
};

}  // namespace shelltest
