#pragma once
// A publisher's signing key of a test's or the demo's own (Ed25519, or RSA with SHA-256):
// its public key as PEM for the settings, and detached signatures over whole files, as
// the download hosts serve them beside what they sign; and what a firmware publisher signs.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace testing_support {

class SigningKey {
 public:
  explicit SigningKey(const char* type = "ED25519") {
    key_ = std::strcmp(type, "RSA") == 0 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})
                                         : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    if (!key_) throw std::runtime_error("keygen");
  }
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  std::string PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
  }

  std::string Sign(const std::string& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md = EVP_PKEY_is_a(key_, "ED25519") ? nullptr : EVP_sha256();
    size_t n = 0;
    std::string sig;
    if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, key_) == 1 &&
        EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
      sig.resize(n);
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size());
      sig.resize(n);
    }
    EVP_MD_CTX_free(ctx);
    return sig;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

// What a firmware publisher signs for an image of one device model and one offered
// version: "trelm-firmware", the model and the version (UTF-8, as the offer names it), each
// followed by a NUL byte, then the image's bytes.
inline std::string FirmwareStatement(const std::string& model, const std::string& version, const std::string& image) {
  std::string statement = "trelm-firmware";
  statement += '\0';
  statement += model;
  statement += '\0';
  statement += version;
  statement += '\0';
  return statement + image;
}

}  // namespace testing_support
