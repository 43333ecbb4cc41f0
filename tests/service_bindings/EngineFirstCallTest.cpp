// The SOAP engine (and OpenSSL under it) is loaded at the first call of a proxy, and the
// call goes through it as before. A program of its own: no earlier case has called.
#include <gtest/gtest.h>

#include <string>

#include "MappedLibrary.h"
#include "ServiceFixture.h"
#include "ServiceProxies.h"
#include "platform/win/CodePage.h"

namespace {

using testing_support::MappedLibrary;

class EngineFirstCall : public testing_support::ServiceFixture {};

TEST_F(EngineFirstCall, TheFirstCallLoadsTheEngineAndIsAnswered) {
  ASSERT_FALSE(MappedLibrary("libgsoapssl++"));
  service_.Script("Down_Advertising_Img", {fake::Answer{}});
  PublicDataServiceHttpBindingProxy proxy;
  _ns8__Down_USCOREAdvertising_USCOREImg request;
  _ns8__Down_USCOREAdvertising_USCOREImgResponse response;
  std::string text = plat::Utf8ToGbk("广告");
  request.in0 = text.data();
  ASSERT_EQ(proxy.Down_Advertising_Img(&request, &response), SOAP_OK);
  EXPECT_TRUE(MappedLibrary("libgsoapssl++"));
  ASSERT_NE(response.out, nullptr);
  EXPECT_EQ(std::string(response.out), text);
  ASSERT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests()[0].operation, "Down_Advertising_Img");
}

}  // namespace
