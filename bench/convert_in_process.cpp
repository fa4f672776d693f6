// Converts one drawing through the library ROUNDS times, the output thrown away, and prints the
// least processor time one conversion took on this thread, in seconds. Reading from the page
// cache and the writes to a null device are all the kernel adds, so two builds of the core can
// be compared by what their own code costs (bench/pair_in_process.py):
//
//     tessmend_convert_in_process IN ROUNDS
#include <tessmend/convert.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// This thread's processor time so far, in seconds.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 0;
  if (rounds < 1) {
    std::fputs("usage: tessmend_convert_in_process IN ROUNDS\n", stderr);
    return 2;
  }
  double best = -1.0;
  for (int round = 0; round < rounds; ++round) {
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen("/dev/null", "wb");
    if (in == nullptr || out == nullptr) {
      std::perror("tessmend_convert_in_process");
      return 1;
    }
    const double start = threadSeconds();
    const tessmend::ConversionResult result =
        tessmend::convertDrawing(in, out, tessmend::ConversionOptions{});
    const double seconds = threadSeconds() - start;
    std::fclose(in);
    std::fclose(out);
    if (result.readError != 0 || result.writeError != 0) {
      std::fputs("tessmend_convert_in_process: the conversion failed\n", stderr);
      return 1;
    }
    if (best < 0.0 || seconds < best) best = seconds;
  }
  std::printf("%.6f\n", best);
  return 0;
}
