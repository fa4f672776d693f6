// Runs the built program on hostile inputs: huge lines, a file beyond 4 GiB, and a small drawing
// cut or spoiled at every byte. Every run must end normally, report normally, write a complete
// output and leave its input as it was.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/batch_programs.h"
#include "support/dxf_text.h"
#include "support/plain_reader.h"
#include "support/report_text.h"
#include "support/run_program.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSMEND_TEST_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSMEND_TEST_SHADOW_MEMORY 1
#endif
#endif

namespace tessmend_test {
namespace {

// An address-space cap far below the sizes of the inputs; AddressSanitizer and ThreadSanitizer
// reserve terabytes of shadow memory up front, so their builds run uncapped.
#ifdef TESSMEND_TEST_SHADOW_MEMORY
constexpr std::uint64_t kMemoryCap = 0;
#else
constexpr std::uint64_t kMemoryCap = std::uint64_t{64} << 20;
#endif

constexpr std::uint64_t kHugeText = std::uint64_t{300} << 20;

#ifndef _WIN32
// The huge and sparse files are made and checked with POSIX calls, and the memory cap is a
// POSIX resource limit.

// File contents too large to hold: `unit` repeated `count` times, piece after piece.
struct Piece {
  std::string unit;
  std::uint64_t count = 1;
};

// Calls `use` with the bytes of `pieces` in order, in blocks of about a mebibyte.
template <typename Use>
bool forEachBlock(const std::vector<Piece>& pieces, Use use) {
  for (const Piece& piece : pieces) {
    const std::uint64_t perBlock =
        piece.unit.size() >= (1u << 20) ? 1 : (1u << 20) / piece.unit.size();
    std::string block;
    for (std::uint64_t i = 0; i < perBlock && i < piece.count; ++i) block += piece.unit;
    std::uint64_t left = piece.count;
    while (left >= perBlock) {
      if (!use(block)) return false;
      left -= perBlock;
    }
    if (left > 0 && !use(block.substr(0, static_cast<std::size_t>(left) * piece.unit.size()))) {
      return false;
    }
  }
  return true;
}

bool writePieces(const std::string& path, const std::vector<Piece>& pieces) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = forEachBlock(pieces, [&](const std::string& block) {
    return std::fwrite(block.data(), 1, block.size(), file) == block.size();
  });
  return std::fclose(file) == 0 && written;
}

// Whether the file at `path` holds exactly the bytes of `pieces`.
bool holdsPieces(const std::string& path, const std::vector<Piece>& pieces) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string read;
  bool same = forEachBlock(pieces, [&](const std::string& block) {
    read.resize(block.size());
    return std::fread(read.data(), 1, read.size(), file) == read.size() && read == block;
  });
  same = same && std::fgetc(file) == EOF;
  std::fclose(file);
  return same;
}

bool roomFor(const std::string& folder, std::uint64_t bytes) {
  struct statvfs info;
  return statvfs(folder.c_str(), &info) == 0 &&
         std::uint64_t{info.f_bavail} * info.f_frsize > bytes;
}
#endif

bool endsLikeADrawing(const std::string& bytes) {
  const std::string header = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  const std::string footer = "0\r\nENDSEC\r\n0\r\nEOF";
  return bytes.compare(0, header.size(), header) == 0 &&
         bytes.size() >= header.size() + footer.size() &&
         bytes.compare(bytes.size() - footer.size(), footer.size(), footer) == 0;
}

class Faults : public ::testing::TestWithParam<BatchProgram> {
 protected:
  RunResult run(const std::vector<std::string>& args, std::uint64_t cap = 0) {
    RunResult result = runProgram(GetParam().executable, GetParam().with(args), dir.path(), cap);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(consoleToLf(result.out)) << "console lines must end with the platform's line end";
    return result;
  }

  TempFolder dir;
};
TESSMEND_BOTH_PROGRAMS(Faults);

#ifndef _WIN32
TEST_P(Faults, HugeLinesAreReadInBoundedMemory) {
  if (!roomFor(dir.path(), 3 * kHugeText)) GTEST_SKIP() << "no room for two 300 MiB files";
  // Neither file has an LF in the big run, so a reader that kept whole lines would need it all.
  const std::string unit = "  0 3DFACE 10 1.5 20 ";
  const std::vector<Piece> noLineEnd = {{unit, kHugeText / unit.size()}};
  // The worked square, its first value a run of zeros that still reads as 0.
  const std::string firstFace = kFirstFace.substr(0, kFirstFace.find(" 10\n") + 4);
  const std::string afterValue = kFirstFace.substr(kFirstFace.find("0.0\n 20\n") + 3);
  const std::vector<Piece> longValue = {
      {kSectionStart + firstFace}, {"0", kHugeText}, {afterValue + kSecondFace + kSectionEnd}};
  ASSERT_TRUE(writePieces(dir / "noend.dxf", noLineEnd));
  ASSERT_TRUE(writePieces(dir / "long.dxf", longValue));
  writeBytes(dir / "batch.txt", "noend.dxf\na.dxf\nlong.dxf\nb.dxf\n");

  EXPECT_EQ(run({"batch.txt"}, kMemoryCap).out, kBanner + pairReport("noend.dxf", "a.dxf", 0) +
                                                    pairReport("long.dxf", "b.dxf", 2) +
                                                    closing(2));
  EXPECT_EQ(readBytes(dir / "a.dxf"), writtenFile(""));
  EXPECT_EQ(readBytes(dir / "b.dxf"), writtenFile(kSquareQuad));
  EXPECT_TRUE(holdsPieces(dir / "noend.dxf", noLineEnd));
  EXPECT_TRUE(holdsPieces(dir / "long.dxf", longValue));
}

