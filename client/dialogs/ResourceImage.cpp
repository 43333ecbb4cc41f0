#include "ResourceImage.h"

bool LoadResourceImage(CImage& image, UINT id, LPCWSTR type) {
  // The program's own pictures come through the user's cache of decoded pictures.
  if (SUCCEEDED(image.LoadPicture(plat::ui::ResourcePicture(type ? type : L"", id))) && !image.IsNull()) return true;
  image.Destroy();
  return false;
}
