// libcrypto is loaded at the client's first signature check, and checks as before. A
// program of its own that links no OpenSSL: the key and signature are fixed (Ed25519 over
// kMessage).
#include <gtest/gtest.h>

#include <string>

#include "MappedLibrary.h"
#include "tools/updater/SignatureCheck.h"

namespace {

const char kKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEABV5abO4ecN1tHE7erJ4kUcxT+gCvcTIOap6DoEntRbI=\n"
    "-----END PUBLIC KEY-----\n";
const unsigned char kSignature[] = {
    0x9a, 0x6c, 0xcc, 0xec, 0x37, 0x13, 0x46, 0x8e, 0xe3, 0x45, 0x68, 0xc0, 0x8e, 0xee, 0xaa, 0x2f,
    0x2a, 0x27, 0x1b, 0x6f, 0x2a, 0x53, 0x99, 0x64, 0x11, 0x66, 0x75, 0x4b, 0xc9, 0x9d, 0xbf, 0x1f,
    0x87, 0x90, 0xc5, 0xf5, 0x95, 0x4b, 0xb7, 0xfd, 0xab, 0x6f, 0xdc, 0x82, 0x20, 0x16, 0x2e, 0x34,
    0x36, 0xd2, 0x06, 0x62, 0x0d, 0x98, 0x0b, 0xcb, 0x30, 0x63, 0xaf, 0xfa, 0x0b, 0xd8, 0x0b, 0x07};
const char kMessage[] = "trelm firmware";

TEST(CryptoFirstUse, TheFirstCheckLoadsLibcryptoAndTellsGoodFromBad) {
  ASSERT_FALSE(testing_support::MappedLibrary("libcrypto.so"));
  const std::string signature(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  const auto* message = reinterpret_cast<const unsigned char*>(kMessage);
  EXPECT_TRUE(VerifySignature(message, sizeof kMessage - 1, signature, kKey));
  EXPECT_TRUE(testing_support::MappedLibrary("libcrypto.so"));
  EXPECT_FALSE(VerifySignature(message, sizeof kMessage - 2, signature, kKey));
  std::string forged = signature;
  forged[5] ^= 1;
  EXPECT_FALSE(VerifySignature(message, sizeof kMessage - 1, forged, kKey));
  EXPECT_FALSE(VerifySignature(message, sizeof kMessage - 1, signature, "not a key"));
}

}  // namespace
