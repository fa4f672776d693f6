// A batch file that can be read only once, a FIFO: every program reads it through, once, and
// a part names it by the digest of the very bytes it read.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "batch/sha256.h"
#include "parallel/part_report.h"
#include "support/dxf_text.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

const std::string kBatch = "a.dxf\nqa.dxf\nb.dxf\nqb.dxf\n";

// Opens the write end of the FIFO `path` once `child` has opened it for reading; -1 if it does
// not within ten seconds or ends first.
int openFifoWriter(RunningProgram& child, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && !child.ended()) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// Runs `program` on `args` with the FIFO batch.fifo in `dir` written once with `kBatch`; the
// program must end within ten seconds (a second opening of the FIFO would wait for ever, and
// is killed when `child` goes).
RunResult runOnFifo(const TempFolder& dir, const char* program,
                    const std::vector<std::string>& args) {
  RunningProgram child = startProgram(program, args, dir.path());
  const int fd = openFifoWriter(child, dir / "batch.fifo");
  EXPECT_GE(fd, 0) << "the program did not open the batch file";
  if (fd >= 0) {
    EXPECT_EQ(write(fd, kBatch.data(), kBatch.size()), static_cast<ssize_t>(kBatch.size()));
    close(fd);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!child.ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(child.ended()) << "the program still waits after reading the batch file";
  if (!child.ended()) return RunResult{};
  return child.wait();
}

class FifoBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(dir / "a.dxf", kSquare);
    writeBytes(dir / "b.dxf", kSquare);
    ASSERT_EQ(mkfifo((dir / "batch.fifo").c_str(), 0600), 0);
  }
  const std::string report =
      kBanner + pairReport("a.dxf", "qa.dxf", 2) + pairReport("b.dxf", "qb.dxf", 2) + closing(2);
  TempFolder dir;
};

TEST_F(FifoBatch, EveryWholeRunReadsItOnce) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {TESSMEND_EXE, {"batch.fifo"}},
      {TESSMEND_PARALLEL_EXE, {"batch.fifo"}},
      {TESSMEND_PARALLEL_EXE, {"-j", "4", "batch.fifo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + (" " + c.args[0]));
    std::remove((dir / "qa.dxf").c_str());
    std::remove((dir / "qb.dxf").c_str());
    const RunResult result = runOnFifo(dir, c.program, c.args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, report);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readBytes(dir / "qa.dxf"), writtenFile(kSquareQuad));
    EXPECT_EQ(readBytes(dir / "qb.dxf"), writtenFile(kSquareQuad));
  }
}

TEST_F(FifoBatch, PartNamesItByTheBytesItReadAndMerges) {
  const RunResult part = runOnFifo(dir, TESSMEND_PARALLEL_EXE, {"--part", "1/1", "batch.fifo"});
  EXPECT_EQ(part.exitStatus, 0);
  EXPECT_EQ(part.err, "");
  tessmend::PartReport read;
  std::size_t stop = 0;
  ASSERT_EQ(tessmend::scanPartReport(part.out, read, stop), tessmend::PartScan::kComplete);
  tessmend::Sha256 hash;
  hash.update(kBatch.data(), kBatch.size());
  EXPECT_EQ(read.batchHash, hash.hexDigest());
  EXPECT_EQ(read.pairs.size(), 2u);

  // The merge reads a FIFO batch once too.
  writeBytes(dir / "part-1.report", part.out);
  const RunResult merged =
      runOnFifo(dir, TESSMEND_PARALLEL_EXE, {"--merge", "batch.fifo", "part-1.report"});
  EXPECT_EQ(merged.exitStatus, 0);
  EXPECT_EQ(merged.out, report);
  EXPECT_EQ(merged.err, "");
}

// A drawing of `squares` squares side by side, each two exported triangles, over several of the
// reader's blocks, so that two readings splitting its bytes would both go wrong; `oddFace` adds a
// last face with no partner.
std::string rowOfSquares(int squares, bool oddFace) {
  std::string text = kSectionStart;
  for (int i = 0; i < squares; ++i) {
    const std::string x0 = std::to_string(i) + ".0";
    const std::string x1 = std::to_string(i + 1) + ".0";
    text += exportedFace(x0 + " 0.0 0.0, " + x1 + " 0.0 0.0, " + x1 + " 1.0 0.0") +
            exportedFace(x0 + " 0.0 0.0, " + x1 + " 1.0 0.0, " + x0 + " 1.0 0.0");
  }
  if (oddFace) text += exportedFace("0.0 0.0 0.0, 1.0 0.0 0.0, 1.0 1.0 0.0");
  return text + kSectionEnd;
}

