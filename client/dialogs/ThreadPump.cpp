/*
 * Empties the calling thread's message queue, then checks the worker, and repeats until the worker
 * ends.
 */
#include "ThreadPump.h"

#include "platform/win/Windows.h"

void PumpUntilThreadEnds(HANDLE thread) {
  if (!thread) return;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit belongs to the loop below this one.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // The worker may still be running at this return.
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // A failed wait leaves as well, so a bad handle cannot loop forever.
    if (WaitForSingleObject(thread, 0) != WAIT_TIMEOUT) return;
    MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT);
  }
}
