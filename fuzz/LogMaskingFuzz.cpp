// The masking of the merged log before it leaves the PC, as properties: no known secret
// survives it, masking twice changes nothing, and a password written after a key is
// masked whatever text stands before it. The input is the log text, then (after zero
// bytes) up to three known secrets.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "LogMasking.h"

namespace {

constexpr std::size_t kShortestKnownSecret = 4;  // shorter known values are too common to mask

// Lines that end the log with a password, and how they read masked.
struct Planted {
  const char* line;
  const char* masked;
};
constexpr Planted kPlanted[] = {
    {"\n pwd = ", "\n pwd = ***"},
    {"\nlogin ok</token> pwd = ", "\nlogin ok</token> pwd = ***"},
    {"\npwd: password = ", "\npwd: password = ***"},
    {"\n<accessToken>", "\n<accessToken>***"},
};

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const std::vector<std::string> parts = in.Fields('\0', 3);
  const std::vector<std::string> secrets(parts.begin() + 1, parts.end());

  std::string masked = parts[0];
  MaskSecrets(masked, secrets);
  for (const std::string& secret : secrets)
    if (secret.size() >= kShortestKnownSecret && masked.find(secret) != std::string::npos)
      fuzz::Fail("a known secret survived", secret);
  std::string twice = masked;
  MaskSecrets(twice, secrets);
  if (twice != masked) fuzz::Fail("masking twice changed the text", parts[0]);

  // A password of letters and digits after a key is masked, and its line stays as it
  // was, whatever text came before the line.
  std::string password;
  for (char c : secrets[0])
    if (std::isalnum(static_cast<unsigned char>(c))) password += c;
  if (password.empty()) password = "hunter22";
  const Planted& planted = kPlanted[in.pick % std::size(kPlanted)];
  std::string log = parts[0] + planted.line + password;
  MaskSecrets(log, {});
  if (!EndsWith(log, "***")) fuzz::Fail("a password after its key stayed in clear", log);
  if (!EndsWith(log, planted.masked)) fuzz::Fail("the line of a masked password changed", log);
  return 0;
}
