// Runs the built program on outputs that already exist, are linked, are not files, or cannot take
// the new bytes, and stops it while it writes. An output is replaced whole or not at all: until the
// new bytes are complete the earlier ones stay, and no temporary file outlives the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSMEND_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSMEND_TEST_SANITIZED 1
#endif
#endif

#include "support/batch_programs.h"
#include "support/dxf_text.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

namespace fs = std::filesystem;

// What an earlier run left in an output; a later run must not cut into it.
const std::string kEarlier = writtenFile(writtenQuad("7. 7. 7., 8. 7. 7., 8. 8. 7., 7. 8. 7."));
// The output of kSquare.
const std::string kSquareOutput = writtenFile(kSquareQuad);

// The lines of a pair that failed while it converted: the three before the failure, the `last`
// line that tells of it, and the empty line.
std::string failedPair(const std::string& in, const std::string& out, long triangles,
                       const std::string& last) {
  return "Rebuilding quads for " + in + "...\nTotal " + std::to_string(triangles) +
         " tris.\nWriting quads to " + out + "\n" + last + "\n\n";
}

std::string writeFailure(const std::string& out, const std::string& reason) {
  return "Error writing " + out + " (" + reason + "); " + out + " left unchanged.";
}

std::string readFailure(const std::string& in, const std::string& out, const std::string& reason) {
  return "Error reading " + in + " (" + reason + "); " + out + " left unchanged.";
}

// What makes two names one file: its volume and its number there.
struct Identity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  bool operator==(const Identity& other) const {
    return known && other.known && device == other.device && number == other.number;
  }
};

// The identity of the file `path` names, following symbolic links.
Identity identityOf(const std::string& path) {
  Identity identity;
#ifdef _WIN32
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    identity.known = true;
    identity.device = info.dwVolumeSerialNumber;
    identity.number = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  }
  CloseHandle(handle);
#else
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.number = static_cast<std::uint64_t>(status.st_ino);
  }
#endif
  return identity;
}

// Temporary outputs carry this in their names, whatever output they stand in for.
bool isTemporaryName(const std::string& name) {
  return name.find(".tessmend-") != std::string::npos;
}

class Output : public ::testing::TestWithParam<BatchProgram> {
 protected:
  // Runs the program in the temporary folder and checks what every run shows: a normal exit,
  // nothing on the error stream, the platform's console line ends (handed back as LF alone).
  RunResult run(const std::vector<std::string>& args) {
    return checked(runProgram(GetParam().executable, GetParam().with(args), dir.path()));
  }
#ifndef _WIN32
  RunResult run(const std::vector<std::string>& args, const ChildSetup& setup) {
    return checked(runProgram(GetParam().executable, GetParam().with(args), dir.path(), setup));
  }
  // Starts the program on batch.txt in the temporary folder.
  RunningProgram start(const ChildSetup& setup = {}) {
    return startProgram(GetParam().executable, GetParam().with({"batch.txt"}), dir.path(), setup);
  }
#endif
  static RunResult checked(RunResult result) {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(consoleToLf(result.out)) << "console lines must end with the platform's line end";
    return result;
  }

  void put(const std::string& name, const std::string& bytes) {
    writeBytes(dir / name, bytes);
  }
  std::string get(const std::string& name) {
    return readBytes(dir / name);
  }

  // Whether the file `name` holds exactly `expected`; says where it differs rather than
  // printing what may be megabytes of a cut drawing.
  ::testing::AssertionResult holds(const std::string& name, const std::string& expected) {
    bool exists = false;
    const std::string bytes = readBytes(dir / name, &exists);
    if (!exists) return ::testing::AssertionFailure() << name << " does not exist";
    if (bytes == expected) return ::testing::AssertionSuccess();
    std::size_t same = 0;
    while (same < bytes.size() && same < expected.size() && bytes[same] == expected[same]) ++same;
    return ::testing::AssertionFailure()
           << name << " holds " << bytes.size() << " bytes, not the " << expected.size()
           << " expected, and differs from byte " << same << " on";
  }

  // The temporary outputs anywhere under the folder, as paths relative to it.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(dir.path(), error), end; entry != end;
         entry.increment(error)) {
      if (isTemporaryName(entry->path().filename().string())) {
        found.push_back(entry->path().lexically_relative(dir.path()).generic_string());
      }
    }
    return found;
  }

  TempFolder dir;
};
TESSMEND_BOTH_PROGRAMS(Output);

const std::vector<std::string> kNone;

TEST_P(Output, ExistingOutputIsReplacedByTheNewFile) {
  put("in.dxf", kSquare);
  put("out.dxf", kEarlier);
  put("batch.txt", "in.dxf\nout.dxf\n");
  const Identity before = identityOf(dir / "out.dxf");
  ASSERT_TRUE(before.known);
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_FALSE(identityOf(dir / "out.dxf") == before) << "the output was written where it stood";
  EXPECT_EQ(temporaries(), kNone);
}

TEST_P(Output, OutputHeldOpenByAnotherProgramKeepsItsBytes) {
#ifndef _WIN32
  GTEST_SKIP() << "only Windows refuses to replace a file that another program holds open";
#else
  put("in.dxf", kSquare);
  put("out.dxf", kEarlier);
  put("batch.txt", "in.dxf\nout.dxf\n");
  // The C library opens files without sharing delete access, so no one may replace this one.
  // (Wine refuses to replace a file that any process holds open, whatever it shares.)
  std::FILE* held = std::fopen((dir / "out.dxf").c_str(), "rb");
  ASSERT_NE(held, nullptr);
  const RunResult result = run({"batch.txt"});
  std::fclose(held);
  EXPECT_EQ(result.out,
            kBanner +
                failedPair("in.dxf", "out.dxf", 2, writeFailure("out.dxf", "Permission denied")) +
                closing(0));
  EXPECT_TRUE(holds("out.dxf", kEarlier));
  EXPECT_EQ(temporaries(), kNone);
#endif
}

