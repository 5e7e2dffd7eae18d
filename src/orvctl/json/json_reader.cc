#include "orvctl/json/json_reader.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/utf8.h"

namespace orvctl::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// Written here rather than taken from a general JSON library: one costs about 150 instructions a
// byte and rounds numbers beyond float64, while the schema set is parsed at every start, every
// document once per validation, answers of tens of megabytes at every poll, and number literals
// must stay exact.
PullReader::PullReader(std::string_view text, const ReadOptions& options)
    : text_(text),
      sorted_(options.order == KeyOrder::kSorted),
      first_value_only_(options.first_value_only),
      replace_bad_unicode_(options.replace_bad_unicode) {}

bool PullReader::syntaxError(std::string_view what) {
  if (error_.empty()) error_ = fmt::format("invalid JSON at byte {}: {}", pos_ + 1, what);
  return false;
}

void PullReader::skipSpace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
    ++pos_;
  }
}

// Passes white space up to where a value must start.
bool PullReader::valueAhead() {
  if (failed()) return false;
  skipSpace();
  if (pos_ >= text_.size()) return syntaxError("expected a value, found the end of the input");
  return true;
}

Result<JsonType> PullReader::Peek() {
  if (!valueAhead()) return failure();
  switch (text_[pos_]) {
    case '"':
      return JsonType::kString;
    case '{':
      return JsonType::kObject;
    case '[':
      return JsonType::kArray;
    case 't':
    case 'f':
      return JsonType::kBoolean;
    case 'n':
      return JsonType::kNull;
    default:
      // Anything else is read as a number, which reports what is wrong with it.
      return JsonType::kNumber;
  }
}

bool PullReader::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return syntaxError("expected true, false or null");
  pos_ += word.size();
  return true;
}

Status PullReader::ReadNull() {
  if (!valueAhead() || !literal("null")) return failure();
  return Ok();
}

Result<bool> PullReader::ReadBoolean() {
  if (!valueAhead()) return failure();
  bool value = text_[pos_] == 't';
  if (!literal(value ? "true" : "false")) return failure();
  return value;
}

Result<std::string_view> PullReader::ReadNumber() {
  std::string_view literal;
  if (!valueAhead() || !parseNumber(literal)) return failure();
  return literal;
}

Result<std::string_view> PullReader::ReadString() {
  if (!valueAhead()) return failure();
  if (text_[pos_] != '"') {
    syntaxError("expected a string");
    return failure();
  }
  std::string_view view;
  scratch_.clear();
  if (!parseString(scratch_, view)) return failure();
  return view;
}

bool PullReader::begin(char open) {
  if (!valueAhead()) return false;
  if (text_[pos_] != open) {
    return syntaxError(open == '{' ? "expected an object" : "expected an array");
  }
  if (frames_.size() >= kMaxJsonDepth) {
    return syntaxError(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
  }
  frames_.push_back(Frame{open == '{'});
  ++pos_;
  return true;
}

Status PullReader::BeginObject() {
  if (!begin('{')) return failure();
  return Ok();
}

Status PullReader::BeginArray() {
  if (!begin('[')) return failure();
  return Ok();
}

// Reads `"key":` and the white space after it.
bool PullReader::readKey(std::string_view& key) {
  if (pos_ >= text_.size() || text_[pos_] != '"') return syntaxError("expected a key");
  key_scratch_.clear();
  if (!parseString(key_scratch_, key)) return false;
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != ':') return syntaxError("expected ':'");
  ++pos_;
  skipSpace();
  return true;
}

Result<bool> PullReader::NextMember(std::string_view& key) {
  if (failed()) return failure();
  Frame& frame = frames_.back();
  skipSpace();
  if (!frame.has_items) {
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      frames_.pop_back();
      return false;
    }
    frame.has_items = true;
    if (!readKey(key)) return failure();
    return true;
  }
  if (pos_ >= text_.size()) {
    syntaxError("expected ',' or '}', found the end of the input");
    return failure();
  }
  if (text_[pos_] == ',') {
    ++pos_;
    skipSpace();
    if (!readKey(key)) return failure();
    return true;
  }
  if (text_[pos_] == '}') {
    ++pos_;
    frames_.pop_back();
    return false;
  }
  syntaxError("expected ',' or '}'");
  return failure();
}

Result<bool> PullReader::NextElement() {
  if (failed()) return failure();
  Frame& frame = frames_.back();
  skipSpace();
  if (!frame.has_items) {
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      frames_.pop_back();
      return false;
    }
    frame.has_items = true;
    return true;
  }
  if (pos_ >= text_.size()) {
    syntaxError("expected ',' or ']', found the end of the input");
    return failure();
  }
  if (text_[pos_] == ',') {
    ++pos_;
    skipSpace();
    return true;
  }
  if (text_[pos_] == ']') {
    ++pos_;
    frames_.pop_back();
    return false;
  }
  syntaxError("expected ',' or ']'");
  return failure();
}

