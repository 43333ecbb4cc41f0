/*
 * Checks a detached signature against a PEM public key with OpenSSL. The file version loads
 * program and signature whole into memory and hands the bytes to the in-memory version, which
 * parses the key, picks the digest by key type and verifies in one call. A file that cannot be
 * opened or an unusable key gives the same false as a wrong signature.
 */
#include "SignatureCheck.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

std::optional<std::vector<unsigned char>> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

bool VerifyProgramSignature(const std::string& program, const std::string& signature, const std::string& keyPem) {
  if (keyPem.empty()) return false;
  auto data = ReadWhole(program);
  auto sig = ReadWhole(signature);
  if (!data || !sig) return false;
  return VerifySignature(data->data(), data->size(), std::string(sig->begin(), sig->end()), keyPem);
}

bool VerifySignature(const unsigned char* data, std::size_t size, const std::string& signature,
                     const std::string& keyPem) {
  if (keyPem.empty() || signature.empty()) return false;
  // The BIO reads keyPem's own bytes without copying them, so the string must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())),
                                               BIO_free);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  if (!key) return false;
  // Ed25519 signs the message itself; RSA a SHA-256 digest of it.
  const EVP_MD* digest = nullptr;
  if (EVP_PKEY_is_a(key.get(), "ED25519")) {
    digest = nullptr;
  } else if (EVP_PKEY_is_a(key.get(), "RSA")) {
    digest = EVP_sha256();
  } else {
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, digest, nullptr, key.get()) != 1) return false;
  // Ed25519 needs this one-shot call, as it has no streaming update. Only 1 means a match: 0 is a
  // mismatch and a negative value an error, which a plain non-zero test would accept.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(), data,
                          size) == 1;
}
