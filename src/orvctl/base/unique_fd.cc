#include "orvctl/base/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace orvctl::base {

void UniqueFd::Reset(int fd) {
  // The result of close is of no use here: whoever needs it calls Close.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  int closed = ::close(Release());
  return closed == 0 ? 0 : errno;
}

}  // namespace orvctl::base
