// A batch file that can be read only once, a FIFO: every program reads it through, once, and
// a part names it by the digest of the very bytes it read.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "batch/sha256.h"
#include "parallel/part_report.h"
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

}  // namespace
}  // namespace tessmend_test

#endif