TEST_P(Faults, BatchLineOfNulsIsReadInBoundedMemory) {
  if (!roomFor(dir.path(), 2 * kHugeText)) GTEST_SKIP() << "no room for a 300 MiB file";
  // The path ends at its first NUL, so the rest of the line need not be kept.
  const std::vector<Piece> batch = {{std::string(1, '\0'), kHugeText},
                                    {"\nskipped.dxf\nin.dxf\nout.dxf\n"}};
  ASSERT_TRUE(writePieces(dir / "batch.txt", batch));
  writeBytes(dir / "in.dxf", kSquare);
  EXPECT_EQ(run({"batch.txt"}, kMemoryCap).out,
            kBanner + "Cannot open  for reading (No such file or directory); pair skipped.\n" +
                pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_EQ(readBytes(dir / "out.dxf"), writtenFile(kSquareQuad));
  EXPECT_TRUE(holdsPieces(dir / "batch.txt", batch));
}

TEST_P(Faults, InputBeyondFourGibibytesIsReadToItsEnd) {
  const std::string path = dir / "sparse.dxf";
  const std::string pair = kSquare;
  const off_t hole = (off_t{4} << 30) + (off_t{64} << 20);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = ftruncate(fd, hole) == 0 && lseek(fd, 0, SEEK_END) == hole &&
                    write(fd, pair.data(), pair.size()) == static_cast<ssize_t>(pair.size());
  struct stat before;
  const bool known = fstat(fd, &before) == 0;
  close(fd);
  if (!made || !known || std::uint64_t(before.st_blocks) * 512 > (std::uint64_t{64} << 20)) {
    GTEST_SKIP() << "the file system here keeps no sparse 5 GiB file";
  }
  writeBytes(dir / "batch.txt", "sparse.dxf\nout.dxf\n");

  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("sparse.dxf", "out.dxf", 2) + closing(1));
  EXPECT_EQ(readBytes(dir / "out.dxf"), writtenFile(kSquareQuad));

  // Rereading 5 GiB to compare would double the test's time; the hole is unchanged when no
  // block was allocated in it and the file was not modified, and the tail is compared.
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::string tail(pair.size(), '\0');
  const int in = open(path.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  EXPECT_EQ(pread(in, tail.data(), tail.size(), hole), static_cast<ssize_t>(tail.size()));
  close(in);
  EXPECT_EQ(tail, pair);
}

#endif

TEST_P(Faults, EveryCutAndStrayCharacterGivesACompleteOutput) {
  // Both line ends, so that cuts and stray characters land inside a CR LF as well.
  const std::string fixture = kSectionStart + withCrLf(kFirstFace) + kSecondFace + kSectionEnd;
  const std::size_t secondName = fixture.find("3DFACE", fixture.find("3DFACE") + 1) + 6;

  // Every case's output and count are the plain reading's; where the count can be worked out by
  // hand it is checked against the plain reading too.
  struct Case {
    std::string input;
    long triangles = -1;  // the count worked out by hand, or -1
  };
  std::vector<Case> cases;
  for (std::size_t cut = 0; cut <= fixture.size(); ++cut) {
    // The second "3DFACE" alone starts the second triangle; corners cut off read as 0.
    cases.push_back({fixture.substr(0, cut), cut >= secondName ? 2 : 0});
  }
  for (std::size_t at = 0; at <= fixture.size(); ++at) {
    // A Ctrl-Z ends the input just as the cut at the same place does.
    cases.push_back(
        {fixture.substr(0, at) + '\x1a' + fixture.substr(at), at >= secondName ? 2 : 0});
    for (const char stray : {'\0', '\r'}) {
      cases.push_back({fixture.substr(0, at) + stray + fixture.substr(at)});
    }
  }

  std::string batch;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    writeBytes(dir / ("in" + std::to_string(i) + ".dxf"), cases[i].input);
    batch += "in" + std::to_string(i) + ".dxf\nout" + std::to_string(i) + ".dxf\n";
  }
  writeBytes(dir / "batch.txt", batch);
  const RunResult result = run({"batch.txt"});

  std::string expected = kBanner;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string in = "in" + std::to_string(i) + ".dxf";
    const std::string out = "out" + std::to_string(i) + ".dxf";
    const std::string written = readBytes(dir / out);
    EXPECT_TRUE(endsLikeADrawing(written)) << i;
    EXPECT_EQ(written, plainOutput(cases[i].input, false)) << i;
    EXPECT_EQ(readBytes(dir / in), cases[i].input) << i;
    const long triangles = 2 * static_cast<long>(plainQuads(cases[i].input).size());
    if (cases[i].triangles >= 0) {
      EXPECT_EQ(triangles, cases[i].triangles) << i;
    }
    expected += pairReport(in, out, triangles);
  }
  expected += closing(cases.size());
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(readBytes(dir / ("out" + std::to_string(fixture.size()) + ".dxf")),
            writtenFile(kSquareQuad));
}

}  // namespace
}  // namespace tessmend_test
