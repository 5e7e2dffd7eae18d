#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace orvctl::base {

// An output stream on a file descriptor that keeps the first write error it met, so that a run
// can tell at its end why its output did not arrive (std::cout through stdio loses the reason
// once a later flush has nothing left to write). Line-buffered on a terminal, else buffered in
// blocks. A descriptor closed before the run is an error from the start.
class FdOutput : public std::ostream {
 public:
  explicit FdOutput(int fd);
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  ~FdOutput() override;

  // The errno value of the first failed write (EBADF for a closed descriptor), or 0.
  int error() const { return buffer_.error(); }
  // Records `error` as that of a descriptor that was closed before the run.
  void MarkClosed(int error) { buffer_.setError(error); }
  // Writes what is buffered and closes the descriptor; returns the first error of the run, the
  // close's included, or 0.
  int Finish();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd);
    int error() const { return error_; }
    void setError(int error) {
      if (error_ == 0) error_ = error;
    }
    // Writes what is buffered; false on a failed write.
    bool drain();
    int fd() const { return fd_; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

   private:
    int fd_;
    bool line_buffered_;
    int error_ = 0;
    std::array<char, 16384> storage_{};
  };

  Buffer buffer_;
};

}  // namespace orvctl::base
