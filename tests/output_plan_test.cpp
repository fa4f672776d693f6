// How writing each kind of output path goes, as planOutput decides it before anything is made: the
// way, and for a refusal the errno value the report prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "batch/output_file.h"
#include "batch/output_plan.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

namespace fs = std::filesystem;
using tessmend::OutputWay;

// What the C library says when a folder is opened for writing.
#ifdef _WIN32
constexpr int kFolderError = EACCES;
#else
constexpr int kFolderError = EISDIR;
#endif

struct Row {
  const char* what;  // what stands at the path
  std::string path;  // in the fixture's folder; absolute when it starts with '/'
  OutputWay way;
  int error;           // of a refusal, 0 otherwise
  std::string target;  // the file written, where it is not the path itself; "" for the path
};

std::string wayName(OutputWay way) {
  switch (way) {
    case OutputWay::kCreate:
      return "create";
    case OutputWay::kReplace:
      return "replace";
    case OutputWay::kInPlace:
      return "in place";
    case OutputWay::kRefuse:
      return "refuse";
  }
  return "?";
}

// A folder of one thing of each kind an output path can name.
class OutputPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(dir / "file.dxf", "x");
    writeBytes(dir / "hard.dxf", "x");
    fs::create_hard_link(dir / "hard.dxf", dir / "other.dxf");
    fs::create_directory(dir / "d");
#ifndef _WIN32
    fs::create_symlink("file.dxf", dir / "soft.dxf");
    fs::create_symlink("nowhere/new.dxf", dir / "dangling.dxf");
    fs::create_symlink("d/new.dxf", dir / "into.dxf");
    fs::create_symlink("loop", dir / "loop");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    ASSERT_EQ(mknod((dir / "socket").c_str(), S_IFSOCK | 0600, 0), 0) << std::strerror(errno);
    // What only a user whom modes bind is refused: a read-only file in a folder open to all, and
    // a folder that takes no new file, with a writable file in it.
    fs::create_directory(dir / "shared");
    writeBytes(dir / "shared/readonly.dxf", "x");
    fs::create_directory(dir / "closed");
    writeBytes(dir / "closed/open.dxf", "x");
    ASSERT_EQ(chmod((dir / "shared/readonly.dxf").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir / "closed/open.dxf").c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0555), 0);
#endif
  }

  std::string pathOf(const Row& row) const {
    return row.path.empty() || row.path[0] == '/' ? row.path : dir / row.path;
  }

  void expectRow(const Row& row, OutputWay way, int error, const std::string& target) {
    EXPECT_EQ(wayName(way), wayName(row.way)) << row.what << ": " << row.path;
    EXPECT_EQ(error, row.error) << row.what << ": " << row.path << " gives "
                                << std::strerror(error);
    if (!row.target.empty()) {
      EXPECT_EQ(target, dir / row.target) << row.what;
    }
  }

  TempFolder dir;
};

TEST_F(OutputPlan, EachKindOfPathHasItsWay) {
  std::vector<Row> rows = {
      {"the empty path", "", OutputWay::kRefuse, ENOENT, ""},
      {"nothing yet", "new.dxf", OutputWay::kCreate, 0, ""},
      {"nothing yet, in a folder", "d/new.dxf", OutputWay::kCreate, 0, ""},
      {"an existing file", "file.dxf", OutputWay::kReplace, 0, ""},
      {"a hard-linked file", "hard.dxf", OutputWay::kInPlace, 0, ""},
      {"a folder", "d", OutputWay::kRefuse, kFolderError, ""},
      {"a folder, with its separator", "d/", OutputWay::kRefuse, kFolderError, ""},
      {"in a folder that does not exist", "nowhere/new.dxf", OutputWay::kRefuse, ENOENT, ""},
  };
#ifndef _WIN32
  rows.insert(rows.end(),
              {
                  {"a file, with a separator", "file.dxf/", OutputWay::kRefuse, ENOTDIR, ""},
                  {"in a file as if a folder", "file.dxf/new.dxf", OutputWay::kRefuse, ENOTDIR, ""},
                  {"a folder to be made", "new/", OutputWay::kRefuse, EISDIR, ""},
                  {"a link to a file", "soft.dxf", OutputWay::kReplace, 0, "file.dxf"},
                  {"a link into a folder", "into.dxf", OutputWay::kCreate, 0, "d/new.dxf"},
                  {"a link into no folder", "dangling.dxf", OutputWay::kRefuse, ENOENT, ""},
                  {"a loop of links", "loop", OutputWay::kRefuse, ELOOP, ""},
                  {"a FIFO", "fifo", OutputWay::kInPlace, 0, ""},
                  {"a socket", "socket", OutputWay::kRefuse, ENXIO, ""},
                  {"the null device", "/dev/null", OutputWay::kInPlace, 0, ""},
              });
#endif
  for (const Row& row : rows) {
    const tessmend::OutputPlan plan = tessmend::planOutput(pathOf(row));
    expectRow(row, plan.way, plan.error, plan.target);
  }
}

