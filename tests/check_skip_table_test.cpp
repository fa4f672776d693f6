// Every pair that tessmend skips, tessmend-check says it skips, with the run's own reason, and
// no pair that tessmend converts does the check say it skips: a table of batches over folders,
// links, loops, missing folders, special files and file modes, each run through both programs,
// as root and as a user whom file modes bind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#endif

#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

// One batch, and for each of its pairs in order whether tessmend converts it ('c') or skips it
// ('s'), run as root and as a user whom file modes bind.
struct SkipCase {
  const char* batch;
  const char* asRoot;
  const char* asUser;
};

// The files every case starts from: see makeTree.
const std::vector<SkipCase> kSkipCases = {
    {"missing.dxf\nout.dxf\n", "s", "s"},
    {"d\nout.dxf\n", "s", "s"},
    {"\nout.dxf\n", "s", "s"},
    {"secret.dxf\nout.dxf\n", "c", "s"},
    {"a.dxf\nd\n", "s", "s"},
    {"a.dxf\nd/\n", "s", "s"},
    {"a.dxf\ntoD\n", "s", "s"},
    {"a.dxf\nnew/\n", "s", "s"},
    {"a.dxf\nnowhere/out.dxf\n", "s", "s"},
    {"a.dxf\nq.dxf/out.dxf\n", "s", "s"},
    {"a.dxf\ntoNowhere.dxf\n", "s", "s"},
    {"a.dxf\nloop.dxf\n", "s", "s"},
    {"a.dxf\nloopA.dxf\n", "s", "s"},
    {"a.dxf\ntoQ.dxf\n", "c", "c"},
    {"a.dxf\ntoNew.dxf\n", "c", "c"},
    {"a.dxf\nq.dxf\n", "c", "c"},
    {"a.dxf\nb.dxf\n", "c", "s"},
    {"a.dxf\nro.dxf\n", "c", "s"},
    {"a.dxf\nclosed/new.dxf\n", "c", "s"},
    {"a.dxf\nclosed/w.dxf\n", "c", "c"},
    {"a.dxf\nclosed/ro.dxf\n", "c", "s"},
    {"a.dxf\nshut/out.dxf\n", "c", "s"},
    {"a.dxf\nh1.dxf\n", "c", "c"},
    {"a.dxf\nhard.dxf\n", "s", "s"},
    {"b.dxf\nhard.dxf\n", "c", "s"},
    {"a.dxf\n./a.dxf\n", "s", "s"},
    {"toA.dxf\na.dxf\n", "s", "s"},
    {"a.dxf\ntoA.dxf\n", "s", "s"},
    {"a.dxf\nbatch.txt\n", "s", "s"},
    {"a.dxf\ntoBatch.txt\n", "s", "s"},
    {"a.dxf\nfifo\n", "c", "c"},
    {"a.dxf\nlonely\n", "s", "s"},
    {"a.dxf\nsocket\n", "s", "s"},
    {"a.dxf\npub/planted.dxf\n", "s", "c"},
    {"a.dxf\ntoPlanted.dxf\n", "s", "c"},
    {"a.dxf\npub/toD/out.dxf\n", "s", "c"},
    {"a.dxf\npub/up/a.dxf\n", "s", "s"},
    {"a.dxf\npub/byOwner.dxf\n", "c", "c"},
    {"a.dxf\nd/planted.dxf\n", "c", "c"},
    {"a.dxf\n/dev/null\n", "c", "c"},
    {"a.dxf\n\nb.dxf\nout.dxf\n", "sc", "sc"},
    {"a.dxf\nout.dxf\nb.dxf\n", "cs", "cs"},
    {"a.dxf\nout.dxf\nb.dxf\nout.dxf\n", "cc", "cc"},
    {"a.dxf\nq.dxf\nb.dxf\n./q.dxf\n", "cc", "cc"},
    {"a.dxf\nnew1.dxf\nnew1.dxf\nnew2.dxf\n", "cc", "cc"},
    {"a.dxf\nnew1.dxf\nnew1.dxf\nnew1.dxf\n", "cs", "cs"},
    {"a.dxf\nnew1.dxf\nnew1.dxf\nbatch.txt\n", "cs", "cs"},
    {"a.dxf\nnowhere/x.dxf\nnowhere/x.dxf\nout.dxf\n", "ss", "ss"},
    {"a.dxf\nclosed/new.dxf\nclosed/new.dxf\nout.dxf\n", "cc", "ss"},
    {"a.dxf\ntoNew.dxf\nfresh.dxf\nout.dxf\n", "cc", "cc"},
};

