#include "ResourceImage.h"

#include <cstring>

bool LoadResourceImage(CImage& image, UINT id, LPCWSTR type) {
  image.Destroy();
  HMODULE module = AfxGetResourceHandle();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return false;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return false;
  // The picture reader wants a stream over a movable block of its own.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return false;
  bool loadedImage = false;
  if (void* copy = GlobalLock(block)) {
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (SUCCEEDED(CreateStreamOnHGlobal(block, FALSE, &stream)) && stream) {
      loadedImage = SUCCEEDED(image.Load(stream)) && !image.IsNull();
      stream->Release();
    }
  }
  GlobalFree(block);
  if (!loadedImage) image.Destroy();
  return loadedImage;
}
