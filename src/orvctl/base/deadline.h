#pragma once

#include <chrono>
#include <csignal>
#include <optional>

namespace orvctl::base {

// A point in time by which an operation must be done, or none. Commands create one and pass it
// down; each operation narrows it to its own limit (15 s per request, 300 s for an upload, ...).
// It may also carry a flag that cancels the operation once it is set (a signal handler's), which
// narrowing keeps.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // No limit.
  static Deadline None() { return Deadline(); }
  // `limit` from now.
  static Deadline In(Clock::duration limit) { return Deadline(Clock::now() + limit); }

  // The earlier of this deadline and `limit` from now.
  Deadline Narrow(Clock::duration limit) const {
    auto candidate = Clock::now() + limit;
    if (at_ && *at_ < candidate) return *this;
    return Deadline(candidate, cancel_);
  }

  // This deadline, cancelled as soon as `*flag` is not zero (no flag for nullptr).
  Deadline CancelledBy(const volatile std::sig_atomic_t* flag) const { return Deadline(at_, flag); }
  // Whether the flag that cancels it is set.
  bool Cancelled() const { return cancel_ != nullptr && *cancel_ != 0; }
  // Whether it carries a flag that may cancel it.
  bool Cancellable() const { return cancel_ != nullptr; }

  bool has_limit() const { return at_.has_value(); }
  std::optional<Clock::time_point> at() const { return at_; }
  bool Expired() const { return at_ && Clock::now() >= *at_; }
  // Time left (zero when expired); nullopt without a limit.
  std::optional<Clock::duration> Remaining() const {
    if (!at_) return std::nullopt;
    auto left = *at_ - Clock::now();
    return left < Clock::duration::zero() ? Clock::duration::zero() : left;
  }

 private:
  Deadline() = default;
  explicit Deadline(std::optional<Clock::time_point> at,
                    const volatile std::sig_atomic_t* cancel = nullptr)
      : at_(at), cancel_(cancel) {}
  std::optional<Clock::time_point> at_;
  const volatile std::sig_atomic_t* cancel_ = nullptr;
};

inline constexpr std::chrono::seconds kRequestTimeout{15};
inline constexpr std::chrono::seconds kUploadTimeout{300};
inline constexpr std::chrono::minutes kFilesUploadTimeout{30};

}  // namespace orvctl::base
