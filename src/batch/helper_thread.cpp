#include "batch/helper_thread.h"

#include <cassert>
#include <system_error>

namespace tessmend {

void startOrRunHere(std::vector<std::thread>& threads, const std::function<void()>& task) {
  assert(task);
  // A thread the system will not start costs only the time: the work is the same here.
  try {
    threads.emplace_back(task);
  } catch (const std::system_error&) {
    task();
  }
}

}  // namespace tessmend
