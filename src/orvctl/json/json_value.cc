#include "orvctl/json/json_value.h"

#include <algorithm>
#include <cstdint>

#include <fmt/core.h>

#include "orvctl/base/utf8.h"

namespace orvctl::json {

JsonValue::~JsonValue() {
  auto* array = std::get_if<Array>(&data_);
  auto* object = std::get_if<Object>(&data_);
  if (array == nullptr && object == nullptr) return;
  // The usual shallow value goes away member by member, each container inside the one above
  // it; only below kRecursed levels are containers moved out and taken apart in a loop.
  constexpr int kRecursed = 64;
  static thread_local int nesting = 0;
  if (nesting < kRecursed) {
    ++nesting;
    if (array != nullptr) {
      array->clear();
    } else {
      object->members.clear();
    }
    --nesting;
    return;
  }
  std::vector<JsonValue> pending;
  // Moves the containers among `value`'s children to `pending`; what stays has no nesting.
  auto detach = [&pending](JsonValue& value) {
    if (auto* items = std::get_if<Array>(&value.data_)) {
      for (auto& item : *items) {
        if (item.is_array() || item.is_object()) pending.push_back(std::move(item));
      }
    } else if (auto* members = std::get_if<Object>(&value.data_)) {
      for (auto& member : members->members) {
        if (member.second.is_array() || member.second.is_object()) {
          pending.push_back(std::move(member.second));
        }
      }
    }
  };
  detach(*this);
  while (!pending.empty()) {
    JsonValue value = std::move(pending.back());
    pending.pop_back();
    detach(value);
  }
}

JsonValue JsonValue::Boolean(bool value) {
  JsonValue v;
  v.data_ = value;
  return v;
}

JsonValue JsonValue::NumberLiteral(std::string literal) {
  JsonValue v;
  v.data_ = Number{std::move(literal)};
  return v;
}

JsonValue JsonValue::String(std::string value) {
  JsonValue v;
  v.data_ = std::move(value);
  return v;
}

JsonValue JsonValue::EmptyArray() {
  JsonValue v;
  v.data_ = Array{};
  return v;
}

JsonValue JsonValue::EmptyObject(bool sorted) {
  JsonValue v;
  v.data_ = Object{{}, sorted};
  return v;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&data_);
  if (object == nullptr) return nullptr;
  const auto& members = object->members;
  // Small objects, the usual case, are scanned: most keys differ in length, which is cheaper to
  // see than any comparison of their bytes.
  constexpr std::size_t kScanned = 16;
  if (object->sorted && members.size() > kScanned) {
    auto it = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, std::string_view k) { return m.first < k; });
    if (it != members.end() && it->first == key) return &it->second;
    return nullptr;
  }
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first.size() == key.size() && it->first == key) return &it->second;
  }
  return nullptr;
}

