#pragma once
// The download program's signature: a detached signature file beside it in the package
// ("trelmUpdateDownload.exe.sig", raw signature bytes) over the program's bytes, checked
// against the publisher key of the settings (Ed25519, or RSA with SHA-256).
#include <cstddef>
#include <string>

constexpr const wchar_t* kSignatureSuffix = L".sig";

// True only when the key parses and the signature over the whole file holds.
bool VerifyProgramSignature(const std::string& nativeProgram, const std::string& nativeSignature,
                            const std::string& publicKeyPem);

// The same check over bytes in memory: the signature over `data` holds for the key.
bool VerifySignature(const unsigned char* data, std::size_t size, const std::string& signature,
                     const std::string& publicKeyPem);
