// The masking of the merged log before it leaves the PC, as properties: no known secret
// survives it, masking twice changes nothing, and a password written after a key is
// masked wherever it stands: at the end of the log after any text, or inside the text,
// where its key may end inside the value of a key before it. The input is the log text,
// then (after zero bytes) up to three known secrets; a byte 1 in the log text marks where
// the password's line goes (the end when there is none).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "LogMasking.h"

namespace {

constexpr std::size_t kShortestKnownSecret = 4;  // shorter known values are too common to mask

// Keys with their separators that a password follows, and how they read masked at the
// end of the log. Those without a line break of their own continue the text before them,
// and may stand inside another key's value ("token=abc.pwd = x"); the '.' keeps a GBK lead
// byte before them from taking the key's first letter as its trail byte.
struct Planted {
  const char* line;
  const char* masked;
};
constexpr Planted kPlanted[] = {
    {"\n pwd = ", "\n pwd = ***"},
    {"\nlogin ok</token> pwd = ", "\nlogin ok</token> pwd = ***"},
    {"\npwd: password = ", "\npwd: password = ***"},
    {"\n<accessToken>", "\n<accessToken>***"},
    {".pwd = ", ".pwd = ***"},
    {".\"password\":\"", ".\"password\":\"***"},
    {".accessToken>", ".accessToken>***"},
    {".token=[", ".token=[***"},
};
constexpr char kPlace = '\x01';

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

  // A password after a key is masked, wherever its line stands. Its digits come from the
  // first secret; the word before them keeps it from spelling a key word.
  std::string password = "hunter";
  for (char c : secrets[0])
    if (std::isdigit(static_cast<unsigned char>(c))) password += c;
  if (password.size() == 6) password += "22";
  const Planted& planted = kPlanted[in.pick % std::size(kPlanted)];
  const std::size_t place = parts[0].find(kPlace);
  if (parts[0].find(password) != std::string::npos) return 0;  // the text holds it unkeyed
  if (place == std::string::npos) {
    // At the end of the log: a line of its own stays as it was, but for the mask.
    std::string log = parts[0] + planted.line + password;
    MaskSecrets(log, {});
    if (!EndsWith(log, "***")) fuzz::Fail("a password after its key stayed in clear", log);
    if (planted.line[0] == '\n' && !EndsWith(log, planted.masked))
      fuzz::Fail("the line of a masked password changed", log);
    return 0;
  }
  // Inside the text: whatever stands before and after, the password does not survive.
  std::string log = parts[0].substr(0, place) + planted.line + password + parts[0].substr(place + 1);
  MaskSecrets(log, {});
  if (log.find(password) != std::string::npos) fuzz::Fail("a password inside the log stayed in clear", log);
  return 0;
}