void SortMembers(std::vector<JsonValue::Member>& members) {
  auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Objects are small: an insertion sort (stable too) spares stable_sort's buffer.
  constexpr std::size_t kInsertionSorted = 32;
  if (members.size() <= kInsertionSorted) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!less(members[i], members[i - 1])) continue;
      JsonValue::Member moving = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && less(moving, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  auto last = std::unique(members.rbegin(), members.rend(),
                          [](const auto& a, const auto& b) { return a.first == b.first; });
  members.erase(members.begin(), last.base());
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// JSON text to JsonValue. Written here rather than taken from a general JSON library: one costs
// about 150 instructions a byte and rounds numbers beyond float64, while the schema set is parsed
// at every start and every document once per validation, and number literals must stay exact.
class Parser {
 public:
  Parser(std::string_view text, const ReadOptions& options)
      : text_(text),
        sorted_(options.order == KeyOrder::kSorted),
        first_value_only_(options.first_value_only),
        replace_bad_unicode_(options.replace_bad_unicode) {}

  Result<JsonValue> Parse() {
    if (!ParseText()) return Fail(std::move(error_));
    return std::move(values_.back());
  }

 private:
  // An open array or object. Its finished children wait on the scratch stacks (values_ for an
  // array, members_ for an object) from `start` on, so that the container is allocated once, at
  // its size, when it closes.
  struct Frame {
    bool is_object;
    std::size_t start;
    std::string key;  // of the member being read
  };

  // Iterative, with the open containers on frames_: nesting depth costs no native stack.
  bool ParseText() {
    SkipSpace();
    while (true) {
      // A value is expected here.
      if (pos_ >= text_.size()) return Error("expected a value, found the end of the input");
      char c = text_[pos_];
      if (c == '{' || c == '[') {
        if (frames_.size() >= kMaxJsonDepth) {
          return Error(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
        }
        bool is_object = c == '{';
        frames_.push_back(Frame{is_object, is_object ? members_.size() : values_.size(), {}});
        ++pos_;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == (is_object ? '}' : ']')) {
          ++pos_;
          Close();
        } else {
          if (is_object && !ReadKey()) return false;
          continue;
        }
      } else if (!ParseScalar()) {
        return false;
      }
      // A value is complete: place it, then look for what follows it.
      while (true) {
        if (frames_.empty()) {
          if (first_value_only_) return true;
          SkipSpace();
          if (pos_ != text_.size()) return Error("expected the end of the input after the value");
          return true;
        }
        Frame& frame = frames_.back();
        if (frame.is_object) {
          members_.emplace_back(std::move(frame.key), std::move(values_.back()));
          values_.pop_back();
        }
        SkipSpace();
        if (pos_ >= text_.size()) {
          return Error(frame.is_object ? "expected ',' or '}', found the end of the input"
                                       : "expected ',' or ']', found the end of the input");
        }
        if (text_[pos_] == ',') {
          ++pos_;
          SkipSpace();
          if (frame.is_object && !ReadKey()) return false;
          break;
        }
        if (text_[pos_] == (frame.is_object ? '}' : ']')) {
          ++pos_;
          Close();
          continue;
        }
        return Error(frame.is_object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  }

  // Reads `"key":` of the next member of the open object.
  bool ReadKey() {
    if (pos_ >= text_.size() || text_[pos_] != '"') return Error("expected a key");
    if (!ParseString(frames_.back().key)) return false;
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != ':') return Error("expected ':'");
    ++pos_;
    SkipSpace();
    return true;
  }

  // Builds the innermost open container from its children and pushes it on values_.
  void Close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.is_object) {
      JsonValue object = JsonValue::EmptyObject(sorted_);
      auto& members = object.object().members;
      members.reserve(members_.size() - frame.start);
      for (std::size_t i = frame.start; i < members_.size(); ++i) {
        members.push_back(std::move(members_[i]));
      }
      members_.resize(frame.start);
      if (sorted_) SortMembers(members);
      values_.push_back(std::move(object));
      return;
    }
    JsonValue array = JsonValue::EmptyArray();
    auto& items = array.array();
    items.reserve(values_.size() - frame.start);
    for (std::size_t i = frame.start; i < values_.size(); ++i)
      items.push_back(std::move(values_[i]));
    values_.resize(frame.start);
    values_.push_back(std::move(array));
  }

  // Records the first error, at the current byte (counted from 1).
  bool Error(std::string_view what) {
    if (error_.empty()) error_ = fmt::format("invalid JSON at byte {}: {}", pos_ + 1, what);
    return false;
  }

  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++pos_;
    }
  }

  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return Error("expected true, false or null");
    pos_ += word.size();
    return true;
  }

  // Parses a string, number or literal and pushes it on values_.
  bool ParseScalar() {
    switch (text_[pos_]) {
      case '"': {
        std::string value;
        if (!ParseString(value)) return false;
        values_.push_back(JsonValue::String(std::move(value)));
        return true;
      }
      case 't':
        if (!Literal("true")) return false;
        values_.push_back(JsonValue::Boolean(true));
        return true;
      case 'f':
        if (!Literal("false")) return false;
        values_.push_back(JsonValue::Boolean(false));
        return true;
      case 'n':
        if (!Literal("null")) return false;
        values_.emplace_back();
        return true;
      default:
        return ParseNumber();
    }
  }

  bool ParseNumber() {
    std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return Error("expected a value");
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return Error("expected a digit");
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return Error("expected a digit");
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    values_.push_back(JsonValue::NumberLiteral(std::string(text_.substr(start, pos_ - start))));
    return true;
  }

  // Four hexadecimal digits after "\u".
  bool Hex4(std::uint32_t& out) {
    if (pos_ + 4 > text_.size()) return Error("invalid escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = HexDigit(text_[pos_]);
      if (digit < 0) return Error("invalid escape");
      out = (out << 4) | static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // True when "\\uXXXX" with a low surrogate follows, which it stores in `low`; moves nothing.
  bool PeekLowSurrogate(std::uint32_t& low) const {
    if (text_.substr(pos_, 2) != "\\u" || pos_ + 6 > text_.size()) return false;
    low = 0;
    for (char c : text_.substr(pos_ + 2, 4)) {
      int digit = HexDigit(c);
      if (digit < 0) return false;
      low = (low << 4) | static_cast<std::uint32_t>(digit);
    }
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  bool ParseString(std::string& out) {
    ++pos_;  // the opening quote
    while (true) {
      // Plain runs are copied at once.
      std::size_t run = pos_;
      while (pos_ < text_.size()) {
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      out.append(text_, run, pos_ - run);
      if (pos_ >= text_.size()) return Error("expected '\"', found the end of the input");
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Error("control character in string");
      if (c >= 0x80) {
        std::size_t n = base::ValidUtf8Length(text_.substr(pos_));
        if (n == 0) {
          if (!replace_bad_unicode_) return Error("invalid UTF-8 in string");
          out += kReplacement;
          ++pos_;
          continue;
        }
        out.append(text_, pos_, n);
        pos_ += n;
        continue;
      }
      // An escape.
      if (pos_ + 1 >= text_.size()) return Error("expected an escape, found the end of the input");
      char e = text_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (replace_bad_unicode_) {
              // Without its low half the high one alone is replaced; what follows is read on
              // its own.
              if (!PeekLowSurrogate(low)) {
                out += kReplacement;
                break;
              }
              pos_ += 6;
            } else {
              if (text_.substr(pos_, 2) != "\\u") return Error("invalid surrogate pair");
              pos_ += 2;
              if (!Hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) return Error("invalid surrogate pair");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (!replace_bad_unicode_) return Error("invalid surrogate pair");
            cp = 0xFFFD;
          }
          base::AppendUtf8(out, cp);
          break;
        }
        default:
          pos_ -= 1;
          return Error("invalid escape");
      }
    }
  }

  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

  std::string_view text_;
  std::size_t pos_ = 0;
  bool sorted_;
  bool first_value_only_;
  bool replace_bad_unicode_;
  std::vector<Frame> frames_;
  std::vector<JsonValue> values_;
  std::vector<JsonValue::Member> members_;
  std::string error_;
};

}  // namespace

std::string_view TypeName(JsonType type) {
  switch (type) {
    case JsonType::kNull:
      return "null";
    case JsonType::kBoolean:
      return "boolean";
    case JsonType::kNumber:
      return "number";
    case JsonType::kString:
      return "string";
    case JsonType::kArray:
      return "array";
    case JsonType::kObject:
      return "object";
  }
  return "null";
}

Result<JsonValue> ParseJson(std::string_view text, const ReadOptions& options) {
  return Parser(text, options).Parse();
}

}  // namespace orvctl::json
