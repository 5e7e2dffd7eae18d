#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace orvctl {

// What kind of failure an error is; the front end turns it into the exit status.
enum class ErrorKind {
  kFailed,    // the command failed
  kNoLogin,   // no usable login: not logged in, the refresh refused, or the service answered 401
  kReported,  // the command failed and has already said so; nothing more is printed
  // The ends of a wait for the lab that are neither a pass nor a failure:
  kUnknownResult,  // the result could not be known (an unknown final word, two requests that fit)
  kTimedOut,       // the wait's time ran out
  kInterrupted,    // SIGINT ended the wait
  kTerminated,     // SIGTERM ended the wait
};

// An error value: the full message text and, when the error wraps another, that cause. An error
// that wraps another has the cause's kind.
class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kFailed)
      : message_(std::move(message)), kind_(kind) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)),
        kind_(cause.kind()),
        cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The whole text, causes included ("failed to save tokens: permission denied").
  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  ErrorKind kind() const { return kind_; }
  // This error with `kind` in place of its own.
  Error WithKind(ErrorKind kind) const& {
    Error copy = *this;
    copy.kind_ = kind;
    return copy;
  }

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::kFailed;
  std::shared_ptr<const Error> cause_;
};

// std::expected with the attribute libstdc++ 12 leaves off: a Result that is dropped without a
// look at it fails the build (warnings are errors), so a failure cannot vanish silently. It adds
// nothing else; the monadic operations of std::expected give plain std::expected values, which
// convert back.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
  Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
};
using Status = Result<void>;

// Returns "<prefix>: <cause message>", keeping `cause` as the cause.
Error Wrap(std::string_view prefix, Error cause);

// Shorthands for returning failures from functions that return Result<T>/Status.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> FailWrap(std::string_view prefix, Error cause) {
  return std::unexpected<Error>(Wrap(prefix, std::move(cause)));
}

inline Status Ok() { return {}; }

}  // namespace orvctl