// The owner of the links planted in the tree: nobody's number on Debian, the user the table's
// second run takes.
constexpr uid_t kPlanter = 65534;

void put(const std::string& path, const std::string& bytes, mode_t mode) {
  writeBytes(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Sources a.dxf and b.dxf, secret.dxf that only root reads, an earlier output q.dxf any user
// writes and ro.dxf that nobody may write; folders d, closed (takes no new file, holds w.dxf
// that anyone writes and ro.dxf) and shut (no one may enter); hard.dxf, a second name of a.dxf,
// and h1.dxf, h2.dxf, two names of one writable file; links to the input, to q.dxf, to a file
// still to be made, into a missing folder, to a folder, to the batch file, to themselves; a
// FIFO held open while tessmend runs and one, lonely, that nobody reads; a socket; pub, a
// folder anyone may write with its sticky bit, holding links to q.dxf: planted.dxf, owned by
// kPlanter (when root makes the tree), and byOwner.dxf, owned by pub's owner, and kPlanter's
// links toD to the folder d and up to the case folder; toPlanted.dxf, a link to planted.dxf; and
// d/planted.dxf, kPlanter's link to q.dxf in a folder without the sticky bit. The case folder
// itself takes new files from anyone.
void makeTree(const TempFolder& dir) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  put(dir / "a.dxf", kSquare, 0644);
  put(dir / "b.dxf", kSquare, 0644);
  put(dir / "secret.dxf", kSquare, 0600);
  put(dir / "q.dxf", "earlier bytes\n", 0666);
  put(dir / "ro.dxf", "earlier bytes\n", 0444);
  put(dir / "h1.dxf", "earlier bytes\n", 0666);
  fs::create_hard_link(dir / "h1.dxf", dir / "h2.dxf");
  fs::create_hard_link(dir / "a.dxf", dir / "hard.dxf");
  fs::create_directory(dir / "d");
  ASSERT_EQ(chmod((dir / "d").c_str(), 0777), 0);
  fs::create_directory(dir / "closed");
  put(dir / "closed/w.dxf", "earlier bytes\n", 0666);
  put(dir / "closed/ro.dxf", "earlier bytes\n", 0444);
  ASSERT_EQ(chmod((dir / "closed").c_str(), 0555), 0);
  fs::create_directory(dir / "shut");
  ASSERT_EQ(chmod((dir / "shut").c_str(), 0), 0);
  fs::create_symlink("a.dxf", dir / "toA.dxf");
  fs::create_symlink("q.dxf", dir / "toQ.dxf");
  fs::create_symlink("fresh.dxf", dir / "toNew.dxf");
  fs::create_symlink("nowhere/x.dxf", dir / "toNowhere.dxf");
  fs::create_symlink("d", dir / "toD");
  fs::create_symlink("batch.txt", dir / "toBatch.txt");
  fs::create_symlink("loop.dxf", dir / "loop.dxf");
  fs::create_symlink("loopB.dxf", dir / "loopA.dxf");
  fs::create_symlink("loopA.dxf", dir / "loopB.dxf");
  for (const char* fifo : {"fifo", "lonely"}) {
    ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir / fifo).c_str(), 0666), 0);
  }
  ASSERT_EQ(mknod((dir / "socket").c_str(), S_IFSOCK | 0666, 0), 0) << std::strerror(errno);
  fs::create_directory(dir / "pub");
  ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
  fs::create_symlink("../q.dxf", dir / "pub/planted.dxf");
  fs::create_symlink("../q.dxf", dir / "pub/byOwner.dxf");
  fs::create_symlink("../d", dir / "pub/toD");
  fs::create_symlink("..", dir / "pub/up");
  fs::create_symlink("pub/planted.dxf", dir / "toPlanted.dxf");
  fs::create_symlink("../q.dxf", dir / "d/planted.dxf");
  // Only root gives a link away; a user's own links are followed anywhere, as the table says.
  if (geteuid() == 0) {
    ASSERT_EQ(lchown((dir / "pub/planted.dxf").c_str(), kPlanter, kPlanter), 0);
    ASSERT_EQ(lchown((dir / "d/planted.dxf").c_str(), kPlanter, kPlanter), 0);
    ASSERT_EQ(lchown((dir / "pub/toD").c_str(), kPlanter, kPlanter), 0);
    ASSERT_EQ(lchown((dir / "pub/up").c_str(), kPlanter, kPlanter), 0);
  }
}

