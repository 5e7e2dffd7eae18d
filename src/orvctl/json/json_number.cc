#include "orvctl/json/json_number.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace orvctl::json {

namespace {

// Exponents beyond this are clamped; no JSON text of sane size needs more, and clamping keeps
// the arithmetic below free of overflow.
constexpr std::int64_t kExponentLimit = std::int64_t{1} << 60;

// Just enough unsigned big-integer arithmetic for exact multipleOf (the only operation that needs
// more than comparing digit strings); no packaged big-number library is among our dependencies.
class BigUnsigned {
 public:
  // The integer written by `digits` followed by `zeros` zeros.
  static BigUnsigned FromDigits(std::string_view digits, std::size_t zeros) {
    BigUnsigned n;
    for (char c : digits) n.MulAdd(10, static_cast<std::uint32_t>(c - '0'));
    for (std::size_t i = 0; i < zeros; ++i) n.MulAdd(10, 0);
    return n;
  }
  static BigUnsigned Small(std::uint32_t value) {
    BigUnsigned n;
    if (value != 0) n.limbs_.push_back(value);
    return n;
  }

  bool is_zero() const { return limbs_.empty(); }

  int Compare(const BigUnsigned& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  void MulAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (auto& limb : limbs_) {
      std::uint64_t v = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void Add(const BigUnsigned& other) {
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t v = std::uint64_t{limbs_[i]} + carry;
      if (i < other.limbs_.size()) v += other.limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // Requires *this >= other.
  void Subtract(const BigUnsigned& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t v = std::int64_t{limbs_[i]} - borrow;
      if (i < other.limbs_.size()) v -= other.limbs_[i];
      borrow = v < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(v + (borrow << 32));
    }
    Trim();
  }

  // Reduces a value below `bound` * modulus by repeated subtraction.
  void ReduceBy(const BigUnsigned& modulus) {
    while (Compare(modulus) >= 0) Subtract(modulus);
  }

  std::size_t BitLength() const {
    if (limbs_.empty()) return 0;
    return (limbs_.size() - 1) * 32 + (32 - static_cast<std::size_t>(__builtin_clz(limbs_.back())));
  }
  bool Bit(std::size_t i) const { return (limbs_[i / 32] >> (i % 32)) & 1U; }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;  // little endian
};

// `digits` (a decimal integer) modulo `m`.
BigUnsigned ModDigits(std::string_view digits, const BigUnsigned& m) {
  BigUnsigned r;
  for (char c : digits) {
    r.MulAdd(10, static_cast<std::uint32_t>(c - '0'));
    r.ReduceBy(m);
  }
  return r;
}

// a * b mod m for a, b < m, by binary long multiplication.
BigUnsigned MulMod(const BigUnsigned& a, const BigUnsigned& b, const BigUnsigned& m) {
  BigUnsigned acc;
  for (std::size_t i = b.BitLength(); i-- > 0;) {
    acc.MulAdd(2, 0);
    acc.ReduceBy(m);
    if (b.Bit(i)) {
      acc.Add(a);
      acc.ReduceBy(m);
    }
  }
  return acc;
}

// 10^k mod m.
BigUnsigned PowTenMod(std::uint64_t k, const BigUnsigned& m) {
  BigUnsigned result = BigUnsigned::Small(1);
  result.ReduceBy(m);
  BigUnsigned base = BigUnsigned::Small(10);
  base.ReduceBy(m);
  while (k != 0) {
    if (k & 1U) result = MulMod(result, base, m);
    base = MulMod(base, base, m);
    k >>= 1;
  }
  return result;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative_ = true;
    ++i;
  }
  std::size_t int_start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  std::string_view int_part = text.substr(int_start, i - int_start);
  if (int_part.empty() || (int_part.size() > 1 && int_part[0] == '0')) return std::nullopt;
  std::string_view frac_part;
  if (i < text.size() && text[i] == '.') {
    std::size_t frac_start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    frac_part = text.substr(frac_start, i - frac_start);
    if (frac_part.empty()) return std::nullopt;
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    std::size_t exp_start = i;
    while (i < text.size() && IsDigit(text[i])) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentLimit);
      ++i;
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  d.digits_.reserve(int_part.size() + frac_part.size());
  d.digits_.append(int_part);
  d.digits_.append(frac_part);
  exponent -= static_cast<std::int64_t>(frac_part.size());
  auto first = d.digits_.find_first_not_of('0');
  if (first == std::string::npos) {
    d.digits_.clear();
    d.exponent_ = 0;
    return d;
  }
  d.digits_.erase(0, first);
  auto last = d.digits_.find_last_not_of('0');
  exponent += static_cast<std::int64_t>(d.digits_.size() - 1 - last);
  d.digits_.erase(last + 1);
  d.exponent_ = std::clamp(exponent, -kExponentLimit, kExponentLimit);
  return d;
}

int Decimal::Compare(const Decimal& other) const {
  int sign = is_zero() ? 0 : (negative_ ? -1 : 1);
  int other_sign = other.is_zero() ? 0 : (other.negative_ ? -1 : 1);
  if (sign != other_sign) return sign < other_sign ? -1 : 1;
  if (sign == 0) return 0;
  // Magnitudes: first by the position of the leading digit, then digit by digit.
  std::int64_t top = static_cast<std::int64_t>(digits_.size()) + exponent_;
  std::int64_t other_top = static_cast<std::int64_t>(other.digits_.size()) + other.exponent_;
  int magnitude = 0;
  if (top != other_top) {
    magnitude = top < other_top ? -1 : 1;
  } else {
    int c = digits_.compare(other.digits_);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return sign * magnitude;
}

bool Decimal::IsMultipleOf(const Decimal& divisor) const {
  if (divisor.is_zero()) return false;
  if (is_zero()) return true;
  if (exponent_ >= divisor.exponent_) {
    // x = X * 10^k * 10^e, m = M * 10^e: X * 10^k must be divisible by M.
    BigUnsigned m = BigUnsigned::FromDigits(divisor.digits_, 0);
    BigUnsigned r = ModDigits(digits_, m);
    auto k = static_cast<std::uint64_t>(exponent_ - divisor.exponent_);
    return MulMod(r, PowTenMod(k, m), m).is_zero();
  }
  // x = X * 10^e, m = M * 10^k * 10^e: X must be divisible by M * 10^k, which needs X >= it.
  auto k = static_cast<std::uint64_t>(divisor.exponent_ - exponent_);
  if (digits_.size() < divisor.digits_.size() + k) return false;
  BigUnsigned m = BigUnsigned::FromDigits(divisor.digits_, static_cast<std::size_t>(k));
  return ModDigits(digits_, m).is_zero();
}

std::optional<std::int64_t> Decimal::ToInt64() const {
  if (!IsInteger()) return std::nullopt;
  if (is_zero()) return 0;
  if (static_cast<std::int64_t>(digits_.size()) + exponent_ > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits_) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  for (std::int64_t i = 0; i < exponent_; ++i) {
    if (value > std::numeric_limits<std::uint64_t>::max() / 10) return std::nullopt;
    value *= 10;
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative_ && value > kMax) return std::nullopt;
  if (negative_ && value > kMax + 1) return std::nullopt;
  return negative_ ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

std::string Decimal::Format() const {
  if (is_zero()) return "0";
  std::string out;
  if (negative_) out += '-';
  // As Go's decimal: value = 0.<digits> * 10^point.
  std::int64_t point = static_cast<std::int64_t>(digits_.size()) + exponent_;
  std::int64_t exp = point - 1;
  if (exp < -4 || exp >= 6) {
    out += digits_[0];
    if (digits_.size() > 1) {
      out += '.';
      out.append(digits_, 1);
    }
    out += exp < 0 ? "e-" : "e+";
    std::string e = std::to_string(exp < 0 ? -exp : exp);
    if (e.size() < 2) out += '0';
    out += e;
    return out;
  }
  auto n = static_cast<std::int64_t>(digits_.size());
  if (point > 0) {
    out.append(digits_, 0, static_cast<std::size_t>(std::min(n, point)));
    for (std::int64_t i = n; i < point; ++i) out += '0';
  } else {
    out += '0';
  }
  if (n > point) {
    out += '.';
    for (std::int64_t i = point; i < n; ++i)
      out += i < 0 ? '0' : digits_[static_cast<std::size_t>(i)];
  }
  return out;
}

}  // namespace orvctl::json
