#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace orvctl {

// An error value: the full message text and, when the error wraps another, that cause.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The whole text, causes included ("failed to save tokens: permission denied").
  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }

 private:
  std::string message_;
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
