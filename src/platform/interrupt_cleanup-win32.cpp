#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "platform/windows_path.h"

namespace tessmend {
namespace {

// The one process-wide record of the program. The console's control handler takes no argument;
// it reaches the record through `active`, set while an InterruptCleanup lives.
// Every slot is read and changed only under its own lock, which enter() takes and leave() gives
// back, so that threads making files at once do not wait for one another; the cleanup takes the
// record's lock, which guards the list of slots, then every slot's, and so never sees a file
// half made or half removed.

// Long enough for the longest path Windows accepts, wide as DeleteFileW takes it.
constexpr std::size_t kPathCapacity = 32768;

struct Record;

class Slot final : public InterruptionGuard {
 public:
  explicit Slot(const Record&) : path_(kPathCapacity) { InitializeCriticalSection(&lock_); }
  ~Slot() { DeleteCriticalSection(&lock_); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  void enter() override;
  void leave(const OpenFolder* folder, const char* name) override;
  // Takes the slot for good and removes its file.
  void removeForGood() {
    EnterCriticalSection(&lock_);
    if (set_) DeleteFileW(path_.data());
  }

 private:
  CRITICAL_SECTION lock_;
  std::vector<wchar_t> path_;
  bool set_ = false;
};

struct Record {
  CRITICAL_SECTION lock;  // of `slots`, the list
  std::vector<std::unique_ptr<Slot>> slots;
};

Record* active = nullptr;

void Slot::enter() {
  EnterCriticalSection(&lock_);
}

void Slot::leave(const OpenFolder* folder, const char* name) {
  set_ = false;
  if (folder != nullptr && name != nullptr) {
    // The name in the form the file was created with.
    const std::wstring path = systemPath(folder->path() + name);
    set_ = !path.empty() && path.size() < path_.size();
    if (set_) path_[path.copy(path_.data(), path.size())] = L'\0';
  }
  LeaveCriticalSection(&lock_);
}

// Runs on a thread of its own. The temporary files were opened with FILE_SHARE_DELETE, so they
// can be deleted while other threads still write to them; they go when the process ends. The
// locks are never given back: no thread makes another file before the end.
BOOL WINAPI onControlEvent(DWORD) {
  EnterCriticalSection(&active->lock);
  for (const std::unique_ptr<Slot>& slot : active->slots) slot->removeForGood();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  active = new Record;
  InitializeCriticalSection(&active->lock);
  active->slots.push_back(std::make_unique<Slot>(*active));
  first_ = active->slots[0].get();
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

InterruptCleanup::~InterruptCleanup() {
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  DeleteCriticalSection(&active->lock);
  delete active;
  active = nullptr;
}

InterruptionGuard& InterruptCleanup::slot(std::size_t index) {
  EnterCriticalSection(&active->lock);
  while (active->slots.size() <= index) active->slots.push_back(std::make_unique<Slot>(*active));
  InterruptionGuard& guard = *active->slots[index];
  LeaveCriticalSection(&active->lock);
  return guard;
}

}  // namespace tessmend
