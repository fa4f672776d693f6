#include "batch/batch_file.h"

#include "batch/batch_text.h"
#include "dxf/line.h"

namespace tessmend {
bool BatchFile::open(const std::string& path, int& error) {
  close();
  file_ = openForReading(path, error);
  if (!file_) return false;
  text_ = std::make_unique<BatchText>(file_.get());
  lines_ = std::make_unique<InputStream>(*text_, kBatchBlockSize);
  return true;
}

bool BatchFile::identify(FileIdentity& identity) const {
  return file_ && identifyFile(file_.get(), identity);
}

int BatchFile::readPath(std::string& path) {
  if (!lines_) {
    path.clear();
    return 0;
  }
  return readLine(*lines_, path);
}

int BatchFile::readPair(std::string& inputPath, std::string& outputPath, bool& outputLineRead) {
  if (readPath(inputPath) != 1) return 0;
  // The output line belongs to this pair whatever happens to its files, so the batch never
  // falls out of step.
  outputLineRead = readPath(outputPath) == 1 || !outputPath.empty();
  return 1;
}

void BatchFile::close() {
  lines_.reset();
  text_.reset();
  file_.close();
}

}  // namespace tessmend

namespace tessmend {

int BatchFile::error() const {
  return lines_ ? lines_->error() : 0;
}

// A first reading of the pairs over readPath; the end it tells of a Ctrl-Z is not yet told
// apart from the end of the file.
bool BatchFile::next(BatchPair& pair) {
  if (end_ != BatchEnd::kNotYet) return false;
  if (readPath(pair.input) != 1) {
    if (error() != 0) {
      end_ = BatchEnd::kReadError;
    } else if (!pair.input.empty()) {
      end_ = BatchEnd::kUnterminatedLastLine;
      unterminated_ = pair.input;
    } else {
      end_ = BatchEnd::kFileEnd;
    }
    return false;
  }
  pair.line = nextLine_;
  nextLine_ += 2;
  // The output line belongs to this pair whatever happens to its files, so the batch never
  // falls out of step.
  pair.outputLineRead = readPath(pair.output) == 1 || !pair.output.empty();
  return true;
}

BatchEnd BatchFile::end() const {
  return end_;
}

const std::string& BatchFile::unterminatedLine() const {
  return unterminated_;
}

}  // namespace tessmend
