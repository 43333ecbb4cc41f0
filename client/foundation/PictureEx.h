#pragma once
// A static control that shows a picture from the resources; a GIF of several frames
// plays on a low-priority thread of its own into an off-screen surface that painting
// copies from. The surfaces and frames are shared with that thread, so they live as
// long as it does, whatever happens to the control.
#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/Afx.h"

struct PictureFrame {
  cairo_surface_t* picture = nullptr;  // the frame's own pixels (width x height)
  int width = 0, height = 0, left = 0, top = 0;
  int delay = -1;  // hundredths of a second; -1 without a control extension
  int disposal = 0;
};

class CPictureEx : public CStatic {
 public:
  CPictureEx();
  ~CPictureEx() override;

  BOOL LoadResourcePicture(UINT id, LPCWSTR type);
  BOOL LoadResourcePicture(LPCWSTR name, LPCWSTR type);
  BOOL LoadPicture(const BYTE* data, DWORD size);
  BOOL ShowPicture();
  void StopAnimation();
  void UnloadPicture();

  // How long a frame stays: its delay when above 40 ms, else 100 ms.
  static DWORD FrameDisplayMs(int delay);

  SIZE GetSize() const { return m_PictureSize; }
  BOOL IsGIF() const { return m_bIsGIF; }
  BOOL IsPlaying() const;
  BOOL IsLoaded() const { return m_bIsInitialized; }
  int GetFrameCount() const;
  PictureFrame GetFrame(int index) const;  // the picture is not handed out
  int GetCurrentFrame() const;
  RECT m_PaintRect{};

 protected:
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  struct Canvas;
  // DecodeImage, or for the program's own pictures the one through the user's cache.
  using Decoder = cairo_surface_t* (*)(const std::uint8_t* data, std::size_t size);
  static DWORD WINAPI PictureThread(LPVOID param);
  static void RunAnimation(Canvas& c);
  BOOL Load(const BYTE* data, DWORD size, Decoder decode);
  BOOL LoadGif(const BYTE* data, DWORD size, Decoder decode);
  BOOL CreateOffscreen();

  std::shared_ptr<Canvas> m_canvas;
  SIZE m_PictureSize{};
  BOOL m_bIsGIF = FALSE;
  BOOL m_bIsInitialized = FALSE;
  cairo_surface_t* m_still = nullptr;  // a picture of one frame
  HANDLE m_hThread = nullptr;
};
