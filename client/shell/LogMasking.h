#pragma once
// The merged log leaves the PC: passwords and access tokens in it are masked first.
#include <string>
#include <vector>

// Replaces, in a GBK text, the value after every password or token key ("accessToken=x",
// "\"password\":\"x\"", "<accessToken>x</accessToken>", "token = [x]") and every
// occurrence of the known secret values with "***". Everything else stays as it was.
void MaskSecrets(std::string& text, const std::vector<std::string>& knownSecrets);
