/*
 * Keeps lists of equally sized ARGB images in one table shared by all threads and looked up by
 * handle. Bitmaps are cut into image-wide slices with transparency worked out per pixel, and the
 * slices are appended to the list; icons are scaled to its size instead. The functions that touch
 * a list hold the one lock while they do, and drawing releases it before it blends. CImageList
 * wraps a single handle and destroys the list with it.
 */
#include "platform/ui/ImageList.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Lock.h"

namespace {

struct List {
  int cx = 16;
  int cy = 16;
  bool masked = false;
  std::vector<cairo_surface_t*> images;  // premultiplied ARGB, cx x cy
  // The list holds one reference to each surface, so whoever takes an entry out of images must
  // destroy it.
  ~List() {
    for (auto* s : images) cairo_surface_destroy(s);
  }
};

plat::Lock& lock() {
  static plat::Lock m;
  return m;
}
std::unordered_map<HIMAGELIST, std::unique_ptr<List>>& lists() {
  // Allocated once and never freed, so static destructors at exit do not tear the table down under
  // late callers.
  static auto* m = new std::unordered_map<HIMAGELIST, std::unique_ptr<List>>;
  return *m;
}

// Call with the lock held, and use the pointer only while holding it: ImageList_Destroy frees the
// List. An unknown handle gives null.
List* Of(HIMAGELIST h) {
  auto it = lists().find(h);
  return it == lists().end() ? nullptr : it->second.get();
}

std::uint32_t* Row(cairo_surface_t* s, int y) {
  // The stride counts bytes and may be more than four times the width, so the offset is added
  // before the cast to pixels.
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

// Cuts a bitmap into image-wide slices; `transparent` says which source pixels vanish.
template <class F>
std::vector<cairo_surface_t*> Slice(const List& l, HBITMAP image, F transparent) {
  std::vector<cairo_surface_t*> out;
  auto bmp = plat::gdi::BitmapOf(image);
  if (!bmp || l.cx <= 0) return out;
  bmp->SyncFromDib();
  cairo_surface_flush(bmp->surface);
  // A remainder narrower than an image is dropped: a bitmap 50 wide cut at 16 gives slices at 0,
  // 16 and 32.
  for (int x0 = 0; x0 + l.cx <= bmp->width; x0 += l.cx) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, l.cx, l.cy);
    cairo_surface_flush(s);
    // Where the bitmap is shorter than the list's images, the rows below it stay transparent, as a
    // new surface starts cleared.
    for (int y = 0; y < l.cy && y < bmp->height; ++y)
      for (int x = 0; x < l.cx; ++x) {
        std::uint32_t p = Row(bmp->surface, y)[x0 + x];
        // Only a 32-bit DIB keeps its own alpha. Other pixels are made opaque, so 0x00123456
        // becomes 0xFF123456 and does not vanish.
        bool hasAlpha = bmp->bitsPerPixel == 32 && (p >> 24) != 0xFF && bmp->isDib;
        Row(s, y)[x] = transparent(x0 + x, y, p) ? 0 : (hasAlpha ? p : (p | 0xFF000000u));
      }
    // Cairo must be told that the pixels were written directly, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(s);
    out.push_back(s);
  }
  return out;
}

// Takes over the surfaces, and destroys them when the list is unknown. Returns the index of the
// first one added: three slices on a list of four return 4.
int Append(HIMAGELIST h, std::vector<cairo_surface_t*> images) {
  List* l = Of(h);
  if (!l || images.empty()) {
    for (auto* s : images) cairo_surface_destroy(s);
    return -1;
  }
  int first = static_cast<int>(l->images.size());
  l->images.insert(l->images.end(), images.begin(), images.end());
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  std::lock_guard g(lock());
  auto l = std::make_unique<List>();
  l->cx = cx;
  l->cy = cy;
  l->masked = flags & ILC_MASK;
  // The handle is the List's own address, so it has to be read before the pointer moves into the
  // table.
  auto h = reinterpret_cast<HIMAGELIST>(l.get());
  lists()[h] = std::move(l);
  return h;
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  std::lock_guard g(lock());
  return lists().erase(h) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  std::lock_guard g(lock());
  List* l = Of(h);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l) return -1;
  auto m = mask ? plat::gdi::BitmapOf(mask) : nullptr;
  if (m) cairo_surface_flush(m->surface);
  return Append(h, Slice(*l, image, [&](int x, int y, std::uint32_t) {
    // x and y are places in the whole source bitmap, not in the slice. Any mask colour but black
    // hides the pixel; a pixel beyond the mask's edge stays visible.
    return m && x < m->width && y < m->height && (Row(m->surface, y)[x] & 0x00FFFFFF) != 0;
  }));
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF mask) {
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l) return -1;
  return Append(h, Slice(*l, image, [&](int, int, std::uint32_t p) {
    return (plat::gdi::ColourOfPixel(p | 0xFF000000u) & 0xFFFFFF) == (mask & 0xFFFFFF);
  }));
}

