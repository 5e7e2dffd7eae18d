#pragma once

// The one adapter between records and the JSON value (json::JsonValue), for the .cc files that
// declare or read records (service/, and source/ for its reference forms): public headers never
// include it. Every step checks a value's type before reading it;
// failures are returned as values.
//
// A record declares its fields once, in a table returned by `recordFields(const R*)` beside it
// (found by argument-dependent lookup); that table drives both directions:
//
//   constexpr auto recordFields(const Organization*) {
//     return std::tuple{Field{"id", &Organization::id}, Field{"name", &Organization::name},
//                       Field{"org", &Organization::org, Omit::kEmpty}};
//   }

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "orvctl/api/json.h"
#include "orvctl/api/timestamp.h"
#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"
#include "orvctl/json/json_reader.h"

namespace orvctl::api {

// When a field is left out of the written object.
enum class Omit {
  kNever,
  kEmpty,  // empty text, false, 0, empty bytes, an absent or empty list/map, an absent record
};

// One row of a record's field table: the key, the member and the omit rule.
template <class R, class M>
struct Field {
  const char* key;
  M R::*member;
  Omit omit = Omit::kNever;
};
// Spelled out for compilers without deduction for aggregates (clang before 17, which clang-tidy
// uses).
template <class R, class M>
Field(const char*, M R::*, Omit = Omit::kNever) -> Field<R, M>;

template <class R>
concept TableRecord = requires(const R* r) {
  recordFields(r);
};

// "type must be <want>, but is <actual type>".
Error TypeMismatch(std::string_view want, const Json& j);
Error TypeMismatch(std::string_view want, json::JsonType actual);

// Decoders of single values. A JSON null leaves `out` unchanged. Decoding consumes `j`: texts
// and nested values are moved out of it, and a list's elements are released one by one, so that
// a large answer is not held as a value and as records at once.
Status DecodeValue(Json& j, std::string& out);
Status DecodeValue(Json& j, bool& out);
Status DecodeValue(Json& j, std::int64_t& out);
Status DecodeValue(Json& j, base::Ulid& out);
Status DecodeValue(Json& j, Time& out);
Status DecodeValue(Json& j, Bytes& out);
Status DecodeValue(Json& j, Json& out);

// The same decoders reading straight from the text, with the same outcome as parsing the text
// and decoding the value (the reader's message for a malformed text before any other failure,
// and of several failures the first in the order of the record's fields), but without a tree:
// strings go from the text into the records. Each reads exactly one value, also one that does
// not fit (which is skipped), unless the text is malformed, which stops the reader. A key that
// repeats is decoded each time, from an empty field, so that the last one counts.
Status DecodeValue(json::PullReader& r, std::string& out);
Status DecodeValue(json::PullReader& r, bool& out);
Status DecodeValue(json::PullReader& r, std::int64_t& out);
Status DecodeValue(json::PullReader& r, base::Ulid& out);
Status DecodeValue(json::PullReader& r, Time& out);
Status DecodeValue(json::PullReader& r, Bytes& out);
Status DecodeValue(json::PullReader& r, Json& out);

// Encoders of single values.
Result<Json> EncodeValue(const std::string& value);
Result<Json> EncodeValue(bool value);
Result<Json> EncodeValue(std::int64_t value);
Result<Json> EncodeValue(const base::Ulid& value);
Result<Json> EncodeValue(const Time& value);
Result<Json> EncodeValue(const Bytes& value);
Result<Json> EncodeValue(const Json& value);

template <TableRecord R>
Status DecodeValue(Json& j, R& out);
template <class T>
Status DecodeValue(Json& j, std::vector<T>& out);
template <class T>
Status DecodeValue(Json& j, std::map<std::string, T>& out);
template <class T>
Status DecodeValue(Json& j, std::optional<T>& out);

template <TableRecord R>
Status DecodeValue(json::PullReader& r, R& out);
template <class T>
Status DecodeValue(json::PullReader& r, std::vector<T>& out);
template <class T>
Status DecodeValue(json::PullReader& r, std::map<std::string, T>& out);
template <class T>
Status DecodeValue(json::PullReader& r, std::optional<T>& out);
template <class T>
Status DecodeValue(json::PullReader& r, Kept<T>& out);
template <class T>
Status DecodeValue(Json& j, Kept<T>& out);

template <TableRecord R>
Result<Json> EncodeValue(const R& value);
template <class T>
Result<Json> EncodeValue(const Kept<T>& value);
template <class T>
Result<Json> EncodeValue(const std::vector<T>& values);
template <class T>
Result<Json> EncodeValue(const std::map<std::string, T>& values);
template <class T>
Result<Json> EncodeValue(const std::optional<T>& value);

// Emptiness for the rule Omit::kEmpty.
inline bool IsEmptyValue(const std::string& v) { return v.empty(); }
inline bool IsEmptyValue(bool v) { return !v; }
inline bool IsEmptyValue(std::int64_t v) { return v == 0; }
inline bool IsEmptyValue(const Bytes& v) { return v.empty(); }
template <class T>
bool IsEmptyValue(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool IsEmptyValue(const std::optional<std::vector<T>>& v) {
  return !v || v->empty();
}
template <class T>
bool IsEmptyValue(const std::optional<std::map<std::string, T>>& v) {
  return !v || v->empty();
}
// An absent nested record; a present one is never empty.
template <class T>
bool IsEmptyValue(const std::optional<T>& v) {
  return !v;
}
template <TableRecord R>
bool IsEmptyValue(const R&) {
  return false;
}

// Records: null decodes to nothing, anything but an object fails, then each field of the table
// in order; the first failure ends the decode.
template <TableRecord R>
Status DecodeValue(Json& j, R& out) {
  if (j.is_null()) return Ok();
  if (!j.is_object()) return Fail(TypeMismatch("object", j));
  return std::apply(
      [&](const auto&... field) {
        Status status = Ok();
        [[maybe_unused]] auto one = [&](const auto& f) {
          if (!status) return;
          if (Json* member = j.Find(f.key)) status = DecodeValue(*member, out.*f.member);
        };
        (one(field), ...);
        return status;
      },
      recordFields(static_cast<const R*>(nullptr)));
}

template <class T>
Status DecodeValue(Json& j, std::vector<T>& out) {
  if (j.is_null()) return Ok();
  if (!j.is_array()) return Fail(TypeMismatch("array", j));
  auto& items = j.array();
  out.clear();
  out.reserve(items.size());
  for (auto& element : items) {
    T value{};
    if (auto status = DecodeValue(element, value); !status) return status;
    out.push_back(std::move(value));
    // What is decoded goes at once, so that a long list is not held twice.
    element = Json();
  }
  return Ok();
}

template <class T>
Status DecodeValue(Json& j, std::map<std::string, T>& out) {
  if (j.is_null()) return Ok();
  if (!j.is_object()) return Fail(TypeMismatch("object", j));
  out.clear();
  // Of repeated keys the last value stays.
  for (auto& [key, element] : j.members()) {
    T value{};
    if (auto status = DecodeValue(element, value); !status) return status;
    out[key] = std::move(value);
  }
  return Ok();
}

// A null leaves the value absent; anything else makes it present.
template <class T>
Status DecodeValue(Json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return Ok();
  }
  T value{};
  if (auto status = DecodeValue(j, value); !status) return status;
  out = std::move(value);
  return Ok();
}

// Calls `visit(index, field)` for the field of `fields` named `key`; false when none is.
template <class Fields, class Visit>
bool VisitField(const Fields& fields, std::string_view key, Visit&& visit) {
  return std::apply(
      [&](const auto&... field) {
        bool found = false;
        std::size_t index = 0;
        [[maybe_unused]] auto one = [&](const auto& f) {
          if (!found && key == f.key) {
            found = true;
            visit(index, f);
          }
          ++index;
        };
        (one(field), ...);
        return found;
      },
      fields);
}

template <TableRecord R>
Status DecodeValue(json::PullReader& r, R& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kObject)) return *settled;
  if (auto begun = r.BeginObject(); !begun) return begun;
  constexpr auto fields = recordFields(static_cast<const R*>(nullptr));
  constexpr std::size_t kCount = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
  // Per field: whether its key came, and the failure of its last value.
  std::array<bool, kCount> seen{};
  std::array<std::optional<Error>, kCount> failures;
  std::string_view key;
  while (true) {
    auto more = r.NextMember(key);
    if (!more) return Fail(more.error());
    if (!*more) break;
    bool known = VisitField(fields, key, [&](std::size_t i, const auto& f) {
      auto& member = out.*f.member;
      if (seen[i]) member = std::remove_reference_t<decltype(member)>{};
      seen[i] = true;
      auto status = DecodeValue(r, member);
      failures[i] = status ? std::nullopt : std::optional<Error>(status.error());
    });
    if (r.failed()) return Fail(r.error());
    if (!known) {
      if (auto skipped = r.Skip(); !skipped) return skipped;
    }
  }
  for (auto& failure : failures) {
    if (failure) return Fail(std::move(*failure));
  }
  return Ok();
}