PullReader::ArrayExtent PullReader::LookAheadArray() {
  if (failed()) return {};
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '[') return {};
  const char* begin = text_.data() + pos_;
  const char* end = text_.data() + text_.size();
  std::size_t depth = 0, commas = 0;
  bool empty = true;
  for (const char* p = begin; p < end; ++p) {
    switch (*p) {
      case '"': {
        // To the closing quote: one not preceded by an odd run of backslashes.
        const char* quote = p;
        while (true) {
          quote = static_cast<const char*>(std::memchr(quote + 1, '"', end - quote - 1));
          if (quote == nullptr) return {};
          const char* back = quote;
          while (back[-1] == '\\') --back;
          if ((quote - back) % 2 == 0) break;
        }
        p = quote;
        empty = false;
        break;
      }
      case '[':
      case '{':
        if (++depth > 1) empty = false;
        break;
      case ']':
      case '}':
        if (--depth == 0) {
          return {empty ? 0 : commas + 1, static_cast<std::size_t>(p + 1 - begin)};
        }
        break;
      case ',':
        if (depth == 1) ++commas;
        break;
      case ' ':
      case '\n':
      case '\r':
      case '\t':
        break;
      default:
        empty = false;
    }
  }
  return {};
}

// Iterative, so that nesting costs no native stack.
Status PullReader::Skip() {
  const std::size_t outer = frames_.size();
  while (true) {
    auto type = Peek();
    if (!type) return failure();
    switch (*type) {
      case JsonType::kObject:
        if (!begin('{')) return failure();
        break;
      case JsonType::kArray:
        if (!begin('[')) return failure();
        break;
      case JsonType::kString: {
        std::string_view ignored;
        scratch_.clear();
        if (!parseString(scratch_, ignored)) return failure();
        break;
      }
      case JsonType::kNumber: {
        std::string_view ignored;
        if (!parseNumber(ignored)) return failure();
        break;
      }
      case JsonType::kBoolean:
        if (!literal(text_[pos_] == 't' ? "true" : "false")) return failure();
        break;
      case JsonType::kNull:
        if (!literal("null")) return failure();
        break;
    }
    // Leave every container that ends here; stop at the next value or when the skipped value is
    // complete.
    bool value_next = false;
    while (!value_next && frames_.size() > outer) {
      std::string_view key;
      auto more = frames_.back().is_object ? NextMember(key) : NextElement();
      if (!more) return failure();
      value_next = *more;
    }
    if (!value_next) return Ok();
  }
}

// Builds the container opened at `start` of the scratch stacks from its children and pushes it
// on `values`.
void PullReader::close(std::vector<JsonValue>& values, std::vector<JsonValue::Member>& members,
                       std::size_t start, bool is_object) {
  if (is_object) {
    JsonValue object = JsonValue::EmptyObject(sorted_);
    auto& items = object.object().members;
    items.reserve(members.size() - start);
    for (std::size_t i = start; i < members.size(); ++i) items.push_back(std::move(members[i]));
    members.resize(start);
    if (sorted_) SortMembers(items);
    values.push_back(std::move(object));
    return;
  }
  JsonValue array = JsonValue::EmptyArray();
  auto& items = array.array();
  items.reserve(values.size() - start);
  for (std::size_t i = start; i < values.size(); ++i) items.push_back(std::move(values[i]));
  values.resize(start);
  values.push_back(std::move(array));
}

// Iterative, with the open containers' finished children on two scratch stacks (values for
// arrays, members for objects), so that each container is allocated once, at its size, when it
// closes.
Result<JsonValue> PullReader::ReadValue() {
  struct Open {
    bool is_object;
    std::size_t start;
    std::string key;  // of the member being read
  };
  std::vector<Open> open;
  std::vector<JsonValue> values;
  std::vector<JsonValue::Member> members;
  while (true) {
    auto type = Peek();
    if (!type) return failure();
    bool complete = true;
    switch (*type) {
      case JsonType::kObject:
      case JsonType::kArray: {
        bool is_object = *type == JsonType::kObject;
        if (!begin(is_object ? '{' : '[')) return failure();
        open.push_back(Open{is_object, is_object ? members.size() : values.size(), {}});
        complete = false;
        break;
      }
      case JsonType::kString: {
        std::string_view view;
        scratch_.clear();
        if (!parseString(scratch_, view)) return failure();
        values.push_back(JsonValue::String(std::string(view)));
        break;
      }
      case JsonType::kNumber: {
        std::string_view literal;
        if (!parseNumber(literal)) return failure();
        values.push_back(JsonValue::NumberLiteral(std::string(literal)));
        break;
      }
      case JsonType::kBoolean: {
        auto value = ReadBoolean();
        if (!value) return failure();
        values.push_back(JsonValue::Boolean(*value));
        break;
      }
      case JsonType::kNull:
        if (!literal("null")) return failure();
        values.emplace_back();
        break;
    }
    // Place what is complete in its container, leave the containers that end, and stop at the
    // next value or when the outermost one is complete.
    while (true) {
      if (open.empty()) return std::move(values.back());
      Open& inner = open.back();
      if (complete && inner.is_object) {
        members.emplace_back(std::move(inner.key), std::move(values.back()));
        values.pop_back();
      }
      bool more = false;
      if (inner.is_object) {
        std::string_view key;
        auto next = NextMember(key);
        if (!next) return failure();
        more = *next;
        if (more) inner.key = std::string(key);
      } else {
        auto next = NextElement();
        if (!next) return failure();
        more = *next;
      }
      if (more) break;
      close(values, members, inner.start, inner.is_object);
      open.pop_back();
      complete = true;
    }
  }
}

