#include "batch/ordered_workers.h"

#include <cassert>
#include <utility>

#include "batch/helper_thread.h"

namespace tessmend {

OrderedWorkers::OrderedWorkers(std::size_t most) : most_(most), owner_(std::this_thread::get_id()) {
  assert(most >= 1);
}

OrderedWorkers::~OrderedWorkers() {
  if (!finished_) finish();
}

void OrderedWorkers::add(Work work) {
  assert(std::this_thread::get_id() == owner_ && !finished_ && work);
  bool wanted = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(work));
    wanted = idle_ == 0 && threads_.size() + 1 < most_;
  }
  ready_.notify_one();
  if (!wanted) return;
  const std::size_t worker = threads_.size() + 1;
  if (!startThread(threads_, [this, worker] { serve(worker); })) {
    // Where no thread starts, the items wait no longer: the owner serves them here.
    serve(0);
  }
}

bool OrderedWorkers::runWaiting(std::unique_lock<std::mutex>& lock, std::size_t worker) {
  if (waiting_.empty()) return false;
  Work work = std::move(waiting_.front());
  waiting_.pop_front();
  lock.unlock();
  work(worker);
  // What the item holds goes outside the lock too.
  work = nullptr;
  lock.lock();
  return true;
}

void OrderedWorkers::serve(std::size_t worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (runWaiting(lock, worker)) continue;
    // The owner has its own work to go back to; a thread waits for more until closing.
    if (worker == 0 || closing_) return;
    ++idle_;
    ready_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    --idle_;
  }
}

OrderedWorkers::Turn& OrderedWorkers::turnAt(std::size_t turn) {
  assert(turn >= next_);
  while (turns_.size() <= turn - next_) turns_.emplace_back();
  return turns_[turn - next_];
}

void OrderedWorkers::give(std::size_t turn, Piece piece) {
  assert(piece);
  std::unique_lock<std::mutex> lock(mutex_);
  Turn& given = turnAt(turn);
  assert(!given.closed);
  given.pieces.push_back(std::move(piece));
  handOn(lock);
}

void OrderedWorkers::close(std::size_t turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  Turn& closed = turnAt(turn);
  assert(!closed.closed);
  closed.closed = true;
  handOn(lock);
}

void OrderedWorkers::handOn(std::unique_lock<std::mutex>& lock) {
  // Pieces run outside the lock, so that a slow one holds up no worker but the one running it;
  // `handing_` keeps them to one thread at a time, and that thread runs whatever became ready
  // meanwhile before it lets go.
  if (handing_) return;
  handing_ = true;
  while (!turns_.empty()) {
    Turn& front = turns_.front();
    if (front.run < front.pieces.size()) {
      Piece piece = std::move(front.pieces[front.run++]);
      if (front.run == front.pieces.size()) {
        // A long turn that runs as it gives keeps nothing of what has run.
        front.pieces.clear();
        front.run = 0;
      }
      lock.unlock();
      piece();
      piece = nullptr;
      lock.lock();
    } else if (front.closed) {
      turns_.pop_front();
      ++next_;
      handed_.notify_all();
    } else {
      break;
    }
  }
  handing_ = false;
}

void OrderedWorkers::waitForTurn(std::size_t turn) {
  assert(std::this_thread::get_id() == owner_);
  std::unique_lock<std::mutex> lock(mutex_);
  // Only the owner adds, so no item comes to wait while it waits here.
  while (next_ < turn) {
    if (!runWaiting(lock, 0)) handed_.wait(lock);
  }
}

void OrderedWorkers::finish() {
  assert(std::this_thread::get_id() == owner_ && !finished_);
  finished_ = true;
  serve(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  assert(waiting_.empty() && turns_.empty() && !handing_);
}

}  // namespace tessmend
