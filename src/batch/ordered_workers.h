// Work items run on several threads at once, and what they give handed on in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessmend {

// Work items run on up to `most` workers at once, and what they give, piece by piece in numbered
// turns, handed on in the order of the turns. Worker 0 is the thread that made the object: it
// runs items in waitForTurn() and finish(), and as they are added while the system starts no
// thread; workers 1 and up are threads, each started when an item waits and no worker is idle.
// Turns are numbered from 0 and each is closed once its last piece is given. A piece runs once
// every piece of the earlier turns and each earlier piece of its own turn has run: one piece at
// a time, on whichever thread gave or closed what let it run, so that the pieces of the turn
// whose time it is run as they come and later turns' are kept until then.
class OrderedWorkers {
 public:
  // One item, told the worker it runs on (from 0, below `most`).
  using Work = std::function<void(std::size_t worker)>;
  // A turn's piece: what is done, in turn order, with what the item gave.
  using Piece = std::function<void()>;

  // `most` is at least 1; with 1, only the calling thread runs items.
  explicit OrderedWorkers(std::size_t most);
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;
  // Finishes as finish() does, if it has not.
  ~OrderedWorkers();

  // Has `work` run on a worker; items start in the order added. Only the thread that made the
  // object adds, and not once it has finished.
  void add(Work work);
  // Hands `piece` on in its place: after every piece of the turns before `turn` and the pieces
  // of `turn` given before it. `turn` is not closed yet. Any thread may give.
  void give(std::size_t turn, Piece piece);
  // Tells that `turn` gives nothing more; each turn is closed once. Any thread may close.
  void close(std::size_t turn);
  // Returns once every turn before `turn` is closed and all its pieces have run; runs waiting
  // items here meanwhile. Only the thread that made the object waits.
  void waitForTurn(std::size_t turn);
  // Runs the items still waiting here and waits for every worker to end. Every turn up to the
  // last one given or closed is closed by the time the items are done; all their pieces have run
  // when this returns. Only the thread that made the object finishes.
  void finish();

 private:
  struct Turn {
    std::vector<Piece> pieces;  // given and not yet run
    std::size_t run = 0;        // of `pieces`, those taken to run
    bool closed = false;
  };

  // Runs the first item waiting on `worker`, outside the lock; false when none waits.
  bool runWaiting(std::unique_lock<std::mutex>& lock, std::size_t worker);
  // Runs items on `worker` as they come: until none waits for the owner, until closing for a
  // thread.
  void serve(std::size_t worker);
  // The state of `turn`, not handed on yet, made when first asked for.
  Turn& turnAt(std::size_t turn);
  // Runs every piece whose time has come, unless another thread is running them already; the
  // lock is held on entry and on return.
  void handOn(std::unique_lock<std::mutex>& lock);

  std::size_t most_;
  std::thread::id owner_;
  std::vector<std::thread> threads_;  // the owner's alone
  bool finished_ = false;             // the owner's alone
  std::mutex mutex_;
  std::condition_variable ready_;   // an item waits, or the workers close
  std::condition_variable handed_;  // a turn was handed on
  std::deque<Work> waiting_;
  std::size_t idle_ = 0;  // threads waiting for an item
  bool closing_ = false;
  std::deque<Turn> turns_;  // from turn next_ on
  std::size_t next_ = 0;    // the turn whose pieces run now
  bool handing_ = false;    // a thread is running pieces
};

}  // namespace tessmend