// Every name under `folder` with its kind, mode, links, time of change and bytes or link text:
// what the check must leave as it found it. FIFOs are not opened.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator
           entry(folder, fs::directory_options::skip_permission_denied, error),
       end;
       entry != end; entry.increment(error)) {
    struct stat status;
    if (lstat(entry->path().c_str(), &status) != 0) continue;
    std::string facts = std::to_string(status.st_mode) + " " + std::to_string(status.st_nlink) +
                        " " + std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec) + " ";
    if (S_ISREG(status.st_mode)) facts += readBytes(entry->path().string());
    if (S_ISLNK(status.st_mode)) facts += fs::read_symlink(entry->path(), error).string();
    names[entry->path().lexically_relative(folder).generic_string()] = facts;
  }
  return names;
}

const std::string kConverted = "converted";
// The check's word for a FIFO output: converted while a program reads it, skipped otherwise.
const std::string kWhileRead = "converted while read";
const std::string kNoReader = "writing: No such device or address";

// The text between `start` and `end` in `line`, searched from its end; "" when absent.
std::string between(const std::string& line, const std::string& start, const std::string& end) {
  const std::size_t from = line.rfind(start);
  if (from == std::string::npos || line.size() < end.size() ||
      line.compare(line.size() - end.size(), end.size(), end) != 0) {
    return "";
  }
  const std::size_t first = from + start.size();
  return line.size() - end.size() >= first ? line.substr(first, line.size() - end.size() - first)
                                           : "";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// What tessmend's report says of each pair, in order: kConverted, or why it was skipped
// ("reading: REASON", "writing: REASON", "own input", "batch file").
std::vector<std::string> runVerdicts(const std::string& out) {
  const std::string skipped = "; pair skipped.";
  std::vector<std::string> verdicts;
  for (const std::string& line : linesOf(out)) {
    if (line.rfind("Rebuilding quads for ", 0) == 0) {
      verdicts.push_back(kConverted);
    } else if (line.size() >= skipped.size() &&
               line.compare(line.size() - skipped.size(), skipped.size(), skipped) == 0) {
      const std::string reading = between(line, " for reading (", ")" + skipped);
      const std::string writing = between(line, " for writing (", ")" + skipped);
      if (!reading.empty()) {
        verdicts.push_back("reading: " + reading);
      } else if (!writing.empty()) {
        verdicts.push_back("writing: " + writing);
      } else if (line.find(" over its own input" + skipped) != std::string::npos) {
        verdicts.push_back("own input");
      } else if (line.find(" over the batch file" + skipped) != std::string::npos) {
        verdicts.push_back("batch file");
      } else {
        verdicts.push_back("unknown skip line: " + line);
      }
    }
  }
  return verdicts;
}

// What tessmend-check's findings about batch.txt say tessmend does with each of `pairs` pairs,
// in the run's words: the first reason of the run's order (the input, the clashes, the output)
// that a finding on the pair's two lines gives, or kConverted.
std::vector<std::string> checkVerdicts(const std::string& out, std::size_t pairs) {
  const std::string kNoFile = "writing: No such file or directory";
  std::vector<std::map<int, std::string>> found(pairs);  // rank in the run's order -> verdict
  const std::string prefix = "batch.txt:";
  const std::string warning = ": warning: ";
  for (const std::string& line : linesOf(out)) {
    const std::size_t at = line.find(warning);
    if (line.rfind(prefix, 0) != 0 || at == std::string::npos) continue;
    const long number = std::stol(line.substr(prefix.size(), at - prefix.size()));
    const std::size_t pair = static_cast<std::size_t>((number - 1) / 2);
    const bool outputLine = number % 2 == 0;
    const std::string text = line.substr(at + warning.size());
    if (pair >= pairs) continue;
    const std::string opened = between(text, "input cannot be opened (", ")");
    const std::string refused =
        between(text, "output cannot be opened for writing (", "): tessmend skips the pair");
    if (!opened.empty()) {
      found[pair][0] = "reading: " + opened;
    } else if (text == "output is its own input: tessmend skips the pair") {
      found[pair][1] = "own input";
    } else if (text == "output is the batch file: tessmend skips the pair") {
      found[pair][2] = "batch file";
    } else if (!refused.empty()) {
      found[pair][3] = "writing: " + refused;
    } else if (text ==
               "output is a FIFO: tessmend skips the pair (No such device or address) "
               "unless a program is reading it") {
      found[pair][3] = kWhileRead;
    } else if (text == "output folder does not exist" ||
               text == "input path has no output path after it: tessmend skips the pair" ||
               (outputLine && text == "blank line: tessmend reads it as an empty path")) {
      found[pair][3] = kNoFile;
    } else if (text.find("skip") != std::string::npos) {
      found[pair][4] = "unknown skip finding: " + text;
    }
  }
  std::vector<std::string> verdicts;
  for (const auto& reasons : found) {
    verdicts.push_back(reasons.empty() ? kConverted : reasons.begin()->second);
  }
  return verdicts;
}

// Runs `c` as `setup` says in a fresh tree: the check first, which must change nothing, then
// tessmend; each pair's verdicts must agree and be those `expected` marks.
void expectSkipsPredicted(const SkipCase& c, const char* expected, const ChildSetup& setup) {
  TempFolder dir;
  makeTree(dir);
  put(dir / "batch.txt", c.batch, 0644);
  const std::string who = setup.user.empty() ? "this user" : setup.user;
  SCOPED_TRACE("batch \"" + std::string(c.batch) + "\" as " + who);
  const std::map<std::string, std::string> before = snapshot(dir.path());
  const RunResult checked = runProgram(TESSMEND_CHECK_EXE, {"batch.txt"}, dir.path(), setup);
  EXPECT_EQ(snapshot(dir.path()), before) << "the check must change no file";
  EXPECT_EQ(checked.err, "");
  // The FIFO is held open at both ends, so that writing it neither waits nor fails.
  const int fifo = open((dir / "fifo").c_str(), O_RDWR);
  const RunResult ran = runProgram(TESSMEND_EXE, {"batch.txt"}, dir.path(), setup);
  if (fifo >= 0) close(fifo);
  const std::vector<std::string> runSays = runVerdicts(ran.out);
  ASSERT_EQ(runSays.size(), std::strlen(expected)) << ran.out;
  for (std::size_t i = 0; i < runSays.size(); ++i) {
    EXPECT_EQ(runSays[i] == kConverted, expected[i] == 'c') << "pair " << i + 1 << "\n" << ran.out;
  }
  std::vector<std::string> checkSays = checkVerdicts(checked.out, runSays.size());
  for (std::size_t i = 0; i < checkSays.size(); ++i) {
    // A FIFO's prediction holds for either outcome, and for no other.
    if (checkSays[i] == kWhileRead && (runSays[i] == kConverted || runSays[i] == kNoReader)) {
      checkSays[i] = runSays[i];
    }
  }
  EXPECT_EQ(checkSays, runSays) << "check:\n" << checked.out << "run:\n" << ran.out;
}

TEST(SkipTable, CheckPredictsEverySkipOfTheRunAsThisUser) {
  const bool root = geteuid() == 0;
  for (const SkipCase& c : kSkipCases) {
    expectSkipsPredicted(c, root ? c.asRoot : c.asUser, ChildSetup{});
  }
}

TEST(SkipTable, CheckPredictsEverySkipOfTheRunAsAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "file modes bind this user already: the test above is that";
  if (getpwnam("nobody") == nullptr) GTEST_SKIP() << "there is no user nobody to run as";
  ChildSetup setup;
  setup.user = "nobody";
  TempFolder probeFolder;
  ASSERT_EQ(chmod(probeFolder.path().c_str(), 0777), 0);
  RunResult probe = runProgram(TESSMEND_CHECK_EXE, {}, probeFolder.path(), setup);
  if (probe.exitStatus != 2) {
    GTEST_SKIP() << "nobody cannot run the programs here (is the build folder or the temporary "
                    "folder closed to other users?)";
  }
  for (const SkipCase& c : kSkipCases) expectSkipsPredicted(c, c.asUser, setup);
}

#else

TEST(SkipTable, CheckPredictsEverySkipOfTheRun) {
  GTEST_SKIP() << "the table is built of POSIX links, FIFOs and file modes";
}

#endif

}  // namespace
}  // namespace tessmend_test
