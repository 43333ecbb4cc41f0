#include "platform/gdi/FontConfig.h"

#include <filesystem>

#include "platform/ui/ResourceStore.h"

namespace plat::gdi {

std::string FontAliasFile() {
  std::filesystem::path p = std::filesystem::path(plat::ui::ResourceRoot()) / "fonts" / "fonts.conf";
  std::error_code ec;
  return std::filesystem::exists(p, ec) ? p.string() : std::string();
}

}  // namespace plat::gdi
