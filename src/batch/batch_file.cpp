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

}  // namespace tessmend
