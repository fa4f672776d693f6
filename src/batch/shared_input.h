// One opening of an input drawing, read by several readings at once, each from its first byte
// and any of them again from a place it has passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "dxf/input_stream.h"
#include "platform/files.h"

namespace tessmend {

// An input opened once and read by any number of readings, each a BlockSource of every byte
// from the start, on threads of their own. A file that can be read at any offset is read there
// by each reading; any other (a FIFO, a pipe, a terminal, a device) is read once, as its bytes
// arrive, and what one reading has taken is kept for the others in an unnamed temporary file, or
// in memory where no temporary file can be made. Two handles at most, whatever the input.
class SharedInput {
 public:
  // Takes `file`, open for binary reading at its start.
  explicit SharedInput(FileHandle file);
  SharedInput(const SharedInput&) = delete;
  SharedInput& operator=(const SharedInput&) = delete;

  // One reading of every byte of the input, from the first.
  class Reader : public BlockSource {
   public:
    explicit Reader(SharedInput& input) : input_(input) {}
    std::size_t read(char* buffer, std::size_t capacity, int& error) override;
    // Any byte read before can be read again.
    bool rereadable() const override { return true; }
    bool seek(std::uint64_t offset) override {
      offset_ = offset;
      return true;
    }

   private:
    SharedInput& input_;
    std::uint64_t offset_ = 0;
  };

 private:
  std::size_t readFrom(std::uint64_t offset, char* buffer, std::size_t size, int& error);
  // Takes the next bytes of a one-time input into the spill; false when none came.
  bool takeMore();

  FileHandle file_;
  bool positional_ = false;
  std::mutex mutex_;  // the spill, for one-time inputs
  FileHandle spill_;
  bool inMemory_ = false;
  std::string memory_;
  std::uint64_t taken_ = 0;  // bytes of the input kept so far
  bool ended_ = false;       // the input gave its last byte
  int error_ = 0;            // why it ended early, or 0
};

}  // namespace tessmend