template <class T>
Status DecodeValue(json::PullReader& r, std::vector<T>& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kArray)) return *settled;
  // Room for every element at once: a long list grown by doubling would hold two copies while it
  // moves, and leave the old ones with the allocator. The count is a hint from a quick look, and
  // what it may reserve is bounded by the list's text.
  auto extent = r.LookAheadArray();
  out.clear();
  out.reserve(std::min(extent.elements, 4 * extent.bytes / sizeof(T) + 1));
  if (auto begun = r.BeginArray(); !begun) return begun;
  while (true) {
    auto more = r.NextElement();
    if (!more) return Fail(more.error());
    if (!*more) return Ok();
    T value{};
    if (auto status = DecodeValue(r, value); !status) {
      if (r.failed()) return status;
      // The rest of the list is read, so that the reader stands after it.
      while (true) {
        auto next = r.NextElement();
        if (!next) return Fail(next.error());
        if (!*next) return status;
        if (auto skipped = r.Skip(); !skipped) return skipped;
      }
    }
    out.push_back(std::move(value));
  }
}

template <class T>
Status DecodeValue(json::PullReader& r, std::map<std::string, T>& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kObject)) return *settled;
  if (auto begun = r.BeginObject(); !begun) return begun;
  out.clear();
  std::string_view key;
  while (true) {
    auto more = r.NextMember(key);
    if (!more) return Fail(more.error());
    if (!*more) return Ok();
    std::string name(key);
    T value{};
    if (auto status = DecodeValue(r, value); !status) {
      if (r.failed()) return status;
      while (true) {
        auto next = r.NextMember(key);
        if (!next) return Fail(next.error());
        if (!*next) return status;
        if (auto skipped = r.Skip(); !skipped) return skipped;
      }
    }
    // Of repeated keys the last value stays.
    out[std::move(name)] = std::move(value);
  }
}

