// A batch file open for reading, as every tool of the project reads its pairs.
#pragma once

#include <memory>
#include <string>

#include "batch/batch_text.h"
#include "platform/files.h"
#include "dxf/input_stream.h"

namespace tessmend {

// The batch file of a run: its lines come in pairs, an input path then an output path, read
// with readLine from its BatchText (a byte order mark skipped, UTF-16 decoded to UTF-8).
class BatchFile {
 public:
  BatchFile() = default;
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;

  // Opens `path`; returns false with `error` set to an errno value when it cannot be read.
  bool open(const std::string& path, int& error);

  // The identity of the open batch file; false if the system cannot tell it.
  bool identify(FileIdentity& identity) const;

  BatchEncoding encoding() const { return text_->encoding(); }

  // Reads the next line as readLine does: 1 when a line end ended it, 0 at the end of the list
  // (the end of the file, a Ctrl-Z or a read failure), with what was read before the end kept.
  int readPath(std::string& path);

  // Reads the next pair: returns 1 with both paths when an input line ended by a line end was
  // read, its output line then being whatever follows (a missing last line gives the empty
  // path), and 0 at the end of the list. `outputLineRead` says whether any output line stood
  // there.
  int readPair(std::string& inputPath, std::string& outputPath, bool& outputLineRead);

  // The errno value of a read failure that ended the list early, or 0.
  int error() const { return lines_ ? lines_->error() : 0; }

  // Closes the file; later reads find the end.
  void close();

 private:
  FileHandle file_;
  std::unique_ptr<BatchText> text_;
  std::unique_ptr<InputStream> lines_;
};

}  // namespace tessmend
