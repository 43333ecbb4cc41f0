/*
 * Keeps global memory blocks as heap objects in one map keyed by handle, and puts a seekable
 * stream over them. A handle is the block's own address, yet it is looked up in the map before
 * use, so an unknown one gives an error result instead of being dereferenced. One lock guards the
 * map, the bytes and the stream positions. A stream stores only the handle, so its calls fail once
 * the block has been freed elsewhere.
 */
#include "platform/gdi/Stream.h"
#include "platform/win/Lock.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
  std::vector<std::uint8_t> bytes;
  int locks = 0;
};

plat::Lock& lock() {
  static plat::Lock m;
  return m;
}
std::unordered_map<HGLOBAL, Block*>& blocks() {
  // Never deleted, so the map stays usable while static objects are destroyed at exit.
  static auto* m = new std::unordered_map<HGLOBAL, Block*>;
  return *m;
}
// The caller must hold lock(), and keep it for as long as it uses the result.
Block* FindBlock(HGLOBAL h) {
  auto it = blocks().find(h);
  return it == blocks().end() ? nullptr : it->second;
}

class GlobalStream : public IStream {
 public:
  GlobalStream(HGLOBAL block, bool owns) : block_(block), owns_(owns) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      // GlobalFree takes lock() itself, so it is called here without holding it.
      if (owns_) GlobalFree(block_);
      delete this;
    }
    return left;
  }
  HRESULT Read(void* out, ULONG bytes, ULONG* read) override {
    std::lock_guard g(lock());
    Block* b = FindBlock(block_);
    if (!b) return E_FAIL;
    // Seek may leave the position past the end, where the unsigned subtraction would wrap. With 10
    // bytes and position 8, a read of 4 copies 2 and returns S_FALSE.
    ULONGLONG avail = pos_ < b->bytes.size() ? b->bytes.size() - pos_ : 0;
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(avail, bytes));
    if (n) std::memcpy(out, b->bytes.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    return n == bytes ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* in, ULONG bytes, ULONG* written) override {
    std::lock_guard g(lock());
    Block* b = FindBlock(block_);
    if (!b) return E_FAIL;
    // Writing past the end fills the gap with zeros: 2 bytes at position 6 of a 4-byte block make
    // it 8 long. Growth can move the bytes, so pointers from an earlier GlobalLock go stale.
    if (pos_ + bytes > b->bytes.size()) b->bytes.resize(pos_ + bytes);
    std::memcpy(b->bytes.data() + pos_, in, bytes);
    pos_ += bytes;
    if (written) *written = bytes;
    return S_OK;
  }
  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) override {
    std::lock_guard g(lock());
    Block* b = FindBlock(block_);
    if (!b) return E_FAIL;
    LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(pos_) : static_cast<LONGLONG>(b->bytes.size());
    if (base + move < 0) return E_FAIL;
    pos_ = static_cast<ULONGLONG>(base + move);
    if (position) *position = pos_;
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    std::lock_guard g(lock());
    Block* b = FindBlock(block_);
    if (!b || !stat) return E_FAIL;
    stat->cbSize = b->bytes.size();
    return S_OK;
  }

 private:
  HGLOBAL block_;
  bool owns_;
  ULONG refs_ = 1;
  ULONGLONG pos_ = 0;
};

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  auto* b = new Block;
  b->bytes.assign(bytes, 0);
  HGLOBAL h = b;
  std::lock_guard g(lock());
  blocks()[h] = b;
  return h;
}

LPVOID GlobalLock(HGLOBAL h) {
  std::lock_guard g(lock());
  Block* b = FindBlock(h);
  if (!b) return nullptr;
  ++b->locks;
  // A zero-byte block still has an address.
  return b->bytes.empty() ? static_cast<void*>(b) : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL h) {
  std::lock_guard g(lock());
  Block* b = FindBlock(h);
  if (!b || b->locks == 0) return FALSE;
  // TRUE means still locked: after two locks, the first unlock gives TRUE and the second FALSE.
  return --b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL h) {
  std::lock_guard g(lock());
  Block* b = FindBlock(h);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  std::lock_guard g(lock());
  Block* b = FindBlock(h);
  if (!b) return h;
  blocks().erase(h);
  delete b;
  return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_FAIL;
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    // The caller never receives this handle, so the stream has to free it.
    deleteOnRelease = TRUE;
  }
  {
    std::lock_guard g(lock());
    if (!FindBlock(block)) return E_FAIL;
  }
  *stream = new GlobalStream(block, deleteOnRelease);
  return S_OK;
}

bool ReadWholeStream(IStream* stream, std::uint8_t** data, std::size_t* size) {
  if (!stream || !data || !size) return false;
  ULONGLONG pos = 0;
  // A zero move only reports the position; the copy runs from there to the end, so position 3 of
  // 10 yields 7 bytes.
  if (stream->Seek(0, STREAM_SEEK_CUR, &pos) != S_OK) return false;
  STATSTG st{};
  if (stream->Stat(&st, 0) != S_OK || st.cbSize < pos) return false;
  std::size_t n = static_cast<std::size_t>(st.cbSize - pos);
  // malloc(0) may return null, so an empty rest still asks for one byte. The caller releases the
  // buffer with free.
  auto* buf = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
  ULONG got = 0;
  stream->Read(buf, static_cast<ULONG>(n), &got);
  *data = buf;
  *size = got;
  return true;
}
