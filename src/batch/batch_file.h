// A batch file open for reading, as every tool of the project reads its pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "batch/batch_text.h"
#include "batch/sha256.h"
#include "dxf/input_stream.h"
#include "platform/files.h"

namespace tessmend {

// One pair of a batch as its two lines give it.
struct BatchPair {
  std::string input;
  std::string output;
  std::int64_t line = 0;        // the batch line of the input path, from 1
  bool outputLineRead = false;  // an output line stood after the input line; when false the
                                // output path is empty (a missing last line)
};

// How the list of pairs ended.
enum class BatchEnd {
  kNotYet,                // more pairs may follow
  kFileEnd,               // the end of the file, just after a line end
  kUnterminatedLastLine,  // a last line without a line end, before the end of the file or a
                          // Ctrl-Z, which starts no pair; its text is unterminatedLine()
  kCtrlZ,                 // a Ctrl-Z at the start of a line, which ends the list there
  kReadError,             // a failed read; error() tells why
};

// What the whole text of the batch file shows beyond its pairs, known once finish() has read
// the file to its end.
struct BatchTail {
  int error = 0;                // 0, or the errno value of the failure that kept the file from
                                // being read to its end; the rest is not known then
  std::string digest;           // the SHA-256 of every byte of the file, in hexadecimal
  std::int64_t ctrlZLine = 0;   // the line of the first Ctrl-Z when more than blanks and line
                                // ends stand after it (text tessmend never reads), or 0
  bool nulInFirstLine = false;  // the first line of the text holds a NUL before any Ctrl-Z
};

// The batch file of a run: its lines come in pairs, an input path then an output path, read
// with readLine from its BatchText (a byte order mark skipped, UTF-16 decoded to UTF-8). The
// file is read once, front to back, so a FIFO serves as well as a file.
class BatchFile {
 public:
  BatchFile();
  ~BatchFile();
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;

  // Opens `path`; returns 0, or the errno value of why it cannot be read.
  int open(const std::string& path);

  // The identity of the open batch file; false if the system cannot tell it.
  bool identify(FileIdentity& identity) const;

  BatchEncoding encoding() const { return text_->encoding(); }

  // Reads the next pair as tessmend reads it: true with `pair` when an input line ended by a
  // line end was read, its output line being whatever follows; false at the end of the list,
  // which end() then tells.
  bool next(BatchPair& pair);

  // How the list ended; kNotYet while next() has not returned false.
  BatchEnd end() const;

  // The text of a last line without a line end (kUnterminatedLastLine), or "".
  const std::string& unterminatedLine() const;

  // The errno value of a read failure that ended the list early, or 0.
  int error() const;

  // Reads the rest of the file past the end of the list, in the same pass, and tells what it
  // shows: the digest is of every byte the file gave, those of the pairs included, and the file
  // is never opened or read again. The tail's error is set when the file cannot be read to its
  // end (a read failure of the list included).
  BatchTail finish();

  // Reads the next line as readLine does: 1 when a line end ended it, 0 at the end of the list
  // (the end of the file, a Ctrl-Z or a read failure), with what was read before the end kept.
  // For tests of the text; the tools read pairs.
  int readPath(std::string& path);

  // Closes the file; later reads find the end.
  void close();

 private:
  class WatchedText;

  FileHandle file_;
  Sha256 digest_;
  std::unique_ptr<BatchText> text_;
  std::unique_ptr<WatchedText> watched_;
  std::unique_ptr<InputStream> lines_;
  BatchEnd end_ = BatchEnd::kNotYet;
  std::string unterminated_;
  std::int64_t nextLine_ = 1;
};

}  // namespace tessmend
