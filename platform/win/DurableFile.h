#pragma once
// Writing a file that must survive a crash or a power cut before anything refers to it.
#include <string>
#include <string_view>

namespace plat {
// Creates (or truncates) `path` with owner-only access, writes all of `bytes` and syncs
// them to the disk. False when any step failed; the caller renames the file into place.
bool WriteDurably(const std::string& path, std::string_view bytes);
}  // namespace plat