// Writes `bytes` to `fd` on a thread of its own, then `last` (an end-of-file character for a
// terminal, or nothing) and closes `fd`.
std::thread feed(int fd, std::string bytes, std::string last) {
  return std::thread([fd, bytes = std::move(bytes), last = std::move(last)] {
    const std::string all = bytes + last;
    std::size_t done = 0;
    while (done < all.size()) {
      const ssize_t n = write(fd, all.data() + done, all.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
}

// A device that gives an input's bytes once, as the program reads them: a FIFO, or the terminal
// end of a pseudo-terminal, fed by a thread from the other end.
class OneTimeInput {
 public:
  virtual ~OneTimeInput() = default;
  // Runs `program` on `args` in `dir` while `bytes` are fed to the device.
  virtual RunResult run(const TempFolder& dir, const char* program,
                        const std::vector<std::string>& args, const std::string& bytes) = 0;
};

class FifoInput : public OneTimeInput {
 public:
  explicit FifoInput(std::string path) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  bool made() const { return made_; }
  RunResult run(const TempFolder& dir, const char* program, const std::vector<std::string>& args,
                const std::string& bytes) override {
    RunningProgram child = startProgram(program, args, dir.path());
    const int fd = openFifoWriter(child, path_);
    EXPECT_GE(fd, 0) << "the program did not open the input";
    if (fd < 0) return RunResult{};
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::thread writer = feed(fd, bytes, "");
    RunResult result = child.wait();
    writer.join();
    return result;
  }

 private:
  std::string path_;
  bool made_ = false;
};

// A pseudo-terminal without echo, in lines: its end-of-file character after the last line ends
// the input as a reader sees it.
class TerminalInput : public OneTimeInput {
 public:
  TerminalInput() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    path_ = name;
    // Held open so that the program's close does not hang the terminal up.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios settings;
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) return;
    settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ECHOE | ECHOK));
    settings.c_lflag |= ICANON;
    settings.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    eof_ = static_cast<char>(settings.c_cc[VEOF]);
    ready_ = tcsetattr(slave_, TCSANOW, &settings) == 0;
  }
  ~TerminalInput() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }
  RunResult run(const TempFolder& dir, const char* program, const std::vector<std::string>& args,
                const std::string& bytes) override {
    RunningProgram child = startProgram(program, args, dir.path());
    std::thread writer = feed(dup(master_), bytes, std::string(1, eof_));
    RunResult result = child.wait();
    writer.join();
    return result;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  char eof_ = 4;
  bool ready_ = false;
};

// An input read from a FIFO or a terminal is checked as tessmend converts it: whole, once.
TEST(OneTimeInputs, CheckAsTheyConvert) {
  TempFolder dir;
  FifoInput fifo(dir / "in.fifo");
  ASSERT_TRUE(fifo.made());
  TerminalInput terminal;
  std::vector<std::pair<std::string, OneTimeInput*>> devices = {{dir / "in.fifo", &fifo}};
  if (terminal.ready()) {
    devices.push_back({terminal.path(), &terminal});
  } else {
    std::cout << "no pseudo-terminal here: only the FIFO is checked\n";
  }
  // 3,000 squares: several blocks of the reader, so that split bytes would spoil both readings.
  const std::string clean = rowOfSquares(3000, false);
  const std::string faulty = rowOfSquares(3000, true);
  writeBytes(dir / "clean.dxf", clean);
  writeBytes(dir / "faulty.dxf", faulty);
  // What the check says of the same bytes in a file, and what tessmend makes of them.
  writeBytes(dir / "batch.txt", "faulty.dxf\nq.dxf\n");
  const RunResult fileCheck = runProgram(TESSMEND_CHECK_EXE, {"batch.txt"}, dir.path());
  ASSERT_EQ(fileCheck.exitStatus, 1);
  writeBytes(dir / "batch.txt", "clean.dxf\nq.dxf\n");
  ASSERT_EQ(runProgram(TESSMEND_EXE, {"batch.txt"}, dir.path()).exitStatus, 0);
  const std::string quads = readBytes(dir / "q.dxf");

  for (const auto& device : devices) {
    SCOPED_TRACE(device.first);
    const std::string batch = device.first + "\nq.dxf\n";
    writeBytes(dir / "batch.txt", batch);
    std::remove((dir / "q.dxf").c_str());
    const RunResult run = device.second->run(dir, TESSMEND_EXE, {"batch.txt"}, clean);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(readBytes(dir / "q.dxf"), quads) << "tessmend does not convert the device whole";
    std::remove((dir / "q.dxf").c_str());

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"batch.txt"}, {"--read=codes", "batch.txt"}}) {
      const RunResult cleanCheck = device.second->run(dir, TESSMEND_CHECK_EXE, args, clean);
      EXPECT_EQ(cleanCheck.out, "0 warnings in 1 pair.\n") << args[0];
      EXPECT_EQ(cleanCheck.exitStatus, 0) << args[0];
      EXPECT_EQ(cleanCheck.err, "") << args[0];
    }

    const RunResult faultyCheck =
        device.second->run(dir, TESSMEND_CHECK_EXE, {"batch.txt"}, faulty);
    std::string expected = fileCheck.out;
    for (std::size_t at = 0; (at = expected.find("faulty.dxf:", at)) != std::string::npos;) {
      expected.replace(at, 10, device.first);
      at += device.first.size();
    }
    EXPECT_EQ(faultyCheck.out, expected);
    EXPECT_EQ(faultyCheck.exitStatus, 1);
  }
}

