// Which paths name one file before a run writes anything, the groups of pairs that must run
// in batch order because of it, and the workers that run them with what they give in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "batch/file_key.h"
#include "batch/named_file.h"
#include "batch/ordered_workers.h"
#include "parallel/pair_groups.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

namespace fs = std::filesystem;

// A folder with two drawings, a hard link to one, a subfolder, and on POSIX a symbolic link to
// a drawing, one to a file not made yet, one to the folder itself, and a FIFO.
class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(dir / "a.dxf", kSquare);
    writeBytes(dir / "b.dxf", kSquare);
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "a.dxf", dir / "hard.dxf");
#ifndef _WIN32
    fs::create_symlink("a.dxf", dir / "soft.dxf");
    fs::create_symlink("sub/../new.dxf", dir / "dangling.dxf");
    fs::create_symlink(".", dir / "here");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
  }

  // Whether two names share a key, asked of one FileKeys as a batch asks of it; checked to be
  // what sameFile says of them, since the keys are its answers the cheap way.
  bool oneFile(const std::string& a, const std::string& b) {
    const tessmend::PathKeys x = keys.keysOf(dir / a);
    const tessmend::PathKeys y = keys.keysOf(dir / b);
    const bool shared = (!x.identity.empty() && x.identity == y.identity) || x.place == y.place;
    EXPECT_EQ(shared, tessmend::sameFile(tessmend::nameFile(dir / a), tessmend::nameFile(dir / b)))
        << a << " and " << b;
    return shared;
  }

  TempFolder dir;
  tessmend::FileKeys keys;
};

TEST_F(FileNames, NamesOfOneFileShareAKeyWhetherItExistsOrNot) {
  struct Case {
    std::vector<std::string> same;  // names of one file
    std::string other;              // the name of another
  };
  std::vector<Case> cases = {
      {{"a.dxf", "./a.dxf", "sub/../a.dxf", "hard.dxf"}, "b.dxf"},
      {{"new.dxf", "./new.dxf", "sub/../new.dxf"}, "other.dxf"},
      {{"sub/new.dxf", "sub/./new.dxf"}, "new.dxf"},
      // Nowhere to make them: the paths alone tell.
      {{"nowhere/x.dxf", "nowhere/../nowhere/x.dxf"}, "nowhere/y.dxf"},
  };
#ifndef _WIN32
  cases.push_back({{"a.dxf", "soft.dxf", "here/a.dxf"}, "new.dxf"});
  // An output written through a link that leads to no file yet makes the file it leads to.
  cases.push_back({{"new.dxf", "dangling.dxf", "here/new.dxf", "here/dangling.dxf"}, "a.dxf"});
#endif
  for (const Case& c : cases) {
    for (const std::string& name : c.same) EXPECT_TRUE(oneFile(name, c.same[0])) << name;
    EXPECT_FALSE(oneFile(c.other, c.same[0])) << c.other;
  }
}