template <class T>
Status DecodeValue(json::PullReader& r, std::optional<T>& out) {
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  if (*type == json::JsonType::kNull) {
    out.reset();
    return r.ReadNull();
  }
  T value{};
  if (auto status = DecodeValue(r, value); !status) return status;
  out = std::move(value);
  return Ok();
}

// The text is kept only when the reader asks for it; a tree has no text to keep.
template <class T>
Status DecodeValue(json::PullReader& r, Kept<T>& out) {
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  std::size_t start = r.offset();
  if (auto status = DecodeValue(r, static_cast<T&>(out)); !status) return status;
  if (r.keep_raw) out.raw.assign(r.text().substr(start, r.offset() - start));
  return Ok();
}

template <class T>
Status DecodeValue(Json& j, Kept<T>& out) {
  return DecodeValue(j, static_cast<T&>(out));
}

// Written as the record; the kept text is for its holder to show.
template <class T>
Result<Json> EncodeValue(const Kept<T>& value) {
  return EncodeValue(static_cast<const T&>(value));
}

// Records: an object with the fields of the table in order, less those their rule omits.
template <TableRecord R>
Result<Json> EncodeValue(const R& value) {
  return std::apply(
      [&](const auto&... field) -> Result<Json> {
        Json j = Json::EmptyObject(false);
        Status status = Ok();
        [[maybe_unused]] auto one = [&](const auto& f) {
          if (!status) return;
          const auto& member = value.*f.member;
          // A type without a notion of emptiness (a time, an id) is never left out.
          if constexpr (requires { IsEmptyValue(member); }) {
            if (f.omit == Omit::kEmpty && IsEmptyValue(member)) return;
          }
          auto encoded = EncodeValue(member);
          if (!encoded) {
            status = Fail(encoded.error());
            return;
          }
          j.members().emplace_back(f.key, std::move(*encoded));
        };
        (one(field), ...);
        if (!status) return Fail(status.error());
        return j;
      },
      recordFields(static_cast<const R*>(nullptr)));
}

template <class T>
Result<Json> EncodeValue(const std::vector<T>& values) {
  Json j = Json::EmptyArray();
  j.array().reserve(values.size());
  for (const auto& v : values) {
    auto encoded = EncodeValue(v);
    if (!encoded) return encoded;
    j.array().push_back(std::move(*encoded));
  }
  return j;
}

template <class T>
Result<Json> EncodeValue(const std::map<std::string, T>& values) {
  Json j = Json::EmptyObject(false);
  for (const auto& [key, v] : values) {
    auto encoded = EncodeValue(v);
    if (!encoded) return encoded;
    j.members().emplace_back(key, std::move(*encoded));
  }
  return j;
}

template <class T>
Result<Json> EncodeValue(const std::optional<T>& value) {
  if (!value) return Json();
  return EncodeValue(*value);
}

template <class T>
Status FromJson(Json&& j, T& out) {
  return DecodeValue(j, out);
}

template <class T>
Status FromJsonReader(json::PullReader& r, T& out) {
  auto status = DecodeValue(r, out);
  // A malformed text fails as such, whatever else was wrong with it.
  if (r.failed()) return Fail(r.error());
  return status;
}

template <class T>
Result<Json> ToJson(const T& value) {
  return EncodeValue(value);
}

}  // namespace orvctl::api

// Instantiates the JSON forms of a shape (FromJson, FromJsonReader and ToJson), inside namespace
// orvctl::api, in the .cc file that declares the shape's field table: each record alone, in a
// list and optional with ORVCTL_RECORD_JSON.
#define ORVCTL_JSON_SHAPE(...)                                                  \
  template Status FromJson<__VA_ARGS__>(Json&&, __VA_ARGS__&);                  \
  template Status FromJsonReader<__VA_ARGS__>(json::PullReader&, __VA_ARGS__&); \
  template Result<Json> ToJson<__VA_ARGS__>(const __VA_ARGS__&);
#define ORVCTL_RECORD_JSON(R)       \
  ORVCTL_JSON_SHAPE(R)              \
  ORVCTL_JSON_SHAPE(std::vector<R>) \
  ORVCTL_JSON_SHAPE(std::optional<R>)