TEST_P(Output, ReadFailureLeavesTheEarlierOutput) {
  // Reading a process's own memory image from offset 0 fails with EIO, where there is one.
#ifdef _WIN32
  GTEST_SKIP() << "no file that fails to read on this system";
#endif
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
  put("out.dxf", kEarlier);
  put("batch.txt", "/proc/self/mem\nout.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out,
            kBanner +
                failedPair("/proc/self/mem", "out.dxf", 0,
                           readFailure("/proc/self/mem", "out.dxf", "Input/output error")) +
                closing(0));
  EXPECT_TRUE(holds("out.dxf", kEarlier));
  EXPECT_EQ(temporaries(), kNone);
}

#ifndef _WIN32

// A drawing of `pairs` copies of the worked square's two triangles, written in blocks of about a
// mebibyte; false if it could not be written.
bool writeSquares(const std::string& path, int pairs) {
  const std::string pair = kFirstFace + kSecondFace;
  const int perBlock = static_cast<int>((std::size_t{1} << 20) / pair.size());
  std::string block;
  for (int i = 0; i < perBlock; ++i) block += pair;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fputs(kSectionStart.c_str(), file) >= 0;
  for (int left = pairs; written && left > 0; left -= perBlock) {
    const std::size_t size =
        pair.size() * static_cast<std::size_t>(left < perBlock ? left : perBlock);
    written = std::fwrite(block.data(), 1, size, file) == size;
  }
  written = written && std::fputs(kSectionEnd.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

// Whether `name` is a temporary output's for the output file named `output`: a dot, `output`,
// ".tessmend-" and six ASCII letters or digits.
bool isTemporaryNameFor(const std::string& name, const std::string& output) {
  const std::string stem = "." + output + ".tessmend-";
  if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string octal(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", value);
  return text;
}

// The permission bits of the file `path` names, in octal, or "none" if there is no such file.
std::string permissionsOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "none";
  return octal(static_cast<unsigned>(status.st_mode & 07777));
}

// An open file descriptor, closed when the object goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

constexpr auto kPatience = std::chrono::seconds(10);

// Asks `done` every millisecond until it answers true, or false for good, or kPatience passes;
// returns its last answer. `done` sets the bool it is given to make a false answer final.
template <typename Done>
bool pollUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool settled = false;
  for (;;) {
    const bool answer = done(settled);
    if (answer || settled || std::chrono::steady_clock::now() > deadline) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Opens the write end of the FIFO `path` as soon as `child` has opened it for reading; -1 if the
// child ends first or does not open it in time.
int openFifoWriter(RunningProgram& child, const std::string& path) {
  int fd = -1;
  pollUntil([&](bool& settled) {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    settled = fd < 0 && (errno != ENXIO || child.ended());
    return fd >= 0;
  });
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Writes all of `text` to `fd`; false if that fails, for instance because the reader has gone.
// SIGPIPE is ignored meanwhile, so that a reader that died does not end this process too.
bool writeAll(int fd, const std::string& text) {
  struct sigaction ignore {};
  struct sigaction earlier {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &earlier);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  sigaction(SIGPIPE, &earlier, nullptr);
  return done == text.size();
}

struct EndingSignal {
  int number;
  const char* name;
};

// The signals that end the program: all but SIGKILL can be caught, and must not leave a
// temporary file behind.
const EndingSignal kEndingSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGKILL, "SIGKILL"}};

class OutputWhileRunning : public Output {
 protected:
  // Waits until `child` has made a temporary output somewhere in the folder. Fails at once if the
  // child ends first, or if `output` stops holding `earlier` before then, as it does when a
  // program opens its output where it stands.
  ::testing::AssertionResult awaitTemporary(RunningProgram& child, const std::string& output,
                                            const std::string& earlier) {
    const char* failure = "no temporary output appeared in time";
    const bool appeared = pollUntil([&](bool& settled) {
      if (!temporaries().empty()) return true;
      settled = true;
      if (get(output) != earlier) {
        failure = "the output was cut where it stands before any temporary file appeared";
      } else if (child.ended()) {
        failure = "the program ended before any temporary file appeared";
      } else {
        settled = false;
      }
      return false;
    });
    if (appeared) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failure;
  }

  // Sends `signal` to `child`, which is converting into out.dxf over kEarlier, and checks that
  // the signal ended it, out.dxf kept its bytes and, unless the signal could not be caught, no
  // temporary file was left. Removes any that was, for the next run.
  void expectEndedBy(RunningProgram& child, const EndingSignal& signal) {
    ASSERT_TRUE(child.sendSignal(signal.number));
    const RunResult result = child.wait();
    EXPECT_TRUE(WIFSIGNALED(result.waitStatus)) << "exit status " << result.exitStatus;
    if (WIFSIGNALED(result.waitStatus)) {
      EXPECT_EQ(WTERMSIG(result.waitStatus), signal.number)
          << strsignal(WTERMSIG(result.waitStatus));
    }
    EXPECT_TRUE(holds("out.dxf", kEarlier));
    if (signal.number != SIGKILL) {
      EXPECT_EQ(temporaries(), kNone);
    }
    for (const std::string& left : temporaries()) fs::remove(dir / left);
  }
};
TESSMEND_BOTH_PROGRAMS(OutputWhileRunning);

TEST_P(OutputWhileRunning, EndingSignalDuringAConversionLeavesTheEarlierOutput) {
  // 45 MB of input: a tenth of a second of converting even in a fast build.
  ASSERT_TRUE(writeSquares(dir / "big.dxf", 200000));
  put("batch.txt", "big.dxf\nout.dxf\n");
  for (const EndingSignal& signal : kEndingSignals) {
    SCOPED_TRACE(signal.name);
    put("out.dxf", kEarlier);
    RunningProgram child = start();
    const ::testing::AssertionResult appeared = awaitTemporary(child, "out.dxf", kEarlier);
    EXPECT_TRUE(appeared);
    if (appeared) expectEndedBy(child, signal);
  }
}

TEST_P(OutputWhileRunning, EndingSignalWhileWaitingForInputLeavesTheEarlierOutput) {
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("batch.txt", "in.fifo\nout.dxf\n");
  for (const EndingSignal& signal : kEndingSignals) {
    SCOPED_TRACE(signal.name);
    put("out.dxf", kEarlier);
    RunningProgram child = start();
    // The first face and no more: the program then waits in the middle of the drawing.
    Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
    EXPECT_GE(writer.get(), 0) << "the program did not open its input";
    if (writer.get() < 0) continue;
    EXPECT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
    const ::testing::AssertionResult appeared = awaitTemporary(child, "out.dxf", kEarlier);
    EXPECT_TRUE(appeared);
    if (appeared) expectEndedBy(child, signal);
  }
}

TEST_P(OutputWhileRunning, HangupIgnoredByTheStarterStaysIgnored) {
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("batch.txt", "in.fifo\nout.dxf\n");
  put("out.dxf", kEarlier);
  ChildSetup setup;
  setup.ignoredSignals = {SIGHUP};
  RunningProgram child = start(setup);
  Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
  ASSERT_GE(writer.get(), 0) << "the program did not open its input";
  ASSERT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
  ASSERT_TRUE(awaitTemporary(child, "out.dxf", kEarlier));
  // The hangup arrives while the program waits for the rest, which comes after it.
  ASSERT_TRUE(child.sendSignal(SIGHUP));
  EXPECT_TRUE(writeAll(writer.get(), kSecondFace + kSectionEnd));
  writer.close();
  const RunResult result = child.wait();
  EXPECT_FALSE(WIFSIGNALED(result.waitStatus)) << strsignal(WTERMSIG(result.waitStatus));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kBanner + pairReport("in.fifo", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_EQ(temporaries(), kNone);
}

TEST_P(OutputWhileRunning, TemporaryFileIsNamedAfterTheOutputInTheFolderOfTheFileItReplaces) {
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "links");
  fs::create_directory(dir / "targets");
  fs::create_symlink("../targets/out.dxf", dir / "links/out.dxf");
  struct Case {
    const char* output;  // the path in the batch file
    const char* file;    // the file it names
    const char* folder;  // where that file is
  };
  const Case cases[] = {
      {"out.dxf", "out.dxf", ""},
      {"sub/out.dxf", "sub/out.dxf", "sub"},
      {"links/out.dxf", "targets/out.dxf", "targets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    put(c.file, kEarlier);
    put("batch.txt", std::string("in.fifo\n") + c.output + "\n");
    RunningProgram child = start();
    Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
    EXPECT_GE(writer.get(), 0) << "the program did not open its input";
    if (writer.get() < 0) continue;
    EXPECT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
    const ::testing::AssertionResult appeared = awaitTemporary(child, c.file, kEarlier);
    EXPECT_TRUE(appeared);
    if (!appeared) continue;

    const std::vector<std::string> made = temporaries();
    ASSERT_EQ(made.size(), 1u);
    const fs::path temporary = made[0];
    EXPECT_EQ(temporary.parent_path().generic_string(), c.folder) << temporary;
    EXPECT_TRUE(isTemporaryNameFor(temporary.filename().string(), "out.dxf")) << temporary;

    EXPECT_TRUE(writeAll(writer.get(), kSecondFace + kSectionEnd));
    writer.close();
    const RunResult result = checked(child.wait());
    EXPECT_EQ(result.out, kBanner + pairReport("in.fifo", c.output, 2) + closing(1));
    EXPECT_TRUE(holds(c.file, kSquareOutput));
    EXPECT_EQ(temporaries(), kNone);
  }
}

#ifdef __linux__
// A tmpfs of `size` (as mount's size option gives it) mounted on `folder` while the object lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~SmallDisk() {
    // Detached, the mount goes even if something still has a file open on it.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};
#endif

TEST_P(Output, OutputThatDoesNotFitOnItsDiskKeepsItsEarlierBytes) {
#ifndef __linux__
  GTEST_SKIP() << "a small disk is made here only on Linux";
#else
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // Pairs that run at once share the disk's space: which fails is a matter of timing.
  if (GetParam().executable != kTessmend.executable) GTEST_SKIP() << "one pair at a time only";
  fs::create_directory(dir / "disk");
  const SmallDisk disk(dir / "disk", "64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(disk.error());
  // 1000 quads make 107 kB of output; the next pair's small output fits once the space that
  // the failed one took is given back.
  ASSERT_TRUE(writeSquares(dir / "big.dxf", 1000));
  put("in.dxf", kSquare);
  put("disk/out.dxf", kEarlier);
  put("batch.txt", "big.dxf\ndisk/out.dxf\nin.dxf\ndisk/next.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out,
            kBanner +
                failedPair("big.dxf", "disk/out.dxf", 2000,
                           writeFailure("disk/out.dxf", "No space left on device")) +
                pairReport("in.dxf", "disk/next.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("disk/out.dxf", kEarlier));
  EXPECT_TRUE(holds("disk/next.dxf", kSquareOutput));
  EXPECT_EQ(temporaries(), kNone);
#endif
}

TEST_P(Output, OutputPastTheFileSizeCapKeepsItsEarlierBytesUnlessWrittenInPlace) {
  // The cap stands in for a full disk wherever no small one can be mounted. A hard-linked output
  // is written where it stands, and is then cut as it always was.
  ASSERT_TRUE(writeSquares(dir / "big.dxf", 1000));
  put("in.dxf", kSquare);
  struct Case {
    const char* output;
    bool linked;
    std::string last;
  };
  const Case cases[] = {
      {"out.dxf", false, writeFailure("out.dxf", "File too large")},
      {"linked.dxf", true, "Error writing linked.dxf (File too large); output incomplete."},
  };
  ChildSetup setup;
  setup.fileSizeLimit = std::uint64_t{64} << 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    put(c.output, kEarlier);
    if (c.linked) fs::create_hard_link(dir / c.output, dir / "other.dxf");
    const Identity before = identityOf(dir / c.output);
    put("batch.txt", std::string("big.dxf\n") + c.output + "\nin.dxf\nnext.dxf\n");
    EXPECT_EQ(run({"batch.txt"}, setup).out, kBanner +
                                                 failedPair("big.dxf", c.output, 2000, c.last) +
                                                 pairReport("in.dxf", "next.dxf", 2) + closing(1));
    if (c.linked) {
      EXPECT_TRUE(identityOf(dir / c.output) == before);
      EXPECT_EQ(fs::hard_link_count(dir / c.output), 2u);
      EXPECT_FALSE(holds(c.output, kEarlier));
    } else {
      EXPECT_TRUE(holds(c.output, kEarlier));
    }
    EXPECT_TRUE(holds("next.dxf", kSquareOutput));
    EXPECT_EQ(temporaries(), kNone);
  }
}

TEST_P(Output, ReplacedOutputKeepsItsModeAndOwnerWhileANewOneFollowsTheMask) {
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nout.dxf\n");
  // As root the earlier output belongs to another user, whom only a program that sets the owner
  // keeps; otherwise it is this process's.
  uid_t owner = geteuid();
  gid_t group = getegid();
  if (owner == 0) {
    if (const passwd* nobody = getpwnam("nobody")) {
      owner = nobody->pw_uid;
      group = nobody->pw_gid;
    }
  }
  struct Case {
    bool existing;
    mode_t mode;  // of the existing output
    int mask;     // the program's file-mode creation mask
    const char* expected;
  };
  const Case cases[] = {
      {true, 0640, 022, "0640"}, {true, 0604, 077, "0604"}, {true, 0666, 022, "0666"},
      {false, 0, 022, "0644"},   {false, 0, 077, "0600"},   {false, 0, 0, "0666"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.existing ? "existing output, " : "new output, ") + "mask " +
                 octal(static_cast<unsigned>(c.mask)) + ", expecting " + c.expected);
    fs::remove(dir / "out.dxf");
    Identity before;
    if (c.existing) {
      put("out.dxf", kEarlier);
      ASSERT_EQ(chmod((dir / "out.dxf").c_str(), c.mode), 0);
      ASSERT_EQ(chown((dir / "out.dxf").c_str(), owner, group), 0);
      before = identityOf(dir / "out.dxf");
    }
    ChildSetup setup;
    setup.fileModeMask = c.mask;
    EXPECT_EQ(run({"batch.txt"}, setup).out,
              kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
    EXPECT_TRUE(holds("out.dxf", kSquareOutput));
    EXPECT_EQ(permissionsOf(dir / "out.dxf"), c.expected);
    struct stat status;
    ASSERT_EQ(stat((dir / "out.dxf").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.existing ? owner : geteuid());
    EXPECT_EQ(status.st_gid, c.existing ? group : getegid());
    if (c.existing) {
      EXPECT_FALSE(identityOf(dir / "out.dxf") == before)
          << "the output was written where it stood";
    }
    EXPECT_EQ(temporaries(), kNone);
  }
}

TEST_P(Output, SymbolicLinkOutputStaysALinkToTheReplacedFile) {
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nout.dxf\n");
  fs::create_directory(dir / "targets");
  fs::create_symlink("targets/out.dxf", dir / "out.dxf");
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a link to no file yet" : "a link to an earlier output");
    fs::remove(dir / "targets/out.dxf");
    if (!dangling) put("targets/out.dxf", kEarlier);
    const Identity before = identityOf(dir / "targets/out.dxf");
    EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
    EXPECT_TRUE(fs::is_symlink(dir / "out.dxf"));
    EXPECT_EQ(fs::read_symlink(dir / "out.dxf").generic_string(), "targets/out.dxf");
    EXPECT_TRUE(holds("targets/out.dxf", kSquareOutput));
    if (!dangling) {
      EXPECT_FALSE(identityOf(dir / "targets/out.dxf") == before)
          << "the target was written where it stood";
    }
    EXPECT_EQ(temporaries(), kNone);
  }
}

TEST_P(Output, HardLinkedOutputIsWrittenInPlace) {
  // Replacing it would part it from its other names.
  put("in.dxf", kSquare);
  put("out.dxf", kEarlier);
  fs::create_hard_link(dir / "out.dxf", dir / "other.dxf");
  put("batch.txt", "in.dxf\nout.dxf\n");
  const Identity before = identityOf(dir / "out.dxf");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_TRUE(holds("other.dxf", kSquareOutput));
  EXPECT_TRUE(identityOf(dir / "out.dxf") == before);
  EXPECT_EQ(fs::hard_link_count(dir / "out.dxf"), 2u);
  EXPECT_EQ(temporaries(), kNone);
}

TEST_P(Output, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
  put("in.dxf", kSquare);
  // The FIFO comes first: a program that replaced it would replace the system's /dev/null too.
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0) << std::strerror(errno);
  // A reader is there before the program starts, and the output fits in the FIFO's buffer.
  Descriptor reader(open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_GE(reader.get(), 0) << std::strerror(errno);
  put("batch.txt", "in.dxf\nout.fifo\n");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", "out.fifo", 2) + closing(1));
  std::string received(2 * kSquareOutput.size(), '\0');
  const ssize_t size = read(reader.get(), received.data(), received.size());
  received.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  EXPECT_EQ(received, kSquareOutput);
  ASSERT_TRUE(fs::is_fifo(fs::symlink_status(dir / "out.fifo"))) << "the FIFO was replaced";

  put("batch.txt", "in.dxf\n/dev/null\n");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", "/dev/null", 2) + closing(1));
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
  EXPECT_EQ(temporaries(), kNone);
}

// Sets `setup` to run the program as a user whom file modes bind, and says whether that could be
// arranged (`why` not). As root that is `nobody`, who must be able to run the program; any other
// user is bound already.
bool runAsUserBoundByModes(ChildSetup& setup, const std::string& folder, std::string& why) {
  if (geteuid() != 0) return true;
  if (getpwnam("nobody") == nullptr) {
    why = "root may write any file, and there is no user nobody to run the program as";
    return false;
  }
  setup.user = "nobody";
  RunResult probe = runProgram(TESSMEND_EXE, {}, folder, setup);
  consoleToLf(probe.out);
  if (probe.exitStatus != 0 || probe.out != kBanner + kUsage) {
    why =
        "root may write any file, and nobody cannot run the program here (is its build folder "
        "closed to other users?)";
    return false;
  }
  return true;
}

TEST_P(Output, OutputInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  ChildSetup setup;
  std::string why;
  if (!runAsUserBoundByModes(setup, dir.path(), why)) GTEST_SKIP() << why;
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nclosed/out.dxf\n");
  fs::create_directory(dir / "closed");
  put("closed/out.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "closed/out.dxf").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / "closed").c_str(), 0555), 0);
  const Identity before = identityOf(dir / "closed/out.dxf");
  EXPECT_EQ(run({"batch.txt"}, setup).out,
            kBanner + pairReport("in.dxf", "closed/out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("closed/out.dxf", kSquareOutput));
  EXPECT_TRUE(identityOf(dir / "closed/out.dxf") == before);
  EXPECT_EQ(temporaries(), kNone);
}

TEST_P(Output, ReadOnlyOutputIsRefusedEvenWhereItCouldBeReplaced) {
  ChildSetup setup;
  std::string why;
  if (!runAsUserBoundByModes(setup, dir.path(), why)) GTEST_SKIP() << why;
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nshared/out.dxf\n");
  // Its folder takes new files from anyone, so a rename could replace it; the file's mode says no.
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
  put("shared/out.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "shared/out.dxf").c_str(), 0444), 0);
  const Identity before = identityOf(dir / "shared/out.dxf");
  EXPECT_EQ(run({"batch.txt"}, setup).out,
            kBanner +
                "Cannot open shared/out.dxf for writing (Permission denied); pair skipped.\n" +
                closing(0));
  EXPECT_TRUE(holds("shared/out.dxf", kEarlier));
  EXPECT_TRUE(identityOf(dir / "shared/out.dxf") == before);
  EXPECT_EQ(temporaries(), kNone);
}

TEST_P(Output, ReplacedOutputWhoseOwnerCannotBeGivenIsLeftUnchanged) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user is made here only as root";
  ChildSetup setup;
  std::string why;
  if (!runAsUserBoundByModes(setup, dir.path(), why)) GTEST_SKIP() << why;
  // nobody may replace root's file in a folder open to all, but cannot give the new one to root.
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nshared/out.dxf\n");
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
  put("shared/out.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "shared/out.dxf").c_str(), 0666), 0);
  const Identity before = identityOf(dir / "shared/out.dxf");
  EXPECT_EQ(run({"batch.txt"}, setup).out,
            kBanner +
                failedPair("in.dxf", "shared/out.dxf", 2,
                           writeFailure("shared/out.dxf", "Operation not permitted")) +
                closing(0));
  EXPECT_TRUE(holds("shared/out.dxf", kEarlier));
  EXPECT_TRUE(identityOf(dir / "shared/out.dxf") == before);
  EXPECT_EQ(permissionsOf(dir / "shared/out.dxf"), "0666");
  EXPECT_EQ(temporaries(), kNone);
}

// The line of a pair skipped because its output cannot be opened for writing.
std::string writeRefusal(const std::string& out, const std::string& reason) {
  return "Cannot open " + out + " for writing (" + reason + "); pair skipped.\n";
}

// A link in a folder anyone may write, with its sticky bit, is followed only when its owner is the
// program's user or the folder's owner, as the kernel follows links for its own opens, whatever
// the system's setting; links elsewhere are followed whoever owns them.
TEST_P(Output, LinkPlantedInAFolderOthersMayWriteIsRefusedAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user is made here only as root";
  put("in.dxf", kSquare);
  put("secret.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "secret.dxf").c_str(), 0600), 0);
  fs::create_directory(dir / "pub");
  ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
  fs::create_directory(dir / "open");
  ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);
  for (const char* link : {"pub/planted.dxf", "pub/own.dxf", "open/planted.dxf"}) {
    fs::create_symlink("../secret.dxf", dir / link);
  }
  // A link to the planted one, which the walk meets on its second step, and a planted link to
  // a folder, on the way to the output's name.
  fs::create_symlink("pub/planted.dxf", dir / "toPlanted.dxf");
  fs::create_symlink("..", dir / "pub/up");
  for (const char* link : {"pub/planted.dxf", "open/planted.dxf", "pub/up"}) {
    ASSERT_EQ(lchown((dir / link).c_str(), 65534, 65534), 0);
  }
  put("batch.txt", "in.dxf\npub/planted.dxf\nin.dxf\ntoPlanted.dxf\nin.dxf\npub/up/out.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + writeRefusal("pub/planted.dxf", "Permission denied") +
                                        writeRefusal("toPlanted.dxf", "Permission denied") +
                                        writeRefusal("pub/up/out.dxf", "Permission denied") +
                                        closing(0));
  EXPECT_FALSE(fs::exists(dir / "out.dxf"));
  EXPECT_TRUE(holds("secret.dxf", kEarlier));
  EXPECT_EQ(permissionsOf(dir / "secret.dxf"), "0600");
  EXPECT_TRUE(fs::is_symlink(dir / "pub/planted.dxf"));
  EXPECT_EQ(temporaries(), kNone);

  // The folder's owner's link, and any link in a folder without the sticky bit, are followed.
  put("batch.txt", "in.dxf\npub/own.dxf\nin.dxf\nopen/planted.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", "pub/own.dxf", 2) +
                                        pairReport("in.dxf", "open/planted.dxf", 2) + closing(2));
  EXPECT_TRUE(holds("secret.dxf", kSquareOutput));
  EXPECT_EQ(permissionsOf(dir / "secret.dxf"), "0600");
  EXPECT_EQ(temporaries(), kNone);
}

// As an ordinary user, the folder's owner's link is followed too, and a third user's is not.
TEST_P(Output, LinkOfAThirdUserInAFolderOthersMayWriteIsRefusedToAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users are made here only as root";
  ChildSetup setup;
  std::string why;
  if (!runAsUserBoundByModes(setup, dir.path(), why)) GTEST_SKIP() << why;
  put("in.dxf", kSquare);
  fs::create_directory(dir / "pub");
  ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
  put("pub/target.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "pub/target.dxf").c_str(), 0666), 0);
  fs::create_symlink("target.dxf", dir / "pub/third.dxf");
  fs::create_symlink("target.dxf", dir / "pub/owners.dxf");
  // daemon's number on Debian: neither the program's user nor the folder's owner.
  ASSERT_EQ(lchown((dir / "pub/third.dxf").c_str(), 1, 1), 0);
  put("batch.txt", "in.dxf\npub/third.dxf\n");
  EXPECT_EQ(run({"batch.txt"}, setup).out,
            kBanner + writeRefusal("pub/third.dxf", "Permission denied") + closing(0));
  EXPECT_TRUE(holds("pub/target.dxf", kEarlier));
  // Root's own file is written in place: nobody cannot make the new file root's.
  fs::create_hard_link(dir / "pub/target.dxf", dir / "pub/second.dxf");
  put("batch.txt", "in.dxf\npub/owners.dxf\n");
  EXPECT_EQ(run({"batch.txt"}, setup).out,
            kBanner + pairReport("in.dxf", "pub/owners.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("pub/target.dxf", kSquareOutput));
  EXPECT_EQ(temporaries(), kNone);
}

// A FIFO that no program reads would hold a run for ever: the pair is skipped at once with the
// system's reason, and the batch goes on.
TEST_P(Output, FifoThatNoProgramReadsIsSkippedWithoutWaiting) {
  put("in.dxf", kSquare);
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("batch.txt", "in.dxf\nout.fifo\nin.dxf\nout.dxf\n");
  RunningProgram program = start();
  ASSERT_TRUE(program.started());
  for (int wait = 0; wait < 200 && !program.ended(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!program.ended()) {
    program.sendSignal(SIGKILL);
    FAIL() << "the program still waits on the FIFO after ten seconds";
  }
  const RunResult result = checked(program.wait());
  EXPECT_EQ(result.out, kBanner + writeRefusal("out.fifo", "No such device or address") +
                            pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "out.fifo")));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_EQ(temporaries(), kNone);
}

#if defined(TESSMEND_REFUSE_FCHMOD_LIBRARY) || defined(TESSMEND_REFUSE_TMPFILE_LIBRARY)
// Sets an environment variable for the children this test starts, and puts it back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    const char* earlier = std::getenv(name);
    had_ = earlier != nullptr;
    if (had_) earlier_ = earlier;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, earlier_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string earlier_;
};

// Preloads `library` into the programs a test starts while the object lives.
class Preloaded {
 public:
  explicit Preloaded(const char* library)
      : preload_("LD_PRELOAD", library),
        // AddressSanitizer's runtime wants to come first, which a preloaded library does not let
        // it.
        sanitizer_("ASAN_OPTIONS", earlier("ASAN_OPTIONS") + ":verify_asan_link_order=0") {}

 private:
  static std::string earlier(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  }
  ScopedVariable preload_;
  ScopedVariable sanitizer_;
};
#endif

TEST_P(Output, ReplacedOutputWhoseModeCannotBeGivenIsLeftUnchanged) {
#ifndef TESSMEND_REFUSE_FCHMOD_LIBRARY
  GTEST_SKIP() << "the library that makes fchmod fail is built on Linux only";
#else
  // The library given to the program makes every fchmod fail with EPERM.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  const ScopedVariable preload("LD_PRELOAD", TESSMEND_REFUSE_FCHMOD_LIBRARY);
  // AddressSanitizer's runtime wants to come first, which a preloaded library does not let it.
  const ScopedVariable sanitizer("ASAN_OPTIONS",
                                 std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
                                     ":verify_asan_link_order=0");
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nout.dxf\nin.dxf\nsame.dxf\nin.dxf\nnew.dxf\n");
  put("out.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "out.dxf").c_str(), 0644), 0);
  // A file whose mode is the new file's already needs no fchmod.
  put("same.dxf", kEarlier);
  ASSERT_EQ(chmod((dir / "same.dxf").c_str(), 0600), 0);
  ChildSetup setup;
  setup.fileModeMask = 022;
  EXPECT_EQ(
      run({"batch.txt"}, setup).out,
      kBanner +
          failedPair("in.dxf", "out.dxf", 2, writeFailure("out.dxf", "Operation not permitted")) +
          pairReport("in.dxf", "same.dxf", 2) + pairReport("in.dxf", "new.dxf", 2) + closing(2));
  EXPECT_TRUE(holds("out.dxf", kEarlier));
  EXPECT_EQ(permissionsOf(dir / "out.dxf"), "0644");
  EXPECT_TRUE(holds("same.dxf", kSquareOutput));
  EXPECT_EQ(permissionsOf(dir / "same.dxf"), "0600");
  EXPECT_TRUE(holds("new.dxf", kSquareOutput));
  EXPECT_EQ(permissionsOf(dir / "new.dxf"), "0644");
  EXPECT_EQ(temporaries(), kNone);
#endif
}

// Folders nested below `top` whose path, with the name `name` in the last, is `length` bytes:
// longer than any one call takes once a temporary name's 17 more bytes are added to it.
class DeepFolders {
 public:
  DeepFolders(const std::string& top, std::size_t length, const std::string& name)
      : top_(top), name_(name) {
    // Names of up to 240 bytes, each with its separator, then the file's name.
    std::size_t left = length - name.size();
    while (left > 0) {
      const std::size_t size = std::min<std::size_t>(241, left) - 1;
      names_.push_back(std::string(size, static_cast<char>('a' + names_.size() % 26)));
      left -= size + 1;
    }
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (const std::string& step : names_) {
      if (folder < 0) break;
      mkdirat(folder, step.c_str(), 0755);
      const int next = openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY);
      close(folder);
      folder = next;
    }
    made_ = folder >= 0;
    if (folder >= 0) close(folder);
  }
  ~DeepFolders() {
    // Each folder is emptied through its parent's descriptor: no path here fits one call.
    std::vector<int> chain = {open(top_.c_str(), O_RDONLY | O_DIRECTORY)};
    for (const std::string& step : names_) {
      chain.push_back(
          chain.back() < 0 ? -1 : openat(chain.back(), step.c_str(), O_RDONLY | O_DIRECTORY));
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
      if (chain[i] < 0) continue;
      if (i + 1 == chain.size()) removeEntries(chain[i]);
      if (i > 0 && chain[i - 1] >= 0) unlinkat(chain[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
      close(chain[i]);
    }
  }
  DeepFolders(const DeepFolders&) = delete;
  DeepFolders& operator=(const DeepFolders&) = delete;

  bool made() const { return made_; }
  // The path of the file, relative to `top`.
  std::string path() const {
    std::string path;
    for (const std::string& step : names_) path += step + "/";
    return path + name_;
  }
  // The names in the deepest folder, and the bytes of the file.
  std::vector<std::string> entries() const { return walk(nullptr); }
  std::string bytes() const {
    std::string bytes;
    walk(&bytes);
    return bytes;
  }

 private:
  std::vector<std::string> walk(std::string* bytes) const {
    std::vector<std::string> found;
    int folder = open(top_.c_str(), O_RDONLY | O_DIRECTORY);
    for (const std::string& step : names_) {
      if (folder < 0) return found;
      const int next = openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY);
      close(folder);
      folder = next;
    }
    if (folder < 0) return found;
    if (bytes != nullptr) {
      const int file = openat(folder, name_.c_str(), O_RDONLY);
      char block[4096];
      ssize_t got = 0;
      while (file >= 0 && (got = read(file, block, sizeof block)) > 0) {
        bytes->append(block, static_cast<std::size_t>(got));
      }
      if (file >= 0) close(file);
      close(folder);
      return found;
    }
    DIR* list = fdopendir(folder);
    while (const dirent* entry = list != nullptr ? readdir(list) : nullptr) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") found.push_back(name);
    }
    if (list != nullptr) closedir(list);
    return found;
  }

  static void removeEntries(int folder) {
    const int copy = dup(folder);
    DIR* list = fdopendir(copy);
    if (list == nullptr) {
      close(copy);
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(list)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(list);
    for (const std::string& name : names) unlinkat(folder, name.c_str(), 0);
  }

  std::string top_;
  std::string name_;
  std::vector<std::string> names_;
  bool made_ = false;
};

TEST_P(Output, OutputPathsNearTheSystemsLimitAreWritten) {
  put("in.dxf", kSquare);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing an output" : "making an output");
    // cp takes a path of 4,095 bytes; the temporary name beside it is longer.
    const DeepFolders deep(dir.path(), 4090, "out.dxf");
    ASSERT_TRUE(deep.made());
    ASSERT_EQ(deep.path().size(), 4090u);
    if (existing) {
      put("batch.txt", "in.dxf\n" + deep.path() + "\n");
      // An earlier run, through the same long path.
      ASSERT_EQ(run({"batch.txt"}).out,
                kBanner + pairReport("in.dxf", deep.path(), 2) + closing(1));
    }
    put("batch.txt", "in.dxf\n" + deep.path() + "\n");
    EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("in.dxf", deep.path(), 2) + closing(1));
    EXPECT_EQ(deep.bytes(), kSquareOutput);
    EXPECT_EQ(deep.entries(), std::vector<std::string>{"out.dxf"});
  }
}

TEST_P(OutputWhileRunning, EndingSignalRemovesATemporaryFilePastThePathLimit) {
  // The temporary file's own path is past what one call takes: it goes by its folder. A new
  // output has one where the system makes no file without a name; a replaced output always has.
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing an output" : "making an output without unnamed files");
    const DeepFolders deep(dir.path(), 4090, "out.dxf");
    ASSERT_TRUE(deep.made());
    put("batch.txt", "in.fifo\n" + deep.path() + "\n");
    std::vector<std::string> before;
    if (existing) {
      put("in.dxf", kSquare);
      put("batch.txt", "in.dxf\n" + deep.path() + "\n");
      ASSERT_EQ(run({"batch.txt"}).out,
                kBanner + pairReport("in.dxf", deep.path(), 2) + closing(1));
      put("batch.txt", "in.fifo\n" + deep.path() + "\n");
      before = deep.entries();
    }
#ifdef TESSMEND_REFUSE_TMPFILE_LIBRARY
    std::unique_ptr<Preloaded> refused;
    if (!existing) refused = std::make_unique<Preloaded>(TESSMEND_REFUSE_TMPFILE_LIBRARY);
#endif
    RunningProgram child = start();
    Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
    ASSERT_GE(writer.get(), 0) << "the program did not open its input";
    ASSERT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
    std::vector<std::string> made;
    ASSERT_TRUE(pollUntil([&](bool& settled) {
      made = deep.entries();
      settled = child.ended();
      return made.size() > before.size();
    })) << "no temporary output appeared in time";
    ASSERT_EQ(made.size(), before.size() + 1);
    const auto temporary = std::find_if(made.begin(), made.end(), [](const std::string& name) {
      return isTemporaryNameFor(name, "out.dxf");
    });
    EXPECT_NE(temporary, made.end());
    ASSERT_TRUE(child.sendSignal(SIGTERM));
    const RunResult result = child.wait();
    EXPECT_TRUE(WIFSIGNALED(result.waitStatus) && WTERMSIG(result.waitStatus) == SIGTERM)
        << "exit status " << result.exitStatus;
    EXPECT_EQ(deep.entries(), before);
    if (existing) {
      EXPECT_EQ(deep.bytes(), kSquareOutput);
    }
  }
}

#ifdef __linux__

// Whether the system makes a file without a name (O_TMPFILE) in `folder`.
bool makesUnnamedFiles(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The size of a regular file without a name that process `pid` holds open on the file system
// of `folder`, or -1 when it holds none.
long long unnamedFileSize(pid_t pid, const std::string& folder) {
  struct stat where;
  if (stat(folder.c_str(), &where) != 0) return -1;
  const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
  DIR* list = opendir(descriptors.c_str());
  if (list == nullptr) return -1;
  long long size = -1;
  while (const dirent* entry = readdir(list)) {
    struct stat status;
    if (stat((descriptors + "/" + entry->d_name).c_str(), &status) == 0 &&
        S_ISREG(status.st_mode) && status.st_nlink == 0 && status.st_dev == where.st_dev) {
      size = static_cast<long long>(status.st_size);
      break;
    }
  }
  closedir(list);
  return size;
}

class NewOutput : public OutputWhileRunning {
 protected:
  void SetUp() override {
    if (!makesUnnamedFiles(dir.path())) {
      GTEST_SKIP() << "the file system of the temporary folder makes no file without a name";
    }
  }

  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Waits until `child` holds open a file without a name in the folder with at least
  // `bytes` in it.
  ::testing::AssertionResult awaitUnnamed(RunningProgram& child, long long bytes) {
    const bool held = pollUntil([&](bool& settled) {
      settled = child.ended();
      return unnamedFileSize(child.pid(), dir.path()) >= bytes;
    });
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the program held no file without a name with " << bytes << " bytes in time";
  }
};
TESSMEND_BOTH_PROGRAMS(NewOutput);

TEST_P(NewOutput, HasNoNameUntilItIsComplete) {
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("batch.txt", "in.fifo\nout.dxf\n");
  RunningProgram child = start();
  Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
  ASSERT_GE(writer.get(), 0) << "the program did not open its input";
  ASSERT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
  ASSERT_TRUE(awaitUnnamed(child, 0));
  // Neither the output nor any temporary name shows while the program waits for the rest.
  EXPECT_EQ(names(), (std::vector<std::string>{"batch.txt", "in.fifo"}));
  EXPECT_TRUE(writeAll(writer.get(), kSecondFace + kSectionEnd));
  writer.close();
  const RunResult result = checked(child.wait());
  EXPECT_EQ(result.out, kBanner + pairReport("in.fifo", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_EQ(names(), (std::vector<std::string>{"batch.txt", "in.fifo", "out.dxf"}));
}

TEST_P(NewOutput, EndingSignalWhileItIsWrittenLeavesNothing) {
  // 45 MB of input: the output has bytes in it well before it is complete. SIGKILL too leaves
  // nothing, as the file goes with the process.
  ASSERT_TRUE(writeSquares(dir / "big.dxf", 200000));
  put("batch.txt", "big.dxf\nout.dxf\n");
  for (const EndingSignal& signal : kEndingSignals) {
    SCOPED_TRACE(signal.name);
    RunningProgram child = start();
    const ::testing::AssertionResult held = awaitUnnamed(child, 1);
    EXPECT_TRUE(held);
    if (!held) continue;
    ASSERT_TRUE(child.sendSignal(signal.number));
    const RunResult result = child.wait();
    EXPECT_TRUE(WIFSIGNALED(result.waitStatus) && WTERMSIG(result.waitStatus) == signal.number)
        << "exit status " << result.exitStatus;
    EXPECT_EQ(names(), (std::vector<std::string>{"batch.txt", "big.dxf"}));
  }
}

TEST_P(NewOutput, WhatTakesItsNameMeanwhileIsReplacedAsAnExistingOutputIs) {
  // The output did not exist when the pair started: once complete it is renamed over what came,
  // or fails as such a rename fails, and takes the mode a new output takes.
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("batch.txt", "in.fifo\nout.dxf\n");
  struct Case {
    const char* what;
    bool folder;  // a folder comes, else a file holding kEarlier
    std::string last;
    std::size_t completed;
  };
  const Case cases[] = {
      {"a file", false, "1 quads saved to out.dxf...", 1},
      {"a folder", true, writeFailure("out.dxf", "Is a directory"), 0},
  };
  ChildSetup setup;
  setup.fileModeMask = 022;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProgram child = start(setup);
    Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
    EXPECT_GE(writer.get(), 0) << "the program did not open its input";
    if (writer.get() < 0) continue;
    EXPECT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
    const ::testing::AssertionResult held = awaitUnnamed(child, 0);
    EXPECT_TRUE(held);
    if (!held) continue;
    if (c.folder) {
      fs::create_directory(dir / "out.dxf");
    } else {
      put("out.dxf", kEarlier);
      ASSERT_EQ(chmod((dir / "out.dxf").c_str(), 0600), 0);
    }
    EXPECT_TRUE(writeAll(writer.get(), kSecondFace + kSectionEnd));
    writer.close();
    const RunResult result = checked(child.wait());
    EXPECT_EQ(result.out,
              kBanner + failedPair("in.fifo", "out.dxf", 2, c.last) + closing(c.completed));
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(dir / "out.dxf"));
      EXPECT_TRUE(fs::is_empty(dir / "out.dxf"));
    } else {
      EXPECT_TRUE(holds("out.dxf", kSquareOutput));
      EXPECT_EQ(permissionsOf(dir / "out.dxf"), "0644");
    }
    EXPECT_EQ(temporaries(), kNone);
    fs::remove(dir / "out.dxf");
  }
}

TEST_P(NewOutput, IsMadeUnderATemporaryNameWhereNoFileWithoutANameCanBe) {
#ifndef TESSMEND_REFUSE_TMPFILE_LIBRARY
  GTEST_SKIP() << "the library that refuses files without a name is not built here";
#else
  // As on a file system without them: the new output is a temporary file renamed into place.
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("batch.txt", "in.fifo\nout.dxf\n");
  const Preloaded refused(TESSMEND_REFUSE_TMPFILE_LIBRARY);
  ChildSetup setup;
  setup.fileModeMask = 027;
  RunningProgram child = start(setup);
  Descriptor writer(openFifoWriter(child, dir / "in.fifo"));
  ASSERT_GE(writer.get(), 0) << "the program did not open its input";
  ASSERT_TRUE(writeAll(writer.get(), kSectionStart + kFirstFace));
  std::vector<std::string> made;
  ASSERT_TRUE(pollUntil([&](bool& settled) {
    made = temporaries();
    settled = child.ended();
    return !made.empty();
  })) << "no temporary output appeared in time";
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(isTemporaryNameFor(made[0], "out.dxf")) << made[0];
  EXPECT_EQ(unnamedFileSize(child.pid(), dir.path()), -1);
  EXPECT_TRUE(writeAll(writer.get(), kSecondFace + kSectionEnd));
  writer.close();
  const RunResult result = checked(child.wait());
  EXPECT_EQ(result.out, kBanner + pairReport("in.fifo", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_EQ(permissionsOf(dir / "out.dxf"), "0640");
  EXPECT_EQ(names(), (std::vector<std::string>{"batch.txt", "in.fifo", "out.dxf"}));
#endif
}

TEST_P(NewOutput, IsMadeUnderATemporaryNameWhereNoProcFilesAre) {
  // Without /proc a file without a name could be written but never named: it is not made.
#ifdef TESSMEND_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime in the program needs /proc";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  if (std::system("command -v unshare >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare (util-linux) is not installed";
  }
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nout.dxf\n");
  const RunResult probe = runProgram("/usr/bin/env", {"unshare", "-m", "--", "true"}, dir.path());
  if (probe.exitStatus != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;
  // A tmpfs hides /proc from the program alone, in a mount namespace of its own.
  const std::string hideProc = "mount -t tmpfs none /proc && exec \"$0\" \"$@\"";
  std::vector<std::string> command = {"unshare", "-m", "--", "sh", "-c", hideProc};
  command.push_back(GetParam().executable);
  for (const std::string& arg : GetParam().with({"batch.txt"})) command.push_back(arg);
  const RunResult result = runProgram("/usr/bin/env", command, dir.path());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_TRUE(holds("out.dxf", kSquareOutput));
  EXPECT_EQ(temporaries(), kNone);
}

#endif

#endif

}  // namespace
}  // namespace tessmend_test