TEST_F(FileNames, AnOpenFileIsTheFileOfEachOfItsNames) {
  // How a run tells an output that is its own input: the input as it is open, against the
  // output's names.
  std::FILE* file = std::fopen((dir / "a.dxf").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const tessmend::NamedFile open = tessmend::nameOpenFile(file);
  std::vector<std::string> same = {"a.dxf", "./a.dxf", "hard.dxf"};
#ifndef _WIN32
  same.push_back("soft.dxf");
#endif
  for (const std::string& name : same) {
    EXPECT_TRUE(tessmend::sameFile(tessmend::nameFile(dir / name), open)) << name;
  }
  for (const char* name : {"b.dxf", "new.dxf", "sub"}) {
    EXPECT_FALSE(tessmend::sameFile(tessmend::nameFile(dir / name), open)) << name;
  }
  EXPECT_TRUE(tessmend::sameFile(tessmend::nameIdentity(open.identity), open));
  std::fclose(file);
}

// Machines that run parts of one batch start at different times, while others write: a name
// asked before its file is made, or replaced by a rename, shares a key with one asked after.
TEST_F(FileNames, NamesAskedBeforeAndAfterTheFileIsMadeShareAKey) {
  std::vector<std::string> names = {"new.dxf", "./new.dxf", "sub/../new.dxf"};
#ifndef _WIN32
  names.push_back("dangling.dxf");
#endif
  const tessmend::PathKeys before = keys.keysOf(dir / names[0]);
  writeBytes(dir / "new.dxf", kSquare);
  const tessmend::PathKeys made = keys.keysOf(dir / names.back());
  writeBytes(dir / "new.dxf.part", kSquare);
  fs::rename(dir / "new.dxf.part", dir / "new.dxf");
  const tessmend::PathKeys replaced = keys.keysOf(dir / names[1]);
  EXPECT_EQ(made.place, before.place);
  EXPECT_EQ(replaced.place, before.place);
  // A rename gives the file a new identity, and its old one may go to a file made later: only
  // the place of a file with one name is a key.
  for (const tessmend::PathKeys& asked : {before, made, replaced}) EXPECT_EQ(asked.identity, "");
  // A file with two names is written in place, and its identity stays.
  const tessmend::PathKeys linked = keys.keysOf(dir / "a.dxf");
  writeBytes(dir / "hard.dxf", kSquare);
  EXPECT_NE(linked.identity, "");
  EXPECT_EQ(keys.keysOf(dir / "hard.dxf").identity, linked.identity);
}

TEST_F(FileNames, PairsThatTouchOneFileShareAGroup) {
  struct Case {
    const char* what;
    std::vector<tessmend::BatchPair> pairs;  // names in the folder
    tessmend::PairGroups groups;
  };
  std::vector<Case> cases = {
      {"reading one file", {{"a.dxf", "x"}, {"b.dxf", "y"}, {"a.dxf", "z"}}, {{0}, {1}, {2}}},
      {"a chain", {{"a.dxf", "x"}, {"x", "y"}, {"b.dxf", "z"}, {"y", "w"}}, {{0, 1, 3}, {2}}},
      {"one output", {{"a.dxf", "x"}, {"b.dxf", "y"}, {"b.dxf", "./x"}}, {{0, 2}, {1}}},
      {"an input written later",
       {{"a.dxf", "y"}, {"b.dxf", "z"}, {"b.dxf", "hard.dxf"}},
       {{0, 2}, {1}}},
      {"its own input", {{"a.dxf", "a.dxf"}, {"b.dxf", "c"}}, {{0}, {1}}},
      // The empty path of a blank line is one name, if of no file.
      {"unopenable and blank",
       {{"", "x"}, {"missing", "y"}, {"a.dxf", ""}, {"b.dxf", ""}},
       {{0, 2, 3}, {1}}},
  };
#ifndef _WIN32
  cases.push_back(
      {"a FIFO read twice", {{"fifo", "x"}, {"a.dxf", "y"}, {"fifo", "z"}}, {{0, 2}, {1}}});
  cases.push_back({"through links",
                   {{"a.dxf", "dangling.dxf"}, {"b.dxf", "y"}, {"new.dxf", "z"}},
                   {{0, 2}, {1}}});
#endif
  for (Case& c : cases) {
    for (tessmend::BatchPair& pair : c.pairs) {
      if (!pair.input.empty()) pair.input = dir / pair.input;
      if (!pair.output.empty()) pair.output = dir / pair.output;
    }
    EXPECT_EQ(tessmend::groupPairs(c.pairs), c.groups) << c.what;
  }
  // A machine that starts its part after others have written gets the same groups: every output
  // made or replaced as a run makes it, through links, in place where it has hard links.
  for (const Case& c : cases) {
    for (const tessmend::BatchPair& pair : c.pairs) {
      const tessmend::MadePath made = tessmend::madePath(pair.output);
      const std::string target = made.folder + made.name;
      std::error_code error;
      if (pair.output.empty() || !fs::is_directory(made.folder, error)) continue;
      // The folder's one file with two names (a count Windows' stat does not give).
      const std::string name = fs::path(target).filename().string();
      if (name == "a.dxf" || name == "hard.dxf") {
        writeBytes(target, kSquare);
      } else {
        writeBytes(target + ".new", kSquare);
        fs::rename(target + ".new", target);
      }
    }
    EXPECT_EQ(tessmend::groupPairs(c.pairs, 4), c.groups) << c.what << ", outputs made";
  }
}

// Items that finish in any order hand on their pieces in turn order, two pieces a turn, each on
// a worker below the most asked for; later turns' pieces are kept until their time.
TEST(OrderedWorkers, PiecesRunInTurnOrderWhateverOrderTheItemsEnd) {
  constexpr std::size_t kTurns = 40;
  constexpr std::size_t kMost = 4;
  std::vector<std::string> handed;  // only the pieces touch it, one at a time
  std::mutex seen;
  std::set<std::size_t> workersSeen;
  {
    tessmend::OrderedWorkers workers(kMost);
    for (std::size_t turn = 0; turn < kTurns; ++turn) {
      workers.add([&, turn](std::size_t worker) {
        {
          std::lock_guard<std::mutex> hold(seen);
          workersSeen.insert(worker);
        }
        // Later turns end first, more or less.
        std::this_thread::sleep_for(std::chrono::microseconds(100 * ((kTurns - turn) % 7)));
        const std::string name = std::to_string(turn);
        workers.give(turn, [&handed, name] { handed.push_back(name + "a"); });
        workers.give(turn, [&handed, name] { handed.push_back(name + "b"); });
        workers.close(turn);
      });
    }
    workers.finish();
  }
  std::vector<std::string> expected;
  for (std::size_t turn = 0; turn < kTurns; ++turn) {
    expected.push_back(std::to_string(turn) + "a");
    expected.push_back(std::to_string(turn) + "b");
  }
  EXPECT_EQ(handed, expected);
  ASSERT_FALSE(workersSeen.empty());
  EXPECT_LT(*workersSeen.rbegin(), kMost);
}

// The turn whose time it is runs its pieces as they are given, before it is closed, while a
// later turn's wait until then.
TEST(OrderedWorkers, TheCurrentTurnsPiecesRunAsTheyCome) {
  tessmend::OrderedWorkers workers(2);
  std::atomic<bool> laterRan{false};
  workers.give(1, [&] { laterRan = true; });
  workers.close(1);
  std::atomic<bool> ran{false};
  bool ranBeforeClose = false;
  workers.add([&](std::size_t) {
    workers.give(0, [&] { ran = true; });
    // The giving thread runs it, as the turn is the current one.
    ranBeforeClose = ran.load() && !laterRan.load();
    workers.close(0);
  });
  workers.finish();
  EXPECT_TRUE(ranBeforeClose);
  EXPECT_TRUE(laterRan.load());
}

// With one worker the calling thread is it: items wait until it waits for a turn or finishes,
// and then run here, as worker 0.
TEST(OrderedWorkers, OneWorkerIsTheCallingThread) {
  tessmend::OrderedWorkers workers(1);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> ran;
  bool allHere = true;
  for (std::size_t turn = 0; turn < 3; ++turn) {
    workers.add([&, turn](std::size_t worker) {
      allHere = allHere && worker == 0 && std::this_thread::get_id() == caller;
      ran.push_back(turn);
      workers.close(turn);
    });
  }
  EXPECT_TRUE(ran.empty());
  workers.waitForTurn(2);
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1}));
  workers.finish();
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(allHere);
}

}  // namespace
}  // namespace tessmend_test