Status PullReader::Finish() {
  if (failed()) return failure();
  if (first_value_only_) return Ok();
  skipSpace();
  if (pos_ != text_.size()) {
    syntaxError("expected the end of the input after the value");
    return failure();
  }
  return Ok();
}

bool PullReader::parseNumber(std::string_view& literal) {
  std::size_t start = pos_;
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (pos_ >= text_.size() || !isDigit(text_[pos_])) return syntaxError("expected a value");
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return syntaxError("expected a digit");
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return syntaxError("expected a digit");
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }
  literal = text_.substr(start, pos_ - start);
  return true;
}

// Four hexadecimal digits after "\u".
bool PullReader::hex4(std::uint32_t& out) {
  if (pos_ + 4 > text_.size()) return syntaxError("invalid escape");
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexDigit(text_[pos_]);
    if (digit < 0) return syntaxError("invalid escape");
    out = (out << 4) | static_cast<std::uint32_t>(digit);
    ++pos_;
  }
  return true;
}

// True when "\\uXXXX" with a low surrogate follows, which it stores in `low`; moves nothing.
bool PullReader::peekLowSurrogate(std::uint32_t& low) const {
  if (text_.substr(pos_, 2) != "\\u" || pos_ + 6 > text_.size()) return false;
  low = 0;
  for (char c : text_.substr(pos_ + 2, 4)) {
    int digit = hexDigit(c);
    if (digit < 0) return false;
    low = (low << 4) | static_cast<std::uint32_t>(digit);
  }
  return low >= 0xDC00 && low <= 0xDFFF;
}

// The escape at pos_ (its backslash), decoded onto `out`.
bool PullReader::appendEscape(std::string& out) {
  if (pos_ + 1 >= text_.size()) {
    return syntaxError("expected an escape, found the end of the input");
  }
  char e = text_[pos_ + 1];
  pos_ += 2;
  switch (e) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      pos_ -= 1;
      return syntaxError("invalid escape");
  }
  std::uint32_t cp = 0;
  if (!hex4(cp)) return false;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    std::uint32_t low = 0;
    if (replace_bad_unicode_) {
      // Without its low half the high one alone is replaced; what follows is read on its own.
      if (!peekLowSurrogate(low)) {
        out += kReplacement;
        return true;
      }
      pos_ += 6;
    } else {
      if (text_.substr(pos_, 2) != "\\u") return syntaxError("invalid surrogate pair");
      pos_ += 2;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return syntaxError("invalid surrogate pair");
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    if (!replace_bad_unicode_) return syntaxError("invalid surrogate pair");
    cp = 0xFFFD;
  }
  base::AppendUtf8(out, cp);
  return true;
}

// The string at pos_ (its opening quote). `view` is its text: a view into the input while the
// string holds no escape and nothing to replace, else into `buffer`, which it was decoded into.
bool PullReader::parseString(std::string& buffer, std::string_view& view) {
  ++pos_;
  const std::size_t start = pos_;
  bool copied = false;
  while (true) {
    // Plain runs, valid UTF-8 included, are passed (or copied) at once.
    std::size_t run = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) {
        std::size_t n = base::ValidUtf8Length(text_.substr(pos_));
        if (n == 0) break;
        pos_ += n;
        continue;
      }
      ++pos_;
    }
    if (copied) buffer.append(text_, run, pos_ - run);
    if (pos_ >= text_.size()) return syntaxError("expected '\"', found the end of the input");
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      view = copied ? std::string_view(buffer) : text_.substr(start, pos_ - start);
      ++pos_;
      return true;
    }
    if (c < 0x20) return syntaxError("control character in string");
    if (!copied) {
      buffer.assign(text_, start, pos_ - start);
      copied = true;
    }
    if (c >= 0x80) {
      // Not valid UTF-8 here.
      if (!replace_bad_unicode_) return syntaxError("invalid UTF-8 in string");
      buffer += kReplacement;
      ++pos_;
      continue;
    }
    if (!appendEscape(buffer)) return false;
  }
}

}  // namespace orvctl::json
