#include "platform/gdi/FontConfig.h"

#include <filesystem>

#include "platform/ui/ResourceStore.h"

namespace plat::gdi {

std::string FontAliasFile() {
  // A resource folder of its own (tests use one) may carry no fonts: the program's applies.
  for (const std::string& root : {plat::ui::ResourceRoot(), plat::ui::DefaultResourceRoot()}) {
    std::filesystem::path p = std::filesystem::path(root) / "fonts" / "fonts.conf";
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  return std::string();
}

}  // namespace plat::gdi
