/*
 * Exercises threads, events, mutexes, critical sections and the wait hook through their
 * Win32-style calls. Worker threads report back by exit code or by atomic flags, and the tests
 * wait on handles or poll those flags in short program-time sleeps. Workers often use objects on
 * the test's stack, so a test waits for them to end before it closes handles or returns. The hook
 * tests set the hook on the waiting thread itself and clear it before that thread ends.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "TempHome.h"
#include "platform/win/Clock.h"
#include "platform/win/Windows.h"

namespace {

// Waits that must time out use a short program time; waits that must succeed use a
// long one, so a loaded machine never turns a pass into a failure.
constexpr DWORD kShort = 20;
constexpr DWORD kLong = 20000;

// Hands its argument back as the exit code. The cast goes through uintptr_t because a pointer
// cannot be cast straight to a narrower integer.
DWORD ReturnParameter(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)); }

// The exit code carries the outcome: 7 if the event was signalled, 8 if the wait ended otherwise.
DWORD WaitOnEvent(LPVOID event) { return WaitForSingleObject(static_cast<HANDLE>(event), kLong) == WAIT_OBJECT_0 ? 7 : 8; }

TEST(Threads, ExitCodeAndSignaledHandle) {
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(42), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  ASSERT_EQ(WaitForSingleObject(thread, kLong), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
  // The first close ended the handle's use: a second close fails, and so does a wait on it.
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
}

TEST(Threads, SuspendedThreadRunsOnResumeOrNeverWhenTerminated) {
  std::atomic<bool> ran{false};
  auto body = [](void* flag) -> unsigned {
    static_cast<std::atomic<bool>*>(flag)->store(true);
    return 3;
  };
  unsigned id = 0;
  auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, &ran, CREATE_SUSPENDED, &id));
  ASSERT_NE(handle, nullptr);
  DWORD code = 0;
  // A suspended thread has not run its body, so its handle stays unsignalled and its code is
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(handle, kShort), WAIT_TIMEOUT);
  ASSERT_TRUE(GetExitCodeThread(handle, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The result is the suspend count before the call: 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(handle), 1u);
  ASSERT_EQ(WaitForSingleObject(handle, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  GetExitCodeThread(handle, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(handle);

  // Cleared so that the last check can tell whether the second thread's body ever ran.
  ran = false;
  handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, &ran, CREATE_SUSPENDED, nullptr));
  // Ending a thread that has not begun is allowed: its handle is signalled and its exit code is
  // the 9 given here.
  EXPECT_TRUE(TerminateThread(handle, 9));
  ASSERT_EQ(WaitForSingleObject(handle, kLong), WAIT_OBJECT_0);
  GetExitCodeThread(handle, &code);
  EXPECT_EQ(code, 9u);
  EXPECT_FALSE(ran);
  CloseHandle(handle);
}

struct StartedThenWait {
  std::atomic<bool> started{false};
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// Raises the flag before it waits, so the test acts on a thread that is known to be running. It
// uses the caller's state until it returns.
DWORD SignalStartThenWait(LPVOID parameter) {
  auto* state = static_cast<StartedThenWait*>(parameter);
  state->started = true;
  return WaitOnEvent(state->event);
}

TEST(Threads, RunningThreadIsNeitherSuspendedNorKilled) {
  StartedThenWait state;
  HANDLE thread = CreateThread(nullptr, 0, SignalStartThenWait, &state, 0, nullptr);
  while (!state.started) plat::SleepProgramMs(1);
  EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(TerminateThread(thread, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // The thread is still waiting on this event. Its code of 7, not the 0 passed to TerminateThread,
  // shows that the refused calls left it alone.
  SetEvent(state.event);
  ASSERT_EQ(WaitForSingleObject(thread, kLong), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 7u);  // it ran to its end
  CloseHandle(thread);
  CloseHandle(state.event);
}

// What a thread leaves for its end: a thread-local object whose destructor is held until the
// test lets it go, and a library's per-thread key with its destructor (as the crypto
// library keeps its error state).
struct Teardown {
  static inline std::atomic<bool> bodyDone{false}, release{false}, keyFreed{false};
  static inline pthread_key_t key;
  struct Held {
    // Runs after Body has returned, on the same thread, and so keeps that thread in its teardown
    // until release is set.
    ~Held() {
      while (!release) plat::SleepProgramMs(1);
    }
  };
  static DWORD Body(LPVOID) {
    // The object is built when control first reaches this declaration, and only then is its
    // destructor due at the thread's end.
    thread_local Held held;
    (void)held;
    // A key's destructor runs only for a value that is not null. The value is the flag that the
    // destructor sets.
    pthread_setspecific(key, &keyFreed);
    bodyDone = true;
    return 5;
  }
};

// A waiter may end the process or free what the thread's teardown uses once the handle is
// signalled: it is, only once the thread has ended, its teardown included.
TEST(Threads, HandleIsSignalledOnceTheThreadsTeardownIsDone) {
  ASSERT_EQ(pthread_key_create(&Teardown::key, [](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }),
            0);
  HANDLE thread = CreateThread(nullptr, 0, Teardown::Body, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (!Teardown::bodyDone) plat::SleepProgramMs(1);
  // The body is done but Held's destructor still spins, so neither the handle nor the exit code
  // may show an end yet.
  EXPECT_EQ(WaitForSingleObject(thread, kShort), WAIT_TIMEOUT);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  Teardown::release = true;
  ASSERT_EQ(WaitForSingleObject(thread, kLong), WAIT_OBJECT_0);
  // Checked without polling: the wait's return must already mean that the key's destructor has
  // run.
  EXPECT_TRUE(Teardown::keyFreed);
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(thread);
  pthread_key_delete(Teardown::key);
}

TEST(Events, AutoResetWakesOneManualResetWakesAll) {
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, kShort), WAIT_TIMEOUT);  // consumed

  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE threads[3];
  // A thread may begin its wait before or after SetEvent. Either way it gets through, as a
  // manual-reset event stays set.
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, WaitOnEvent, manual, 0, nullptr);
  SetEvent(manual);
  ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, kLong), WAIT_OBJECT_0);
  for (HANDLE t : threads) {
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
  }
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // still set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  CloseHandle(autoEvent);
  CloseHandle(manual);
}

TEST(Events, WaitAnyReportsTheFirstSignaledIndex) {
  HANDLE events[3] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr),
                      CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::thread setter([&] {
    plat::SleepProgramMs(5);
    SetEvent(events[2]);
  });
  // The result is WAIT_OBJECT_0 plus the index of the signalled event, here 2. The wait also
  // resets that event, so the next wait finds none set.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, kLong), WAIT_OBJECT_0 + 2);
  setter.join();
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  // One invalid handle fails the whole wait, although the other is good.
  HANDLE bad[2] = {events[0], reinterpret_cast<HANDLE>(0x7)};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  for (HANDLE e : events) CloseHandle(e);
}

TEST(Events, NamedEventIsSharedWithinTheProcess) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, L"trelm-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The narrow name finds the event made under the wide one. The handles differ but stand for one
  // object, so setting it through a satisfies a wait on b.
  HANDLE b = CreateEventA(nullptr, TRUE, FALSE, "trelm-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Mutexes, OwnershipRecursionAndAbandonment) {
  // Created owned, which counts once; the wait below counts again. Two releases therefore succeed
  // and the third fails.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive for the owner
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, kShort), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));

  std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  owner.join();  // ends while owning it
  // WAIT_ABANDONED still hands over ownership, which is why the release after it succeeds.
  EXPECT_EQ(WaitForSingleObject(mutex, kLong), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

class NamedMutex : public TempHomeTest {};

TEST_F(NamedMutex, IsSeenByAnotherProcessOfTheSession) {
  const wchar_t* name = L"trelm-test-single-instance";
  HANDLE mine = CreateMutexW(nullptr, TRUE, name);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Opened again by name in this process: the same mutex, no new ownership.
  std::thread([&] {
    // Runs on another thread because a wait by the owner would succeed by recursion. Asking for
    // ownership gives none when the mutex already exists.
    HANDLE again = CreateMutexA(nullptr, TRUE, "trelm-test-single-instance");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    CloseHandle(again);
  }).join();
  // The child answers by its exit status, 1 if the name already existed, as a failed expectation
  // there would not reach the parent. _exit keeps it from running the parent's exit handlers.
  auto childSees = [&] {
    pid_t child = fork();
    if (child == 0) {
      HANDLE theirs = CreateMutexW(nullptr, TRUE, name);
      _exit(theirs && GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WEXITSTATUS(status) == 1;
  };
  EXPECT_TRUE(childSees());
  ReleaseMutex(mine);
  CloseHandle(mine);
  // Closing the last handle frees the name, so the child now creates a new mutex.
  EXPECT_FALSE(childSees());
}

TEST(WaitHook, WakeRunsTheHookOnTheWaitingThread) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> waiterId{0};
  std::atomic<int> served{0};
  std::atomic<DWORD> servedOn{0};
  std::thread waiter([&] {
    plat::SetWaitHook([&] {
      // Stored before served is raised, so a test that sees served change also reads the right
      // thread id.
      servedOn = GetCurrentThreadId();
      ++served;
    });
    // Published only after the hook is set, so no wake can come before there is a hook to run.
    waiterId = GetCurrentThreadId();
    EXPECT_EQ(WaitForSingleObject(done, kLong), WAIT_OBJECT_0);
    plat::SetWaitHook(nullptr);
  });
  while (waiterId == 0) plat::SleepProgramMs(1);
  plat::WakeWaitingThread(waiterId);
  while (served == 0) plat::SleepProgramMs(1);
  EXPECT_EQ(servedOn, waiterId.load());
  SetEvent(done);
  waiter.join();
  CloseHandle(done);
}

// The hook serves a "sent message" that itself waits for another thread, as a window
// procedure may; the outer wait then still ends on its own object.
TEST(WaitHook, HookMayWaitAndTheOuterWaitGoesOn) {
  HANDLE outer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE inner = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<DWORD> waiterId{0};
  std::atomic<int> served{0};
  std::thread waiter([&] {
    plat::SetWaitHook([&] {
      // The inner event resets itself, so each round's SetEvent lets exactly one run of the hook
      // through.
      EXPECT_EQ(WaitForSingleObject(inner, kLong), WAIT_OBJECT_0);
      ++served;
    });
    waiterId = GetCurrentThreadId();
    EXPECT_EQ(WaitForSingleObject(outer, kLong), WAIT_OBJECT_0);
    plat::SetWaitHook(nullptr);
  });
  while (waiterId == 0) plat::SleepProgramMs(1);
  // Each round waits until its hook run is counted. An auto-reset event holds only one signal, so
  // sets made ahead of the waits could merge.
  for (int round = 1; round <= 3; ++round) {
    plat::WakeWaitingThread(waiterId);
    SetEvent(inner);
    while (served < round) plat::SleepProgramMs(1);
  }
  SetEvent(outer);
  waiter.join();
  EXPECT_EQ(served, 3);
  CloseHandle(inner);
  CloseHandle(outer);
}

TEST(WaitHook, TimeOutsRunOnTheScaledClock) {
  // The scale outlasts the test unless it is put back, and it would then change the timeouts of
  // later tests.
  double old = plat::TimeScale();
  plat::SetTimeScale(0.001);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(never, 5000), WAIT_TIMEOUT);  // 5 ms of real time
  // Unsigned subtraction gives the right span even if the tick count wraps between the two
  // readings.
  EXPECT_GE(GetTickCount() - before, 5000u);
  plat::SetTimeScale(old);
  CloseHandle(never);
}

TEST(WaitHook, WakeCanEndAMessageWait) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD self = GetCurrentThreadId();
  std::thread waker([&] { plat::WakeWaitingThread(self); });
  waker.join();  // a wake that comes before the wait is kept
  // With the last argument true, a wake ends the wait with the index just past the objects: one
  // object, so WAIT_OBJECT_0 + 1. The wake is used up, and the next wait times out.
  EXPECT_EQ(plat::WaitForObjects(1, &never, false, kLong, true), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(plat::WaitForObjects(1, &never, false, 0, true), WAIT_TIMEOUT);
  CloseHandle(never);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  // Tried from another thread, as the owner's own attempt would succeed.
  std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(&section)); });
  other.join();
  // Entered twice, so it must be left twice before the threads below can get in.
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  // Deliberately not atomic: only the section keeps increments from being lost, and 4 threads of
  // 10000 each must give 40000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section);
        ++counter;
        LeaveCriticalSection(&section);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&section);
}

}  // namespace
