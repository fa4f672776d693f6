// The public API, called as an embedding program calls it: both overloads give the tool's bytes
// and counts on every bundled and real drawing, many threads convert at once without touching
// each other's results, and failed reads and writes show in the error fields.
#include <gtest/gtest.h>
#include <tessmend/convert.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/dxf_text.h"
#include "support/real_drawings.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

struct Converted {
  std::string bytes;
  tessmend::ConversionResult result;
};

bool sameResult(const tessmend::ConversionResult& a, const tessmend::ConversionResult& b) {
  return a.triangles == b.triangles && a.quads == b.quads && a.readError == b.readError &&
         a.writeError == b.writeError;
}

// A new empty file open for reading and writing. tmpfile on Windows makes its files in the root
// folder under names that threads calling it at once can both get, so there each call has a
// file of its own in a test folder, deleted when it is closed.
std::FILE* scratchFile() {
#ifdef _WIN32
  static TempFolder folder;
  static std::atomic<int> next{0};
  const std::string path = folder / ("scratch" + std::to_string(next++));
  return std::fopen(path.c_str(), "w+bD");
#else
  return std::tmpfile();
#endif
}

// Everything in `file` from its start.
std::string contents(std::FILE* file) {
  std::string bytes;
  std::rewind(file);
  char block[1 << 14];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  return bytes;
}

// Converts `in` through the FILE* overload into a temporary file and reads the output back.
// Without a temporary file the result holds -1 as its write error, which no conversion gives.
Converted convertFile(std::FILE* in, bool extraFace) {
  Converted converted;
  std::FILE* out = scratchFile();
  if (out == nullptr) {
    converted.result.writeError = -1;
    return converted;
  }
  converted.result = tessmend::convertDrawing(in, out, extraFace);
  converted.bytes = contents(out);
  std::fclose(out);
  return converted;
}

// The same for a drawing held in memory: it goes through a temporary file first. Without one
// the result holds -1 as its read error.
Converted convertText(const std::string& drawing, bool extraFace) {
  std::FILE* in = scratchFile();
  if (in == nullptr) {
    Converted failed;
    failed.result.readError = -1;
    return failed;
  }
  std::fwrite(drawing.data(), 1, drawing.size(), in);
  std::rewind(in);
  Converted converted = convertFile(in, extraFace);
  std::fclose(in);
  return converted;
}

Converted convertString(const std::string& drawing, bool extraFace) {
  Converted converted;
  converted.result = tessmend::convertDrawing(drawing, converted.bytes, extraFace);
  return converted;
}

// The report lines of one converted pair, from the counts the library gave.
std::string pairLines(const std::string& in, const std::string& out,
                      const tessmend::ConversionResult& result, bool extraFace) {
  return "Rebuilding quads for " + in + "...\nTotal " + std::to_string(result.triangles) +
         " tris.\nWriting quads to " + out + "\n" + (extraFace ? "Writing extra face...\n" : "") +
         std::to_string(result.quads) + " quads saved to " + out + "...\n\n";
}

// The DXF files of `folder` (by extension, either case), in name order.
std::vector<std::string> drawingsIn(const std::string& folder) {
  std::vector<std::string> drawings;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry.is_regular_file() && extension == ".dxf") {
      drawings.push_back(entry.path().generic_string());
    }
  }
  std::sort(drawings.begin(), drawings.end());
  return drawings;
}

// Runs the tool on all of `drawings` in one batch, without and with the extra face, and checks
// that both overloads give each output file's bytes and the report's counts.
void expectToolsBytes(const std::vector<std::string>& drawings) {
  ASSERT_FALSE(drawings.empty());
  TempFolder dir;
  std::string batch;
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    batch += drawings[i] + "\nout-" + std::to_string(i) + ".dxf\n";
  }
  writeBytes(dir / "batch.txt", batch);

  for (const bool extraFace : {false, true}) {
    SCOPED_TRACE(extraFace ? "with the extra face" : "without the extra face");
    std::vector<std::string> args = {"batch.txt"};
    if (extraFace) args.insert(args.begin(), "-a");
    RunResult run = runProgram(TESSMEND_EXE, args, dir.path());
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_TRUE(consoleToLf(run.out));

    std::string report = kBanner;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
      SCOPED_TRACE(drawings[i]);
      const std::string out = "out-" + std::to_string(i) + ".dxf";
      const std::string written = readBytes(dir / out);

      std::FILE* in = std::fopen(drawings[i].c_str(), "rb");
      ASSERT_NE(in, nullptr);
      const Converted fromFile = convertFile(in, extraFace);
      std::fclose(in);
      const Converted fromString = convertString(readBytes(drawings[i]), extraFace);

      EXPECT_EQ(fromFile.bytes, written);
      EXPECT_EQ(fromString.bytes, written);
      EXPECT_TRUE(sameResult(fromFile.result, fromString.result));
      EXPECT_EQ(fromFile.result.readError, 0);
      EXPECT_EQ(fromFile.result.writeError, 0);
      report += pairLines(drawings[i], out, fromFile.result, extraFace);
    }
    EXPECT_EQ(run.out, report + closing(drawings.size()));
  }
}

