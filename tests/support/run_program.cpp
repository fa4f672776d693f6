#include "support/run_program.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tessmend_test {
namespace {

std::string takeFile(const std::string& path) {
  std::string bytes = readBytes(path);
  std::error_code ignored;
  std::filesystem::remove(nativePath(path), ignored);
  return bytes;
}

// A name under the temporary folder that no other test, process or run is using.
std::string uniqueName(const char* stem) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
  const unsigned long process = GetCurrentProcessId();
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  return (std::filesystem::temp_directory_path() /
          (stem + std::to_string(process) + "-" + std::to_string(now) + "-" +
           std::to_string(counter++)))
      .u8string();
}

#ifdef _WIN32

// Below this length a path is left as written, as the folder calls take it.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// The \\?\ form of a path, which every call takes whatever its length: absolute, with
// backslashes and nothing to resolve.
std::filesystem::path verbatim(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
  if (error) return path;
  return std::filesystem::path(L"\\\\?\\" + full.native());
}

// Removes the folder `path` (in the \\?\ form) and everything in it, read-only entries
// included; a link to a folder goes, not what it leads to. MinGW's std::filesystem walk opens
// the current folder in place of one past MAX_PATH, so the walk is the system's own.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(child.c_str());
      } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveDirectoryW(child.c_str());
      } else {
        removeTree(child);
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}

std::wstring utf16(const std::string& text) {
  return std::filesystem::u8path(text).native();
}

// Quotes one argument so that the C runtime's command-line splitting gives it back unchanged.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(nativePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

#endif

}  // namespace

#ifdef _WIN32

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, std::uint64_t) {
  const std::string outPath = uniqueName("tessmend-out-");
  const std::string errPath = uniqueName("tessmend-err-");
  std::string commandLine = quoted(program);
  for (const std::string& arg : args) commandLine += " " + quoted(arg);

  RunResult result;
  HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Under Wine on a loaded machine a start can fail now and then for reasons of Wine's own; a
  // start that keeps failing is reported on the error stream the test compares.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    std::wstring wideCommandLine = utf16(commandLine);
    started = CreateProcessW(utf16(program).c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                             0, nullptr, utf16(workingDirectory).c_str(), &startup, &process) != 0;
    if (!started) startError = GetLastError();
  }
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  result.out = takeFile(outPath);
  result.err = takeFile(errPath);
  if (!started) result.err += "the program did not start: error " + std::to_string(startError);
  return result;
}

#else

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(other.pid_),
      reaped_(other.reaped_),
      status_(other.status_),
      outPath_(std::move(other.outPath_)),
      errPath_(std::move(other.errPath_)) {
  other.pid_ = -1;
  other.outPath_.clear();
  other.errPath_.clear();
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (!outPath_.empty()) std::remove(outPath_.c_str());
  if (!errPath_.empty()) std::remove(errPath_.c_str());
}

bool RunningProgram::sendSignal(int signalNumber) {
  return pid_ > 0 && !reaped_ && kill(pid_, signalNumber) == 0;
}

bool RunningProgram::ended() {
  if (pid_ <= 0 || reaped_) return true;
  reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
  return reaped_;
}

RunResult RunningProgram::wait() {
  RunResult result;
  if (pid_ <= 0) return result;
  if (!reaped_) reaped_ = waitpid(pid_, &status_, 0) == pid_;
  if (reaped_) {
    result.waitStatus = status_;
    if (WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
  }
  result.out = takeFile(outPath_);
  result.err = takeFile(errPath_);
  outPath_.clear();
  errPath_.clear();
  return result;
}

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingDirectory, const ChildSetup& setup) {
  RunningProgram running;
  // Everything the child needs is worked out here: between fork and exec it may only make calls
  // that are safe in a copy of a process that might have had other threads.
  uid_t uid = 0;
  gid_t gid = 0;
  if (!setup.user.empty()) {
    const passwd* entry = getpwnam(setup.user.c_str());
    if (entry == nullptr) return running;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Files rather than pipes: the child can write any amount without a reader keeping up.
  running.outPath_ = uniqueName("tessmend-out-");
  running.errPath_ = uniqueName("tessmend-err-");
  const std::string& outPath = running.outPath_;
  const std::string& errPath = running.errPath_;

  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    if (setup.addressSpaceLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit),
                         static_cast<rlim_t>(setup.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.fileSizeLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                         static_cast<rlim_t>(setup.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (setup.fileModeMask >= 0) umask(static_cast<mode_t>(setup.fileModeMask));
    // Only an ignored signal outlives exec; one a test runner ignores (SIGHUP under nohup) must
    // not be taken for one the test asked for.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) sigaction(number, &action, nullptr);
    action.sa_handler = SIG_IGN;
    for (int number : setup.ignoredSignals) sigaction(number, &action, nullptr);
    if (setup.fileSizeLimit != 0) sigaction(SIGXFSZ, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!setup.user.empty() && (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  running.pid_ = child;
  return running;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, const ChildSetup& setup) {
  return startProgram(program, args, workingDirectory, setup).wait();
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, std::uint64_t addressSpaceLimit) {
  ChildSetup setup;
  setup.addressSpaceLimit = addressSpaceLimit;
  return runProgram(program, args, workingDirectory, setup);
}

#endif

bool consoleToLf(std::string& text) {
#ifdef _WIN32
  std::string lf;
  bool allCrLf = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) allCrLf = false;
    lf += text[i];
  }
  text = lf;
  return allCrLf;
#else
  (void)text;
  return true;
#endif
}

std::filesystem::path nativePath(const std::string& path) {
#ifdef _WIN32
  const std::filesystem::path native = std::filesystem::u8path(path);
  if (native.native().size() < kPlainPathLimit || !native.is_absolute()) return native;
  return verbatim(native);
#else
  return path;
#endif
}

std::string readBytes(const std::string& path, bool* exists) {
  std::ifstream file(nativePath(path), std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(file);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(nativePath(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFolder::TempFolder() {
  const std::string name = uniqueName("tessmend-test-");
  std::error_code error;
  if (std::filesystem::create_directory(nativePath(name), error)) path_ = name;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
#ifdef _WIN32
  removeTree(verbatim(std::filesystem::u8path(path_)).native());
#else
  namespace fs = std::filesystem;
  std::error_code ignored;
  // A folder without write or search permission keeps its entries even from its owner; each is
  // opened up before the walk goes into it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::recursive_directory_iterator entry(path_, ignored), end; entry != end;
       entry.increment(ignored)) {
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
#endif
}

}  // namespace tessmend_test
