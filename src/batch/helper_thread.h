// Work handed to a thread of its own where the system gives one: the one way the programs start
// a thread.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace tessmend {

// Starts `task` on a new thread, kept in `threads` for the caller to join. Returns false, with
// nothing started and `threads` as it was, when the system will not start one; the caller then
// does the work another way.
bool startThread(std::vector<std::thread>& threads, const std::function<void()>& task);

// Starts `task` on a new thread, kept in `threads` for the caller to join; when the system will
// not start one, runs `task` here before returning. Either way the task is done or under way.
void startOrRunHere(std::vector<std::thread>& threads, const std::function<void()>& task);

}  // namespace tessmend
