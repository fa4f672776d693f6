#include "driver/interrupt_cleanup.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "driver/windows_path.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace tessmend {
namespace {

// A signal handler can reach nothing but what lives at namespace scope, and may only use
// async-signal-safe calls: the name of the temporary file is kept in a fixed buffer, and only
// enter() and leave() change it, with the handlers held off.
#ifdef _WIN32
// Wide, as DeleteFileW takes it; long enough for the longest path Windows accepts.
wchar_t pendingPath[32768];
#else
char pendingPath[4096 + 1];
#endif
volatile int pendingSet = 0;

#ifdef _WIN32

CRITICAL_SECTION pendingLock;

// Runs on a thread of its own. The temporary file was opened with FILE_SHARE_DELETE, so it can
// be deleted while the main thread still writes to it; it goes when the process ends.
BOOL WINAPI onControlEvent(DWORD) {
  EnterCriticalSection(&pendingLock);
  if (pendingSet != 0) DeleteFileW(pendingPath);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

#else

// The asked-for interruptions, and the other signals whose default is to end the process: a
// closed pipe on standard output (`tessmend batch | head -1`), a file-size or CPU limit, a quit,
// an alarm. Each ends the process as before, without the temporary file.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ};
struct sigaction earlier[sizeof kSignals / sizeof kSignals[0]];

void onSignal(int signal) {
  if (pendingSet != 0) unlink(pendingPath);
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  // Delivered, with its default action, once this handler returns and unblocks it.
  raise(signal);
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

#endif

}  // namespace

#ifdef _WIN32

InterruptCleanup::InterruptCleanup() {
  InitializeCriticalSection(&pendingLock);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

InterruptCleanup::~InterruptCleanup() {
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  DeleteCriticalSection(&pendingLock);
}

void InterruptCleanup::enter() {
  EnterCriticalSection(&pendingLock);
}

void InterruptCleanup::leave(const char* temporary) {
  pendingSet = 0;
  if (temporary != nullptr) {
    // The name in the form the file was created with.
    const std::wstring path = systemPath(temporary);
    if (!path.empty() && path.size() < sizeof pendingPath / sizeof(wchar_t)) {
      pendingPath[path.copy(pendingPath, path.size())] = L'\0';
      pendingSet = 1;
    }
  }
  LeaveCriticalSection(&pendingLock);
}

#else

InterruptCleanup::InterruptCleanup() {
  struct sigaction handler;
  std::memset(&handler, 0, sizeof handler);
  handler.sa_handler = onSignal;
  handler.sa_mask = handledSignals();
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], nullptr, &earlier[i]);
    // nohup and the like ignore SIGHUP on purpose; so does a shell for a background job's
    // SIGINT.
    if (earlier[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &handler, nullptr);
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &earlier[i], nullptr);
  }
}

void InterruptCleanup::enter() {
  const sigset_t set = handledSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void InterruptCleanup::leave(const char* temporary) {
  pendingSet = 0;
  // A path too long for the buffer could not have been created: the system's limit is shorter.
  if (temporary != nullptr && std::strlen(temporary) < sizeof pendingPath) {
    std::strcpy(pendingPath, temporary);
    pendingSet = 1;
  }
  const sigset_t set = handledSignals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

#endif

}  // namespace tessmend
