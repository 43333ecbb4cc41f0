#pragma once
// A bare engine context for in-memory message tests: the default namespace table,
// UTF-8 texts, released after each test.
#include <gtest/gtest.h>

#include "soapH.h"

class ContextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    soap_init(&ctx_);
    soap_set_mode(&ctx_, SOAP_C_UTFSTRING);
  }
  void TearDown() override {
    soap_destroy(&ctx_);
    soap_end(&ctx_);
    soap_done(&ctx_);
  }

  soap ctx_;
};
