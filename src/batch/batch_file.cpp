#include "batch/batch_file.h"

#include <cassert>
#include <cerrno>
#include <vector>

#include "batch/batch_text.h"
#include "dxf/line.h"

namespace tessmend {

namespace {
constexpr char kCtrlZ = 26;
}

// The decoded text on its way to the line reader, looked at once as it passes: the tail's facts
// are the text's, whichever line the reader stands on, and finish() reads the rest through the
// same object, so no byte is read twice.
class BatchFile::WatchedText final : public BlockSource {
 public:
  explicit WatchedText(BatchText& text) : text_(text) {}

  std::size_t read(char* buffer, std::size_t capacity, int& error) override {
    const std::size_t got = text_.read(buffer, capacity, error);
    if (got < capacity) ended_ = true;
    look(buffer, got);
    return got;
  }

  bool ended() const { return ended_; }
  bool sawCtrlZ() const { return ctrlZAt_ != 0; }
  std::int64_t ctrlZLine() const { return ctrlZLine_; }
  bool nulInFirstLine() const { return nulInFirstLine_; }

 private:
  void look(const char* block, std::size_t size) {
    for (std::size_t i = 0; i < size && ctrlZLine_ == 0; ++i) {
      const char c = block[i];
      if (ctrlZAt_ != 0) {
        // Blanks and line ends after the Ctrl-Z lose nothing; anything else is text tessmend
        // never reads.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') ctrlZLine_ = ctrlZAt_;
      } else if (c == kCtrlZ) {
        ctrlZAt_ = line_;
      } else if (c == '\n') {
        ++line_;
      } else if (c == '\0' && line_ == 1) {
        nulInFirstLine_ = true;
      }
    }
  }

  BatchText& text_;
  bool ended_ = false;
  std::int64_t line_ = 1;
  std::int64_t ctrlZAt_ = 0;  // the line of the first Ctrl-Z, or 0
  std::int64_t ctrlZLine_ = 0;
  bool nulInFirstLine_ = false;
};

BatchFile::BatchFile() = default;
BatchFile::~BatchFile() = default;

int BatchFile::open(const std::string& path) {
  close();
  int error = 0;
  file_ = openForReading(path, error);
  if (!file_) {
    assert(error != 0);
    return error;
  }
  digest_ = Sha256();
  text_ = std::make_unique<BatchText>(file_.get(), &digest_);
  watched_ = std::make_unique<WatchedText>(*text_);
  lines_ = std::make_unique<InputStream>(*watched_, kBatchBlockSize);
  return 0;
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

bool BatchFile::next(BatchPair& pair) {
  if (end_ != BatchEnd::kNotYet) return false;
  if (readPath(pair.input) != 1) {
    if (error() != 0) {
      end_ = BatchEnd::kReadError;
    } else if (!pair.input.empty()) {
      end_ = BatchEnd::kUnterminatedLastLine;
      unterminated_ = pair.input;
    } else if (watched_ && watched_->sawCtrlZ()) {
      // The line reader stops at the first Ctrl-Z it is given, so one seen is the one it met.
      end_ = BatchEnd::kCtrlZ;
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

int BatchFile::error() const {
  return lines_ ? lines_->error() : 0;
}

BatchTail BatchFile::finish() {
  BatchTail tail;
  if (!lines_) {
    tail.error = EBADF;
    return tail;
  }
  if (error() != 0) {
    tail.error = error();
    return tail;
  }
  std::vector<char> block(kBatchBlockSize);
  while (!watched_->ended()) {
    int failure = 0;
    watched_->read(block.data(), block.size(), failure);
    if (failure != 0) {
      tail.error = failure;
      return tail;
    }
  }
  tail.digest = digest_.hexDigest();
  tail.ctrlZLine = watched_->ctrlZLine();
  tail.nulInFirstLine = watched_->nulInFirstLine();
  return tail;
}

void BatchFile::close() {
  lines_.reset();
  watched_.reset();
  text_.reset();
  file_.close();
  end_ = BatchEnd::kNotYet;
  unterminated_.clear();
  nextLine_ = 1;
}

}  // namespace tessmend
