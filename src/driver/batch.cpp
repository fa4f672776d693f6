#include "driver/batch.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "driver/files.h"
#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/output_stream.h"

namespace tessmend {
namespace {

constexpr const char* kBanner =
    "\n"
    "\n"
    "Tessmend .02b                                                  by Dorvell\n"
    "Meshfixer                                             dorvell@example.com\n"
    "_________________________________________________________________________\n"
    "\n";

// Every report line is flushed at once so that a script or a log sees each pair as it ends.
void say(std::FILE* console, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

struct Pair {
  const std::string& input;
  const std::string& output;
};

// Converts one pair whose files are open; returns whether it completed and counts.
bool convertPair(const Pair& pair, std::FILE* inputFile, std::FILE* outputFile, bool extraFace,
                 std::FILE* console) {
  InputStream in(inputFile);
  std::int64_t triangles = 0;
  int writeError = 0;
  {
    OutputStream out(outputFile);
    writeEntitiesHeader(out);
    say(console, "Rebuilding quads for " + pair.input + "...");
    triangles = rebuildQuads(in, out);
    say(console, "Total " + std::to_string(triangles) + " tris.");
    say(console, "Writing quads to " + pair.output);
    if (extraFace) writeExtraFace(out, console);
    // The footer goes out even after a failure, so that what did get written ends like a
    // drawing; the report then says the file is incomplete.
    writeEntitiesFooter(out);
    out.flush();
    writeError = out.error();
  }
  const int readError = in.error();
  std::fclose(inputFile);
  if (std::fclose(outputFile) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;

  if (readError != 0) {
    say(console,
        "Error reading " + pair.input + " (" + reasonText(readError) + "); output incomplete.");
  } else if (writeError != 0) {
    say(console,
        "Error writing " + pair.output + " (" + reasonText(writeError) + "); output incomplete.");
  } else {
    say(console, std::to_string(triangles / 2) + " quads saved to " + pair.output + "...");
  }
  say(console, "");
  return readError == 0 && writeError == 0;
}

}  // namespace

int runBatch(int argc, const char* const argv[], std::FILE* console) {
  std::fputs(kBanner, console);
  say(console, "");
  if (argc != 2 && argc != 3) {
    say(console, kUsageLine);
    return 0;
  }
  const bool extraFace = argc == 3;
  const std::string batchPath = argv[argc - 1];

  int error = 0;
  std::FILE* batchFile = openForReading(batchPath, error);
  if (batchFile == nullptr) {
    say(console, kUsageLine);
    return 0;
  }
  FileIdentity batchIdentity;
  const bool batchKnown = identifyFile(batchFile, batchIdentity);
  InputStream batch(batchFile, 1 << 16);

  std::int64_t pairsDone = 0;
  std::string inputPath;
  std::string outputPath;
  while (readLine(batch, inputPath) == 1) {
    std::FILE* inputFile = openForReading(inputPath, error);
    // The output line belongs to this pair whatever happens to its files, so the batch never
    // falls out of step; a missing last line gives the empty path.
    readLine(batch, outputPath);
    const Pair pair{inputPath, outputPath};
    if (inputFile == nullptr) {
      say(console,
          "Cannot open " + inputPath + " for reading (" + reasonText(error) + "); pair skipped.");
      continue;
    }
    // Opening the output truncates it, so it must not be the input or the batch file itself,
    // under whatever name (./, a hard link, a symbolic link) it is given.
    FileIdentity inputIdentity;
    FileIdentity outputIdentity;
    if (identifyPath(outputPath, outputIdentity)) {
      const char* clash = nullptr;
      if (identifyFile(inputFile, inputIdentity) && outputIdentity == inputIdentity) {
        clash = " over its own input; pair skipped.";
      } else if (batchKnown && outputIdentity == batchIdentity) {
        clash = " over the batch file; pair skipped.";
      }
      if (clash != nullptr) {
        std::fclose(inputFile);
        say(console, "Cannot write " + outputPath + clash);
        continue;
      }
    }
    std::FILE* outputFile = openForWriting(outputPath, error);
    if (outputFile == nullptr) {
      std::fclose(inputFile);
      say(console,
          "Cannot open " + outputPath + " for writing (" + reasonText(error) + "); pair skipped.");
      continue;
    }
    if (convertPair(pair, inputFile, outputFile, extraFace, console)) ++pairsDone;
  }
  std::fclose(batchFile);
  say(console, "Batch Processing of " + std::to_string(pairsDone) + " Files Complete.");
  return 0;
}

}  // namespace tessmend