int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
  cairo_surface_t* src = plat::gdi::SurfaceOfIcon(icon);
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l || !src) return -1;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, l->cx, l->cy);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, static_cast<double>(l->cx) / cairo_image_surface_get_width(src),
              static_cast<double>(l->cy) / cairo_image_surface_get_height(src));
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // An index outside the list appends, which is how ImageList_AddIcon works with -1.
  if (index < 0 || index >= static_cast<int>(l->images.size())) {
    l->images.push_back(s);
    return static_cast<int>(l->images.size()) - 1;
  }
  cairo_surface_destroy(l->images[static_cast<size_t>(index)]);
  l->images[static_cast<size_t>(index)] = s;
  return index;
}

// Appends the new image, swaps it into place and cuts off the tail. With three images and index 1
// the new one lands at 3, trades places with 1, and the old image is destroyed at 3, along with
// further slices of a wide bitmap.
BOOL ImageList_Replace(HIMAGELIST h, int index, HBITMAP image, HBITMAP mask) {
  int added = ImageList_Add(h, image, mask);
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l || added < 0 || index < 0 || index >= added) return FALSE;
  std::swap(l->images[static_cast<size_t>(index)], l->images[static_cast<size_t>(added)]);
  for (size_t i = static_cast<size_t>(added); i < l->images.size(); ++i) cairo_surface_destroy(l->images[i]);
  l->images.resize(static_cast<size_t>(added));
  return TRUE;
}

// A negative index empties the list. Otherwise the images after the removed one move down by one,
// so indexes held by callers shift.
BOOL ImageList_Remove(HIMAGELIST h, int index) {
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l) return FALSE;
  if (index < 0) {
    for (auto* s : l->images) cairo_surface_destroy(s);
    l->images.clear();
    return TRUE;
  }
  if (index >= static_cast<int>(l->images.size())) return FALSE;
  cairo_surface_destroy(l->images[static_cast<size_t>(index)]);
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST h, int index, HDC dc, int x, int y, int dx, int dy, COLORREF, COLORREF, UINT style) {
  cairo_surface_t* image = nullptr;
  int cx, cy;
  {
    std::lock_guard g(lock());
    List* l = Of(h);
    if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
    // A reference of its own keeps the image alive after the lock is released, even if another
    // thread removes it from the list before the bitmap is made.
    image = cairo_surface_reference(l->images[static_cast<size_t>(index)]);
    cx = l->cx;
    cy = l->cy;
  }
  HBITMAP bmp = plat::gdi::BitmapFromSurface(image);
  cairo_surface_destroy(image);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  int w = dx > 0 ? dx : cx, hh = dy > 0 ? dy : cy;
  // 128 of 255 is about half and 191 about three quarters; ILD_BLEND50 wins when both flags are
  // set. This multiplies with each pixel's own alpha.
  BYTE alpha = (style & ILD_BLEND50) ? 128 : (style & ILD_BLEND25) ? 191 : 255;
  BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  BOOL ok = AlphaBlend(dc, x, y, w, hh, mem, 0, 0, w, hh, blend);
  // The bitmap has to be selected out of the memory context before it can be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  return ok;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(h, index, dc, x, y, 0, 0, CLR_NONE, CLR_NONE, style);
}

HICON ImageList_GetIcon(HIMAGELIST h, int index, UINT) {
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return nullptr;
  return plat::gdi::IconFromSurface(l->images[static_cast<size_t>(index)]);
}

// The rectangle is the same for every valid index, since each image is a surface of its own and
// not a place in a strip; both bitmap handles come back null.
BOOL ImageList_GetImageInfo(HIMAGELIST h, int index, IMAGEINFO* info) {
  std::lock_guard g(lock());
  List* l = Of(h);
  if (!l || !info || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  *info = {};
  info->rcImage = {0, 0, l->cx, l->cy};
  return TRUE;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

// A null list is refused and the present one kept, so a failed Create loses nothing. Otherwise the
// list held before is destroyed.
BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list) return FALSE;
  DeleteImageList();
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() { return std::exchange(m_hImageList, nullptr); }

// Detach clears the member first, so a second call, or the destructor after this one, finds
// nothing to destroy.
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ImageList_Destroy(Detach());
}

// Gives one lasting wrapper per handle, owned by the table, so callers must not delete it. The
// table is never freed, so these wrappers' destructors do not run and destroy lists that belong to
// others.
CImageList* CImageList::FromHandle(HIMAGELIST list) {
  static plat::Lock m;
  static auto* temps = new std::unordered_map<HIMAGELIST, std::unique_ptr<CImageList>>;
  std::lock_guard g(m);
  auto& slot = (*temps)[list];
  if (!slot) {
    slot = std::make_unique<CImageList>();
  }
  slot->m_hImageList = list;
  return slot.get();
}
