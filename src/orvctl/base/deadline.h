#pragma once

#include <chrono>
#include <optional>

namespace orvctl::base {

// A point in time by which an operation must be done, or none. Commands create one and pass it
// down; each operation narrows it to its own limit (15 s per request, 300 s for an upload, ...).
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
    return Deadline(candidate);
  }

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
  explicit Deadline(Clock::time_point at) : at_(at) {}
  std::optional<Clock::time_point> at_;
};

inline constexpr std::chrono::seconds kRequestTimeout{15};
inline constexpr std::chrono::seconds kUploadTimeout{300};
inline constexpr std::chrono::minutes kFilesUploadTimeout{30};

}  // namespace orvctl::base
