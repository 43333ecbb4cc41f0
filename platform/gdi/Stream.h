#pragma once
// Movable global memory blocks and a read/seek stream over one: what picture loaders
// read from ("a stream on global memory").
#include <cstddef>
#include <cstdint>

#include "platform/win/Types.h"

typedef HANDLE HGLOBAL;
inline constexpr UINT GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GHND = 0x42, GPTR = 0x40;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success

inline constexpr DWORD STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;
struct STATSTG {
  ULONGLONG cbSize;
};

// A reference-counted stream over a global block; Release frees the block too when
// it was created with deleteOnRelease.
class IStream {
 public:
  virtual ~IStream() = default;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Read(void* out, ULONG bytes, ULONG* read) = 0;
  virtual HRESULT Write(const void* in, ULONG bytes, ULONG* written) = 0;
  virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};
typedef IStream* LPSTREAM;

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream);
// The stream's whole content (the picture loaders read it at once).
bool ReadWholeStream(IStream* stream, std::uint8_t** data, std::size_t* size);