#ifndef _WIN32

// The way and errno of each row's plan, asked by a child process that runs as `user` with that
// user's group alone; false, with `why`, where that cannot be arranged.
bool planAs(const std::string& user, const std::vector<std::string>& paths,
            std::vector<std::pair<OutputWay, int>>& plans, std::string& why) {
  const passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr) {
    why = "there is no user " + user;
    return false;
  }
  const uid_t uid = entry->pw_uid;
  const gid_t gid = entry->pw_gid;
  int channel[2];
  if (pipe(channel) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
      _exit(2);
    }
    for (const std::string& path : paths) {
      const tessmend::OutputPlan plan = tessmend::planOutput(path);
      const int record[2] = {static_cast<int>(plan.way), plan.error};
      if (write(channel[1], record, sizeof record) != sizeof record) _exit(3);
    }
    _exit(0);
  }
  close(channel[1]);
  int record[2];
  while (read(channel[0], record, sizeof record) == sizeof record) {
    plans.emplace_back(static_cast<OutputWay>(record[0]), record[1]);
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || plans.size() != paths.size()) {
    why = "cannot plan as " + user + " here";
    return false;
  }
  return true;
}

TEST_F(OutputPlan, ModesBindAnOrdinaryUser) {
  std::vector<Row> rows = {
      {"a read-only file in a folder open to all", "shared/readonly.dxf", OutputWay::kRefuse,
       EACCES, ""},
      {"nothing yet, in a folder open to all", "shared/new.dxf", OutputWay::kCreate, 0, ""},
      {"a writable file in a folder that takes no new file", "closed/open.dxf", OutputWay::kInPlace,
       0, ""},
      {"nothing yet, in a folder that takes no new file", "closed/new.dxf", OutputWay::kRefuse,
       EACCES, ""},
  };
  std::vector<std::string> paths;
  for (const Row& row : rows) paths.push_back(pathOf(row));
  std::vector<std::pair<OutputWay, int>> plans;
  if (geteuid() == 0) {
    // Root may write any file: the rows are asked as nobody, who must reach the folder.
    std::string why;
    if (!planAs("nobody", paths, plans, why)) GTEST_SKIP() << why;
    if (plans[1].first != OutputWay::kCreate) {
      GTEST_SKIP() << "nobody cannot reach the test's folder here (is the build folder closed to "
                      "other users?)";
    }
  } else {
    for (const std::string& path : paths) {
      const tessmend::OutputPlan plan = tessmend::planOutput(path);
      plans.emplace_back(plan.way, plan.error);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    expectRow(rows[i], plans[i].first, plans[i].second, "");
  }
}

#endif

// What a plan decided no longer holds when the output is opened or put in place: the name now
// leads to another file. Nothing is written, and the reason says the output changed.
class ChangedPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(dir / "out.dxf", "planned");
    writeBytes(dir / "victim.dxf", "victim");
    writeBytes(dir / "other.dxf", "other");
  }

  // Opens the output as `plan` decided, after `change` changed the folder.
  template <typename Change>
  int openChanged(tessmend::OutputPlan plan, Change change, tessmend::OutputFile& output,
                  const tessmend::KeptFiles& kept = {}) {
    change();
    int error = 0;
    if (output.open(std::move(plan), kept, nullptr, error)) return 0;
    return error;
  }

  TempFolder dir;
};