TEST(Api, BundledExamplesGiveTheToolsBytes) {
  expectToolsBytes(drawingsIn(TESSMEND_EXAMPLES_DIR));
}

TEST(Api, RealDrawingsGiveTheToolsBytes) {
  const std::vector<std::string> drawings = drawingsIn(TESSMEND_REALDXF_DIR);
  if (drawings.empty()) return withoutRealDrawings(TESSMEND_REALDXF_DIR);
  expectToolsBytes(drawings);
}

// Reads each of `drawings` by group codes through both overloads: the same bytes and the same
// result, where it stops being DXF included. Returns the outputs of the string overload.
std::vector<std::string> expectCodesOverloadsAgree(const std::vector<std::string>& drawings) {
  std::vector<std::string> outputs;
  const tessmend::ConversionOptions options{false, tessmend::Reading::codes};
  for (const std::string& drawing : drawings) {
    SCOPED_TRACE(drawing);
    std::FILE* in = std::fopen(drawing.c_str(), "rb");
    std::FILE* out = scratchFile();
    if (in == nullptr || out == nullptr) {
      ADD_FAILURE() << "cannot open the files";
      if (in != nullptr) std::fclose(in);
      if (out != nullptr) std::fclose(out);
      continue;
    }
    const tessmend::ConversionResult fromFile = tessmend::convertDrawing(in, out, options);
    const std::string fileBytes = contents(out);
    std::fclose(in);
    std::fclose(out);
    std::string stringBytes;
    const tessmend::ConversionResult fromString =
        tessmend::convertDrawing(readBytes(drawing), stringBytes, options);
    EXPECT_TRUE(sameResult(fromFile, fromString));
    EXPECT_EQ(fromFile.notGroupCodeAt, fromString.notGroupCodeAt);
    EXPECT_EQ(fromFile.notGroupCodeInBinary, fromString.notGroupCodeInBinary);
    // A drawing that is not DXF leaves nothing the caller keeps.
    if (fromFile.notGroupCodeAt < 0) {
      EXPECT_EQ(fileBytes, stringBytes);
    }
    outputs.push_back(stringBytes);
  }
  return outputs;
}

TEST(Api, BundledExamplesReadTheSameByGroupCodes) {
  // They are written as exporters write, where the scan and the group codes agree.
  const std::vector<std::string> drawings = drawingsIn(TESSMEND_EXAMPLES_DIR);
  const std::vector<std::string> outputs = expectCodesOverloadsAgree(drawings);
  ASSERT_EQ(outputs.size(), drawings.size());
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    std::string scanned;
    tessmend::convertDrawing(readBytes(drawings[i]), scanned, false);
    EXPECT_EQ(outputs[i], scanned) << drawings[i];
  }
}

TEST(Api, RealDrawingsReadByGroupCodesThroughBothOverloads) {
  const std::vector<std::string> drawings = drawingsIn(TESSMEND_REALDXF_DIR);
  if (drawings.empty()) return withoutRealDrawings(TESSMEND_REALDXF_DIR);
  expectCodesOverloadsAgree(drawings);
}

// Drawing `index` of the thread test: exported quads whose x values belong to this drawing
// alone (1007.25, 2093.25, ...), each seen many times, and whose y and z values all drawings
// share, so that any table of recent values that outlived a call or was shared between calls
// would hand one drawing's text to another. Odd drawings have CR LF line ends.
std::string threadDrawing(int index) {
  constexpr int kQuads = 1500;
  constexpr int kColumns = 40;
  const double base = 1007.25 + 1086.0 * index;
  auto text = [](const char* format, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(buffer);
  };
  // Exporter style (six decimals) in half the drawings, shortest round trip in the others.
  const char* format = index % 4 < 2 ? "%.6f" : "%.17g";
  std::string drawing = kSectionStart;
  for (int i = 0; i < kQuads; ++i) {
    const std::string x0 = text(format, base + 0.5 * (i % kColumns));
    const std::string x1 = text(format, base + 0.5 * (i % kColumns + 1));
    const std::string y0 = text(format, 0.25 * (i / kColumns));
    const std::string y1 = text(format, 0.25 * (i / kColumns + 1));
    const std::string z = text(format, 12.5 * (i % 3));
    drawing += exportedFace(x0 + " " + y0 + " " + z + ", " + x1 + " " + y0 + " " + z + ", " + x1 +
                            " " + y1 + " " + z);
    drawing += exportedFace(x0 + " " + y0 + " " + z + ", " + x1 + " " + y1 + " " + z + ", " + x0 +
                            " " + y1 + " " + z);
  }
  drawing += kSectionEnd;
  return index % 2 == 1 ? withCrLf(drawing) : drawing;
}

