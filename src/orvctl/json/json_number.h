#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvctl::json {

// A JSON number literal held exactly: (-1)^negative * digits * 10^exponent, where `digits` has no
// leading or trailing zeros (empty for zero). Schema keywords compare these values exactly, so
// 0.3 is a multiple of 0.1 and 1.0 is an integer.
class Decimal {
 public:
  // The value of a JSON number literal; nullopt when `literal` is not one.
  static std::optional<Decimal> Parse(std::string_view literal);

  bool is_zero() const { return digits_.empty(); }
  bool is_negative() const { return negative_; }
  // True when the value has no fractional part (1.0, 1e3 and -0 count).
  bool IsInteger() const { return digits_.empty() || exponent_ >= 0; }
  // -1, 0 or 1 as this value is below, equal to or above `other`.
  int Compare(const Decimal& other) const;
  // True when this value divided by `divisor` is an integer; false for a zero divisor.
  bool IsMultipleOf(const Decimal& divisor) const;
  // The value when it is an integer that fits, else nullopt.
  std::optional<std::int64_t> ToInt64() const;
  // The value in the layout of Go's big.Float %v: shortest digits, exponent form ("1e+06",
  // "1e-05") when the decimal exponent is below -4 or at least 6, plain otherwise.
  std::string Format() const;

 private:
  bool negative_ = false;
  std::string digits_;
  std::int64_t exponent_ = 0;
};

}  // namespace orvctl::json