TEST_F(ChangedPlan, InPlaceOutputThatIsAnotherFileNowIsNotWritten) {
  fs::create_hard_link(dir / "out.dxf", dir / "second.dxf");
  const std::string out = dir / "out.dxf";
  {
    // Another file, hard-linked too, takes the output's name.
    tessmend::OutputPlan plan = tessmend::planOutput(out);
    ASSERT_EQ(wayName(plan.way), wayName(OutputWay::kInPlace));
    fs::create_hard_link(dir / "other.dxf", dir / "other2.dxf");
    tessmend::OutputFile output;
    EXPECT_EQ(openChanged(
                  std::move(plan), [&] { fs::rename(dir / "other.dxf", dir / "out.dxf"); }, output),
              tessmend::outputChangedError());
    EXPECT_EQ(readBytes(dir / "out.dxf"), "other");
    EXPECT_EQ(readBytes(dir / "second.dxf"), "planned");
  }
#ifndef _WIN32
  {
    // A link to a file of the user's takes it: the link is not followed.
    fs::create_hard_link(dir / "second.dxf", dir / "third.dxf");
    tessmend::OutputPlan plan = tessmend::planOutput(dir / "second.dxf");
    ASSERT_EQ(wayName(plan.way), wayName(OutputWay::kInPlace));
    tessmend::OutputFile output;
    EXPECT_EQ(openChanged(
                  std::move(plan),
                  [&] {
                    fs::remove(dir / "second.dxf");
                    fs::create_symlink("victim.dxf", dir / "second.dxf");
                  },
                  output),
              tessmend::outputChangedError());
    EXPECT_EQ(readBytes(dir / "victim.dxf"), "victim");
  }
#endif
}

TEST_F(ChangedPlan, InPlaceOutputThatIsAKeptFileIsNotWritten) {
  // The planned file itself, found again, is the pair's input by then: it is never cut.
  fs::create_hard_link(dir / "out.dxf", dir / "second.dxf");
  tessmend::OutputPlan plan = tessmend::planOutput(dir / "out.dxf");
  ASSERT_EQ(wayName(plan.way), wayName(OutputWay::kInPlace));
  tessmend::KeptFiles kept;
  kept.inputKnown = true;
  kept.input = plan.existing.identity;
  tessmend::OutputFile output;
  EXPECT_EQ(openChanged(
                std::move(plan), [] {}, output, kept),
            tessmend::outputChangedError());
  EXPECT_EQ(readBytes(dir / "out.dxf"), "planned");
}

TEST_F(ChangedPlan, OutputIsReadBackOnlyFromTheFileWritten) {
  tessmend::OutputPlan plan = tessmend::planOutput(dir / "out.dxf");
  tessmend::OutputFile output;
  ASSERT_EQ(openChanged(
                std::move(plan), [] {}, output),
            0);
  ASSERT_GE(std::fputs("new bytes", output.file()), 0);
  ASSERT_EQ(output.commit(true), 0);
  int error = 0;
  {
    tessmend::FileHandle file = output.readBack(error);
    ASSERT_TRUE(file) << std::strerror(error);
    char bytes[16] = {};
    EXPECT_EQ(std::string(bytes, std::fread(bytes, 1, sizeof bytes, file.get())), "new bytes");
  }
  // Another file at the name since is not read as the output.
  fs::rename(dir / "other.dxf", dir / "out.dxf");
  EXPECT_FALSE(output.readBack(error));
  EXPECT_EQ(error, tessmend::outputChangedError());
}

TEST_F(ChangedPlan, ReplacedOutputThatIsAnotherFileNowIsLeftAsItIs) {
  tessmend::OutputPlan plan = tessmend::planOutput(dir / "out.dxf");
  ASSERT_EQ(wayName(plan.way), wayName(OutputWay::kReplace));
  tessmend::OutputFile output;
  ASSERT_EQ(openChanged(
                std::move(plan), [] {}, output),
            0);
  ASSERT_GE(std::fputs("new bytes", output.file()), 0);
  fs::rename(dir / "other.dxf", dir / "out.dxf");
  EXPECT_EQ(output.commit(), tessmend::outputChangedError());
  EXPECT_EQ(readBytes(dir / "out.dxf"), "other");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.dxf", "victim.dxf"}));
}

}  // namespace
}  // namespace tessmend_test