// Read by group codes, a drawing whose block comes after the INSERT that places it is read
// ahead and read again from the INSERT: a FIFO's bytes are kept for that, and it converts as
// the same bytes in a file do.
TEST(OneTimeInputs, ABlockDefinedAfterItsInsertIsPlacedFromAFifo) {
  TempFolder dir;
  FifoInput fifo(dir / "in.fifo");
  ASSERT_TRUE(fifo.made());
  const std::string face = "  0\n3DFACE\n 10\n1.5\n 11\n2.5\n 12\n3.5\n";
  std::string faces;
  for (int i = 0; i < 8000; ++i) faces += face;  // several blocks of the reader
  const std::string drawing = "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nB\n 10\n10\n" +
                              faces +
                              "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n" +
                              face + face + "  0\nENDBLK\n  0\nENDSEC\n  0\nEOF\n";
  writeBytes(dir / "later.dxf", drawing);
  writeBytes(dir / "batch.txt", "later.dxf\nfile.dxf\nin.fifo\nfifo.dxf\n");
  const RunResult run =
      fifo.run(dir, TESSMEND_PARALLEL_EXE, {"--read=codes", "batch.txt"}, drawing);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find("Total 8002 tris."), std::string::npos) << run.out;
  EXPECT_EQ(readBytes(dir / "fifo.dxf"), readBytes(dir / "file.dxf"));
  // The block's quad, placed 10 along x: no face outside the block has an x of 11.5.
  EXPECT_NE(readBytes(dir / "file.dxf").find("\r\n11.5\r\n"), std::string::npos);
}

// The check reads a FIFO ahead as the run does: it tells the block that follows its INSERT at
// the same lines as for the same bytes in a file.
TEST(OneTimeInputs, TheCheckTellsABlockDefinedAfterItsInsertInAFifo) {
  TempFolder dir;
  FifoInput fifo(dir / "in.fifo");
  ASSERT_TRUE(fifo.made());
  const std::string drawing =
      entitiesBeforeBlocks(insertOf("B", "10"), "B", kFirstFace + kSecondFace);
  const std::string finding =
      ":6: warning: the INSERT at line 6 places block \"B\", defined after it at line 18: the "
      "block is read ahead and placed\n1 warning in 1 pair.\n";
  writeBytes(dir / "later.dxf", drawing);
  writeBytes(dir / "batch.txt", "later.dxf\nfile.dxf\n");
  const RunResult file = runProgram(TESSMEND_CHECK_EXE, {"--read=codes", "batch.txt"}, dir.path());
  EXPECT_EQ(file.out, "later.dxf" + finding);
  writeBytes(dir / "batch.txt", dir / "in.fifo" + "\nfifo.dxf\n");
  const RunResult fed = fifo.run(dir, TESSMEND_CHECK_EXE, {"--read=codes", "batch.txt"}, drawing);
  EXPECT_EQ(fed.out, dir / "in.fifo" + finding);
  EXPECT_EQ(fed.exitStatus, 1);
}

}  // namespace
}  // namespace tessmend_test

#endif
