#pragma once
// Where fonts come from: our fontconfig alias file maps the Windows face names the
// system asks for to the CJK fonts that scripts/setup installs.
#include <string>

namespace plat::gdi {

// Path of resources/fonts/fonts.conf (empty when the resource folder is not found).
std::string FontAliasFile();

// The family fontconfig picks for a face name, e.g. L"宋体" -> "AR PL UMing CN".
std::string ResolvedFamily(const wchar_t* face);

}  // namespace plat::gdi
