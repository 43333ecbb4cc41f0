#include "platform/gdi/LargeSurface.h"

#include <sys/mman.h>

#include <cstdint>

namespace plat::gdi {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Whole huge pages for `size` bytes, on a huge page's bound (the kernel backs only aligned
// huge pages), cleared as fresh anonymous memory is; null when not to be had.
void* MapHugePages(std::size_t size, std::size_t& mapped) {
  mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* raw = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  // The slack before and after the aligned part goes back at once.
  if (aligned > start) ::munmap(raw, aligned - start);
  if (const std::uintptr_t end = start + mapped + kHugePage; end > aligned + mapped)
    ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  void* base = reinterpret_cast<void*>(aligned);
  if (::madvise(base, mapped, MADV_HUGEPAGE) != 0) {
    ::munmap(base, mapped);
    return nullptr;
  }
  return base;
}

}  // namespace

cairo_surface_t* NewImageSurface(cairo_format_t format, int width, int height) {
  const int stride = cairo_format_stride_for_width(format, width);
  // Beyond cairo's bounds (32767 each way) cairo's own call makes the error surface.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || stride <= 0 ||
      static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) < kLargeSurfaceBytes)
    return cairo_image_surface_create(format, width, height);
  std::size_t mapped = 0;
  void* base = MapHugePages(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), mapped);
  if (!base) return cairo_image_surface_create(format, width, height);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(base), format, width, height, stride);
  if (!UnmapWithSurface(surface, base, mapped)) {
    cairo_surface_destroy(surface);
    ::munmap(base, mapped);
    return cairo_image_surface_create(format, width, height);
  }
  return surface;
}

namespace {

struct Mapping {
  void* base;
  std::size_t size;
};
const cairo_user_data_key_t kMappingKey{};

void Unmap(void* data) {
  auto* mapping = static_cast<Mapping*>(data);
  ::munmap(mapping->base, mapping->size);
  delete mapping;
}

}  // namespace

bool UnmapWithSurface(cairo_surface_t* surface, void* base, std::size_t size) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  auto* mapping = new Mapping{base, size};
  if (cairo_surface_set_user_data(surface, &kMappingKey, mapping, Unmap) == CAIRO_STATUS_SUCCESS) return true;
  delete mapping;
  return false;
}

}  // namespace plat::gdi
