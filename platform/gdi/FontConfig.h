#pragma once
// Where fonts come from: our fontconfig alias file maps the Windows face names the
// system asks for to the CJK fonts that scripts/setup installs.
#include <string>

namespace plat::gdi {

// Path of resources/fonts/fonts.conf (empty when the resource folder is not found).
std::string FontAliasFile();

// Loads the font system (fontconfig's configuration and font caches, the font map over
// them) on a thread of its own, so that the program's windows are made meanwhile; a text
// drawn or measured before it is done waits for it. The thread is joined at exit. Once
// per process; the first text loads it itself when this was never called.
void StartFontLoad();

// The family fontconfig picks for a face name, e.g. L"宋体" -> "AR PL UMing CN".
std::string ResolvedFamily(const wchar_t* face);

}  // namespace plat::gdi
