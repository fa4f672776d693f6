#include "tessmend/batch_run.h"

#include <cstdint>
#include <string>

#include "batch/batch_file.h"
#include "batch/command_line.h"
#include "batch/report_lines.h"
#include "platform/console.h"
#include "batch/pair_run.h"

namespace tessmend {
namespace {

// A single run prints each line the moment it is known, so that a script or a log sees a pair
// start and end.
class ConsoleSink final : public ReportSink {
 public:
  explicit ConsoleSink(std::FILE* console) : console_(console) {}
  void line(const std::string& text) override { writeReportLine(console_, text); }

 private:
  std::FILE* console_;
};

}  // namespace

int runBatch(int argc, const char* const argv[], std::FILE* console, InterruptionGuard* guard) {
  printBanner(console);
  const CommandLine commandLine = readCommandLine(argc, argv);
  BatchFile batch;
  if (!commandLine.valid || batch.open(commandLine.batchPath) != 0) {
    writeReportLine(console, kUsageLine);
    return 0;
  }
  RunSettings run;
  run.extraFace = commandLine.extraFace;
  run.batchKnown = batch.identify(run.batchIdentity);

  ConsoleSink report(console);
  std::int64_t pairsDone = 0;
  BatchPair pair;
  while (batch.next(pair)) {
    if (runPair(run, guard, pair.input, pair.output, report)) ++pairsDone;
  }
  batch.close();
  writeReportLine(console, closingLine(pairsDone));
  return 0;
}

}  // namespace tessmend
