// The pieces the batch check stands on: one opening read by two readings at once, and the index
// of earlier pairs' files, which must answer as sameFile does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "batch/named_file.h"
#include "check/file_index.h"
#include "batch/shared_input.h"
#include "dxf/input_stream.h"
#include "platform/files.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

using tessmend::FileHandle;
using tessmend::InputStream;
using tessmend::SharedInput;

// Bytes that are not all alike, so that a reading given the other's bytes or a shifted stretch
// shows; CR LF and a Ctrl-Z stay out, the stream's own rules are not under test.
std::string patterned(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

// Reads `first` and `second` in turn, a character of one then `stride` of the other, so that
// neither runs far ahead; what each read.
std::pair<std::string, std::string> readInTurn(InputStream& first, InputStream& second,
                                               int stride) {
  std::pair<std::string, std::string> read;
  bool firstEnded = false;
  bool secondEnded = false;
  while (!firstEnded || !secondEnded) {
    if (!firstEnded) {
      const int c = first.get();
      if (c == InputStream::kEnd) {
        firstEnded = true;
      } else {
        read.first += static_cast<char>(c);
      }
    }
    for (int i = 0; i < stride && !secondEnded; ++i) {
      const int c = second.get();
      if (c == InputStream::kEnd) {
        secondEnded = true;
      } else {
        read.second += static_cast<char>(c);
      }
    }
  }
  return read;
}

// Each reading of one opening gets every byte, whatever its block size and however far ahead
// the other one is: a file read at offsets.
TEST(SharedInput, EachReadingOfAFileGetsEveryByte) {
  TempFolder dir;
  const std::string text = patterned(300000);
  writeBytes(dir / "in.dxf", text);
  struct Case {
    std::size_t firstBlock;
    std::size_t secondBlock;
    int stride;
  };
  const Case cases[] = {{7, 4096, 1}, {InputStream::kDefaultCapacity, 3, 5}, {1, 1, 1000000}};
  for (const Case& c : cases) {
    int error = 0;
    FileHandle file = tessmend::openForReading(dir / "in.dxf", error);
    ASSERT_TRUE(file);
    SharedInput input(std::move(file));
    SharedInput::Reader firstSource(input);
    SharedInput::Reader secondSource(input);
    InputStream first(firstSource, c.firstBlock);
    InputStream second(secondSource, c.secondBlock);
    const auto read = readInTurn(first, second, c.stride);
    EXPECT_EQ(read.first, text) << c.firstBlock << " " << c.secondBlock;
    EXPECT_EQ(read.second, text) << c.firstBlock << " " << c.secondBlock;
    EXPECT_EQ(first.error(), 0);
    EXPECT_EQ(second.error(), 0);
  }
}

#ifndef _WIN32
// A pipe gives its bytes once: what one reading takes is kept for the other, on two threads.
TEST(SharedInput, EachReadingOfAPipeGetsEveryByte) {
  const std::string text = patterned(1000003);
  for (const std::size_t block : {std::size_t{5}, InputStream::kDefaultCapacity}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n =
            write(ends[1], text.data() + done, std::min<std::size_t>(4099, text.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(ends[1]);
    });
    SharedInput input(FileHandle(fdopen(ends[0], "rb")));
    SharedInput::Reader firstSource(input);
    SharedInput::Reader secondSource(input);
    std::string second;
    std::thread other([&] {
      InputStream in(secondSource, InputStream::kDefaultCapacity);
      for (int c; (c = in.get()) != InputStream::kEnd;) second += static_cast<char>(c);
    });
    InputStream in(firstSource, block);
    std::string first;
    for (int c; (c = in.get()) != InputStream::kEnd;) first += static_cast<char>(c);
    other.join();
    writer.join();
    EXPECT_EQ(first.size(), text.size()) << block;
    EXPECT_TRUE(first == text) << block;
    EXPECT_TRUE(second == text) << block;
    EXPECT_EQ(in.error(), 0);
  }
}
#endif

// The index answers, for every name, with the first earlier name that sameFile takes for the
// same file: by identity, by name in a folder, or by normalised path where the folder is missing.
TEST(FileIndex, AnswersAsSameFileDoes) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "b.dxf", kSquare);
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_hard_link(dir / "a.dxf", dir / "hard.dxf");
#ifndef _WIN32
  std::filesystem::create_symlink("a.dxf", dir / "soft.dxf");
  std::filesystem::create_symlink("new.dxf", dir / "dangling.dxf");
#endif
  const std::vector<std::string> names = {
      "a.dxf",       "b.dxf",         "./a.dxf",        "hard.dxf",
      "soft.dxf",    "new.dxf",       "sub/../new.dxf", "dangling.dxf",
      "sub/new.dxf", "sub/./new.dxf", "none/x.dxf",     "none/../none/x.dxf",
      "none/y.dxf",  "sub",           "a.dxf/x",
  };
  std::vector<tessmend::NamedFile> files;
  for (const std::string& name : names) files.push_back(tessmend::nameFile(dir / name));
  tessmend::FileIndex index;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::int64_t expected = 0;
    for (std::size_t j = 0; j < i && expected == 0; ++j) {
      if (tessmend::sameFile(files[j], files[i])) expected = static_cast<std::int64_t>(j + 1);
    }
    EXPECT_EQ(index.find(files[i]), expected) << names[i];
    index.add(files[i], static_cast<std::int64_t>(i + 1));
  }
  // A name added again keeps its first line.
  index.add(files[0], 99);
  EXPECT_EQ(index.find(files[2]), 1);
}

}  // namespace
}  // namespace tessmend_test