TEST(Api, ThreadsConvertingAtOnceGiveTheSingleThreadedBytes) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  std::vector<std::string> drawings;
  std::vector<Converted> expected[2];  // without and with the extra face
  for (int d = 0; d < kThreads; ++d) {
    drawings.push_back(threadDrawing(d));
    for (const bool extraFace : {false, true}) {
      expected[extraFace].push_back(convertString(drawings.back(), extraFace));
    }
    ASSERT_EQ(expected[0].back().result.triangles, 3000);
    ASSERT_EQ(expected[0].back().result.quads, 1500);
  }
  ASSERT_NE(expected[0][0].bytes, expected[0][1].bytes);

  // Round r of thread t converts drawing (t + r) % 8, so the threads are on different drawings
  // at any one time and each moves on to another; the overload and the option alternate.
  std::atomic<int> waiting{kThreads};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      std::string& failure = failures[static_cast<std::size_t>(t)];
      for (int r = 0; r < kRounds; ++r) {
        const auto d = static_cast<std::size_t>((t + r) % kThreads);
        const bool extraFace = (r / 2) % 2 == 1;
        const Converted got = r % 2 == 0 ? convertString(drawings[d], extraFace)
                                         : convertText(drawings[d], extraFace);
        const Converted& want = expected[extraFace][d];
        if ((got.bytes != want.bytes || !sameResult(got.result, want.result)) && failure.empty()) {
          failure = "drawing " + std::to_string(d) + ", round " + std::to_string(r) +
                    (r % 2 == 0 ? ", string" : ", FILE*") + (extraFace ? ", extra face" : "") +
                    ": " + std::to_string(got.bytes.size()) + " bytes, " +
                    std::to_string(got.result.quads) + " quads";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

// A drawing with one quad, as a file in `dir`.
std::string squareFile(const TempFolder& dir) {
  const std::string path = dir / "square.dxf";
  writeBytes(path, kSquare);
  return path;
}

TEST(Api, ReadFailureShowsInReadError) {
#ifdef _WIN32
  GTEST_SKIP() << "the C library here reads nothing from a stream open for writing only, but "
                  "reports no error";
#endif
  TempFolder dir;
  const std::string path = squareFile(dir);
  std::FILE* writeOnly = std::fopen(path.c_str(), "ab");
  ASSERT_NE(writeOnly, nullptr);
  const Converted converted = convertFile(writeOnly, false);
  std::fclose(writeOnly);
  EXPECT_NE(converted.result.readError, 0);
  EXPECT_EQ(converted.result.writeError, 0);
  EXPECT_EQ(converted.result.triangles, 0);
  // The output still ends like a drawing.
  EXPECT_EQ(converted.bytes, writtenFile(""));
  EXPECT_EQ(readBytes(path), kSquare);
}

TEST(Api, WriteFailureShowsInWriteError) {
  TempFolder dir;
  const std::string path = squareFile(dir);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  std::FILE* readOnly = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(readOnly, nullptr);
  const tessmend::ConversionResult result = tessmend::convertDrawing(in, readOnly, false);
  std::fclose(in);
  std::fclose(readOnly);
  EXPECT_NE(result.writeError, 0);
  EXPECT_EQ(result.readError, 0);
  EXPECT_EQ(readBytes(path), kSquare);
}

TEST(Api, FullDeviceShowsAsNoSpace) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full on this system";
  std::FILE* in = scratchFile();
  ASSERT_NE(in, nullptr);
  std::fwrite(kSquare.data(), 1, kSquare.size(), in);
  std::rewind(in);
  const tessmend::ConversionResult result = tessmend::convertDrawing(in, full, false);
  std::fclose(in);
  std::fclose(full);
  EXPECT_EQ(result.writeError, ENOSPC);
  EXPECT_EQ(result.readError, 0);
}

}  // namespace
}  // namespace tessmend_test
