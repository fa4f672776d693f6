#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"

namespace tessmend {
namespace {

// The one process-wide record of the program. The handler of a signal that a write raises must
// find the thread that cleans up; it reaches the record through `active`, set while an
// InterruptCleanup lives.
// Every slot is read and changed only under its own lock, which enter() takes and leave() gives
// back, so that threads making files at once do not wait for one another; the cleanup takes the
// record's lock, which guards the list of slots, then every slot's, and so never sees a file
// half made or half removed.

struct Record;

class Slot final : public InterruptionGuard {
 public:
  explicit Slot(const Record& record) : record_(record) {}
  void enter() override;
  void leave(const OpenFolder* folder, const char* name) override;
  // Takes the slot for good and removes its file.
  void removeForGood() {
    lock_.lock();
    if (folder_ >= 0) unlinkat(folder_, name_.c_str(), 0);
  }

 private:
  const Record& record_;
  std::mutex lock_;
  // The temporary file, by its folder, open until the slot is next entered, and its name there.
  int folder_ = -1;
  std::string name_;
};

// The asked-for interruptions, and the other signals whose default is to end the process: a
// quit, an alarm, a CPU limit. Each ends the process as before, without the temporary files.
constexpr int kSentSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU};
// A write raises these in the thread that wrote, where no other thread can wait for them: a
// closed pipe on standard output (`tessmend batch | head -1`) or a FIFO output, and a file-size
// limit. A handler hands them on to the cleaning thread.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
constexpr std::size_t kWriteSignalCount = sizeof kWriteSignals / sizeof kWriteSignals[0];
// What the destructor sends the cleaning thread to end its wait, told apart from any signal
// from outside by its queued value.
constexpr int kWakeValue = 0x7e55;
// The cleaning thread only waits, removes files and changes an action.
constexpr std::size_t kCleanerStack = std::size_t{256} << 10;

struct Record {
  std::mutex lock;  // of `slots`, the list
  std::vector<std::unique_ptr<Slot>> slots;
  sigset_t sent;     // blocked in every thread, taken by the cleaning thread
  sigset_t written;  // handled in the thread that raised it
  sigset_t waited;   // both: what the cleaning thread waits for
  sigset_t earlierMask;
  struct sigaction earlier[kWriteSignalCount];
  bool handled[kWriteSignalCount] = {};
  std::atomic<bool> stopping{false};
  bool cleaning = false;  // the cleaning thread runs
  pthread_t cleaner;
};

Record* active = nullptr;

bool ignoredAtStart(int signal) {
  struct sigaction now;
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void Slot::enter() {
  // A signal handled here while the lock is held would wait for the cleanup, which waits for
  // the lock.
  pthread_sigmask(SIG_BLOCK, &record_.written, nullptr);
  lock_.lock();
}

void Slot::leave(const OpenFolder* folder, const char* name) {
  folder_ = folder != nullptr && name != nullptr ? folder->descriptor() : -1;
  name_ = folder_ >= 0 ? name : "";
  lock_.unlock();
  pthread_sigmask(SIG_UNBLOCK, &record_.written, nullptr);
}

// Runs in the thread whose write raised `signal` (or in any thread, for one sent from outside):
// the cleaning thread ends the process, and this one waits for that, writing nothing more.
void onWriteSignal(int signal) {
  pthread_kill(active->cleaner, signal);
  for (;;) pause();
}

// Removes every temporary file and ends the process by `signal`, holding every lock so that no
// other file is made meanwhile.
[[noreturn]] void endBy(Record& record, int signal) {
  record.lock.lock();
  for (const std::unique_ptr<Slot>& slot : record.slots) slot->removeForGood();
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  // Delivered, with its default action, once it is unblocked in this thread.
  pthread_kill(pthread_self(), signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

void* waitForSignals(void* argument) {
  Record& record = *static_cast<Record*>(argument);
  for (;;) {
    siginfo_t info;
    const int signal = sigwaitinfo(&record.waited, &info);
    if (signal < 0) continue;
    if (record.stopping.load() && info.si_code == SI_QUEUE && info.si_pid == getpid() &&
        info.si_value.sival_int == kWakeValue) {
      return nullptr;
    }
    endBy(record, signal);
  }
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  active = new Record;
  Record& record = *active;
  record.slots.push_back(std::make_unique<Slot>(record));
  first_ = record.slots[0].get();
  sigemptyset(&record.sent);
  sigemptyset(&record.written);
  // nohup and the like ignore SIGHUP on purpose; so does a shell for a background job's SIGINT.
  // An ignored signal that is blocked would be kept pending, and waited for, on Linux.
  bool any = false;
  for (int signal : kSentSignals) {
    if (ignoredAtStart(signal)) continue;
    sigaddset(&record.sent, signal);
    any = true;
  }
  for (std::size_t i = 0; i < kWriteSignalCount; ++i) {
    record.handled[i] = !ignoredAtStart(kWriteSignals[i]);
    if (record.handled[i]) sigaddset(&record.written, kWriteSignals[i]);
    any = any || record.handled[i];
  }
  if (!any) return;
  record.waited = record.sent;
  for (int signal : kWriteSignals) {
    if (sigismember(&record.written, signal) == 1) sigaddset(&record.waited, signal);
  }
  // The cleaning thread starts with every signal it waits for blocked, as sigwaitinfo needs; the
  // threads started later keep the sent ones blocked.
  pthread_sigmask(SIG_BLOCK, &record.waited, &record.earlierMask);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kCleanerStack);
  record.cleaning = pthread_create(&record.cleaner, &attributes, waitForSignals, &record) == 0;
  pthread_attr_destroy(&attributes);
  if (!record.cleaning) {
    // Without the thread nothing could take the signals: they keep their default actions.
    pthread_sigmask(SIG_SETMASK, &record.earlierMask, nullptr);
    return;
  }

  struct sigaction handler;
  std::memset(&handler, 0, sizeof handler);
  handler.sa_handler = onWriteSignal;
  handler.sa_mask = record.waited;
  for (std::size_t i = 0; i < kWriteSignalCount; ++i) {
    if (record.handled[i]) sigaction(kWriteSignals[i], &handler, &record.earlier[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &record.written, nullptr);
}

InterruptCleanup::~InterruptCleanup() {
  Record& record = *active;
  if (record.cleaning) {
    pthread_sigmask(SIG_BLOCK, &record.written, nullptr);
    for (std::size_t i = 0; i < kWriteSignalCount; ++i) {
      if (record.handled[i]) sigaction(kWriteSignals[i], &record.earlier[i], nullptr);
    }
    record.stopping.store(true);
    int wake = 1;
    while (sigismember(&record.waited, wake) != 1) ++wake;
    sigval value;
    value.sival_int = kWakeValue;
    pthread_sigqueue(record.cleaner, wake, value);
    pthread_join(record.cleaner, nullptr);
    // A signal that came in the meantime is delivered now, with its earlier action.
    pthread_sigmask(SIG_SETMASK, &record.earlierMask, nullptr);
  }
  delete active;
  active = nullptr;
}

InterruptionGuard& InterruptCleanup::slot(std::size_t index) {
  // As in enter(): the cleanup takes this lock too.
  pthread_sigmask(SIG_BLOCK, &active->written, nullptr);
  active->lock.lock();
  while (active->slots.size() <= index) active->slots.push_back(std::make_unique<Slot>(*active));
  InterruptionGuard& guard = *active->slots[index];
  active->lock.unlock();
  pthread_sigmask(SIG_UNBLOCK, &active->written, nullptr);
  return guard;
}

}  // namespace tessmend
