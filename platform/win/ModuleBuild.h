#pragma once
// Which build of a loaded program or library is running: what a cache of its results is
// keyed by, so that another build never reads what this one wrote.
#include <string>

namespace plat {

// The build of the loaded object (the program or a shared library) that holds `address`:
// its GNU build id in hex, or for an object linked without one its path, size and
// modification time; "" when no loaded object holds the address.
std::string ModuleBuild(const void* address);

}  // namespace plat
