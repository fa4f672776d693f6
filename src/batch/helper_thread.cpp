#include "batch/helper_thread.h"

#include <cassert>
#include <system_error>

namespace tessmend {

bool startThread(std::vector<std::thread>& threads, const std::function<void()>& task) {
  assert(task);
  try {
    threads.emplace_back(task);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void startOrRunHere(std::vector<std::thread>& threads, const std::function<void()>& task) {
  // A thread the system will not start costs only the time: the work is the same here.
  if (!startThread(threads, task)) task();
}

}  // namespace tessmend
