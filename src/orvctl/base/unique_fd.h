#pragma once

namespace orvctl::base {

// Owns a file descriptor and closes it when it goes, so that no return path leaks one.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  // The descriptor, or -1 when none is held.
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it; -1 when none was held.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor, if any, and holds `fd` instead.
  void Reset(int fd = -1);
  // Closes the held descriptor now; returns 0, or the errno value of a failed close (which a
  // writer must report: the last data may not have reached the file).
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace orvctl::base
