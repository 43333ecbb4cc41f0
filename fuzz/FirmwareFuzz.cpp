// The firmware update's two readers of outside input: the boot loader's replies during a
// transfer, and the checks a downloaded image passes before it is written (its length and,
// with the publisher key set, its signature for the offered model and version). The
// publisher key of the settings is one of two test keys made at start, of the two kinds a
// key may be (Ed25519, or RSA with SHA-256), or a key text from the input, as a settings
// file edited by hand may hold.
//
// The serial port and the download are the client's own classes elsewhere; here they
// are defined by this file and answer from the input. A transfer's device replies with
// the input's bytes and, once they run out, as a sound boot loader does. An image check
// takes the signature's length from the first two bytes, then the signature, then the
// image material; the choice byte says whether the signature is made here and, if so,
// over what: the publisher's statement for the offer, with a bit flipped, or a statement
// for another version, another model, or over the image alone. A signature not made here
// may also stand as the settings' key text.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "FirmwareImage.h"
#include "FirmwareProtocol.h"
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "SerialPortFW.h"
#include "ServiceSettings.h"
#include "platform/reg/Registry.h"
#include "platform/win/CodePage.h"
#include "testkit/fake_service/SigningKey.h"

namespace fs = std::filesystem;

namespace {

// The boot loader's side of one transfer.
struct BootLoader {
  const std::uint8_t* replies = nullptr;
  std::size_t left = 0;
  unsigned char lastWritten = 0;
  bool checkByteWritten = false;
} g_device;

constexpr char kImageUrl[] = "http://firmware.invalid/RX442.bin";
constexpr char kModel[] = "RX442";
constexpr char kVersion[] = "V2.0.1";

std::string g_image;      // what a download of the image delivers
std::string g_signature;  // what a download of its signature delivers
EVP_PKEY* g_keys[2] = {};  // Ed25519, RSA
EVP_PKEY* g_key = nullptr;  // the one of the settings
std::string g_keyText;      // the settings' key as it stands

std::string Sign(const std::string& bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  const EVP_MD* digest = EVP_PKEY_is_a(g_key, "RSA") ? EVP_sha256() : nullptr;
  if (EVP_DigestSignInit(ctx.get(), nullptr, digest, nullptr, g_key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
    fuzz::Fail("the test key does not sign");
  std::string signature(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
    fuzz::Fail("the test key does not sign");
  signature.resize(length);
  return signature;
}

std::string PublicPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key);
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &text);
  return std::string(text, static_cast<std::size_t>(length));
}

// The publisher key of the client's settings, written when it changes.
void SetPublisherKey(const std::string& text) {
  if (text == g_keyText) return;
  const std::wstring pem = plat::Utf8ToWide(text);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS ||
      RegSetValueExW(key, firmware::kPublisherKeyValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pem.c_str()),
                     static_cast<DWORD>((pem.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    fuzz::Fail("the publisher key cannot be set");
  RegCloseKey(key);
  g_keyText = text;
}

void Transfer(const fuzz::Input& in) {
  std::vector<unsigned char> image(firmware::kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 131 + in.pick);
  g_device = BootLoader{in.bytes, in.length};
  int taken = 0, lastBlock = 0;
  firmware::TransferEvents events;
  events.blockTaken = [&](int block) {
    if (block != lastBlock + 1 && lastBlock != 0) fuzz::Fail("blocks out of order");
    if (firmware::Percent(block) < 0 || firmware::Percent(block) > 100) fuzz::Fail("a percent beyond 0 to 100");
    lastBlock = block;
  };
  events.blockDone = [&] { ++taken; };
  CSerialPortFW port;
  port.OpenPort(3);
  const int result = firmware::SendFirmwareBlocks(port, image.data(), events);
  if (result < firmware::kCheckError || result > firmware::kWritten) fuzz::Fail("a result outside the transfer's ends");
  if (result == firmware::kWritten && (taken != firmware::kBlocksSent || lastBlock != firmware::kLastBlock))
    fuzz::Fail("a transfer reported whole that was not");
  // A boot loader that answers soundly throughout, check bytes included, takes it all.
  if (in.length == 0 && result != firmware::kWritten) fuzz::Fail("a sound transfer failed");
  firmware::ResultText(result);
}

void ImageCheck(const fuzz::Input& in) {
  if (in.length < 2) return;
  const std::size_t signatureLength = std::min<std::size_t>(in.bytes[0] | (in.bytes[1] << 8), in.length - 2);
  std::string material(reinterpret_cast<const char*>(in.bytes + 2 + signatureLength), in.length - 2 - signatureLength);
  // Material repeated to the image's size, or taken as it is.
  std::string image = material;
  if (in.pick & 2 && !material.empty()) {
    image.clear();
    while (image.size() < static_cast<std::size_t>(firmware::kImageBytes)) image += material;
    image.resize(firmware::kImageBytes);
  }
  std::string statement = testing_support::FirmwareStatement(kModel, kVersion, image);
  if (in.pick & 16) statement = testing_support::FirmwareStatement(kModel, "V2.0.0", image);
  if (in.pick & 32) statement = testing_support::FirmwareStatement("RX443", kVersion, image);
  if (in.pick & 64) statement = image;
  // 128 picks the RSA key; without a signature made here, 16 sets the given text as the key.
  const std::string given(reinterpret_cast<const char*>(in.bytes + 2), signatureLength);
  const bool signedHere = in.pick & 4;
  const bool keyGiven = !signedHere && in.pick & 16;
  g_key = g_keys[in.pick >> 7];
  SetPublisherKey(keyGiven ? given : PublicPem(g_key));
  g_signature = signedHere ? Sign(statement) : given;
  if (signedHere && in.pick & 8 && !g_signature.empty()) g_signature[in.pick % g_signature.size()] ^= 1;
  g_image = image;
  const bool sound = image.size() == static_cast<std::size_t>(firmware::kImageBytes) && signedHere &&
                     !(in.pick & (8 | 16 | 32 | 64));

  const fs::path folder = fuzz::ScratchRoot() / "download", path = folder / "RX442.bin";
  fs::create_directories(folder);
  const CString imagePath(plat::Utf8ToWide(path.string()).c_str());
  const firmware::CheckedImage checked = firmware::DownloadImage({kImageUrl, kModel, kVersion}, imagePath);
  const firmware::ImageBytes& accepted = checked.bytes;
  if (sound && checked.signature != g_signature) fuzz::Fail("the image passed without the signature it passed with");
  // Only an image of the right size signed by the key for this offer passes; the input
  // cannot make one.
  if (accepted.empty() == sound)
    fuzz::Fail(sound ? "a sound image was refused" : "an image without a sound signature for the offer was accepted");
  if (sound && std::string(accepted.begin(), accepted.end()) != image) fuzz::Fail("the bytes passed are not the image");
  if (sound != fs::exists(path)) fuzz::Fail("a refused image was left behind, or an accepted one not kept");
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path() != path) fuzz::Fail("the download or its signature was left behind");
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

// The port of the boot loader.
CSerialPortFW::~CSerialPortFW() { ClosePort(); }
int CSerialPortFW::OpenPort(int number) {
  m_nPort = number;
  return 0;
}
void CSerialPortFW::ClosePort() { m_nPort = 0; }
int CSerialPortFW::Write(const void* bytes, int count) {
  if (count <= 0) return count;
  g_device.lastWritten = static_cast<const unsigned char*>(bytes)[count - 1];
  g_device.checkByteWritten = count == 1;
  return count;
}
int CSerialPortFW::Read(void* buffer, int count) {
  auto* out = static_cast<unsigned char*>(buffer);
  if (g_device.left == 0) {
    // A sound boot loader: a block is taken, a check byte echoed.
    const unsigned char status = g_device.checkByteWritten ? g_device.lastWritten : 0;
    const unsigned char answer[3] = {0xAA, 0x55, status};
    const int n = std::min(count, 3);
    std::memcpy(out, answer, static_cast<std::size_t>(n));
    return n;
  }
  // 0xEE stands for a read that fails; otherwise the bytes that arrive, at most three.
  if (*g_device.replies == 0xEE) {
    ++g_device.replies;
    --g_device.left;
    return -1;
  }
  const int n = static_cast<int>(std::min<std::size_t>({static_cast<std::size_t>(count), g_device.left, 3}));
  std::memcpy(out, g_device.replies, static_cast<std::size_t>(n));
  g_device.replies += n;
  g_device.left -= static_cast<std::size_t>(n);
  return n;
}

// Downloads: the image and the signature beside it.
BOOL CClientUtil::DownloadToFile(const wchar_t* url, const wchar_t* path) {
  const std::string address = url ? plat::WideToUtf8(url) : std::string();
  const std::string* body = address == kImageUrl                         ? &g_image
                            : address == std::string(kImageUrl) + ".sig" ? &g_signature
                                                                           : nullptr;
  if (!body) return FALSE;
  std::ofstream(plat::NativePath(path), std::ios::binary) << *body;
  return TRUE;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  ConfigureClientLog();
  g_keys[0] = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  g_keys[1] = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048));
  if (!g_keys[0] || !g_keys[1]) fuzz::Fail("no test key");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  if (in.pick & 1)
    ImageCheck(in);
  else
    Transfer(in);
  return 0;
}
