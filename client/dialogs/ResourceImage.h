#pragma once
// Loads a picture resource of the client (type "PNG", "JPG", ...) into an image.
#include "platform/gdi/AtlImage.h"
#include "platform/ui/ResourceStore.h"

// Empties the image first; false, the image left empty, when the resource is missing or
// is no picture.
bool LoadResourceImage(CImage& image, UINT id, LPCWSTR type);
