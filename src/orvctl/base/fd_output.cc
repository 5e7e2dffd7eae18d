/*
 * Implements a buffered output stream over a descriptor that remembers its first error. Characters
 * collect in a fixed array until it fills, a flush comes, or a newline is written to a terminal;
 * drain() then passes them to write(). Once an error is recorded, drain() writes nothing more and
 * reports failure.
 */
#include "orvctl/base/fd_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvctl::base {

FdOutput::Buffer::Buffer(int fd) : fd_(fd), line_buffered_(isatty(fd) == 1) {
  setp(storage_.data(), storage_.data() + storage_.size());
}

bool FdOutput::Buffer::drain() {
  const char* at = pbase();
  const char* end = pptr();
  while (at < end && error_ == 0) {
    ssize_t written = ::write(fd_, at, static_cast<size_t>(end - at));
    if (written < 0) {
      // An interrupted call wrote nothing, so it is repeated, not recorded.
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    at += written;
  }
  // What could not be written is dropped: the run reports the error at its end.
  setp(storage_.data(), storage_.data() + storage_.size());
  return error_ == 0;
}

FdOutput::Buffer::int_type FdOutput::Buffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  // There is room for `c`, as the drain above emptied the buffer.
  pbump(1);
  if (line_buffered_ && traits_type::to_char_type(c) == '\n' && !drain()) {
    return traits_type::eof();
  }
  return c;
}

std::streamsize FdOutput::Buffer::xsputn(const char* data, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!drain()) return done;
      continue;
    }
    std::streamsize piece = std::min(room, count - done);
    std::memcpy(pptr(), data + done, static_cast<size_t>(piece));
    pbump(static_cast<int>(piece));
    done += piece;
  }
  if (line_buffered_ && std::memchr(data, '\n', static_cast<size_t>(count)) != nullptr &&
      !drain()) {
    return count;
  }
  return done;
}

int FdOutput::Buffer::sync() { return drain() ? 0 : -1; }

// The base is built before `buffer_`, so it starts without one; rdbuf() then attaches it and
// clears the error state.
FdOutput::FdOutput(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

FdOutput::~FdOutput() { buffer_.drain(); }

int FdOutput::Finish() {
  buffer_.drain();
  // The descriptor is closed only if all writes succeeded, and an interrupted close is not counted
  // as an error.
  if (buffer_.error() == 0 && close(buffer_.fd()) != 0 && errno != EINTR) {
    buffer_.setError(errno);
  }
  return buffer_.error();
}

}  // namespace orvctl::base
