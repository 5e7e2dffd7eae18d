/*
 * Compiles the placeholder patterns and keeps them for the life of the process.
 * CompilePlaceholderPatterns must succeed first; Placeholders only looks at the shared slot and
 * never compiles anything itself.
 */
#include "orvctl/schema/placeholders.h"

#include <optional>

namespace orvctl::schema {

namespace {

// A local static is built on first use, so the slot does not depend on the order in which other
// files' globals are initialized.
std::optional<PlaceholderPatterns>& Compiled() {
  static std::optional<PlaceholderPatterns> patterns;
  return patterns;
}

Result<PlaceholderPatterns> CompileAll() {
  // Named one by one: each pattern stays a single literal that grep finds.
  auto any = jsonschema::Regex::Compile(R"(\[\[[^]]+\]\])");
  if (!any) return Fail(any.error());
  auto defaults = jsonschema::Regex::Compile(R"(\[\[defaults\.[^]]+\]\])");
  if (!defaults) return Fail(defaults.error());
  auto input = jsonschema::Regex::Compile(R"(\[\[input\.[^]]+\]\])");
  if (!input) return Fail(input.error());
  auto attributes = jsonschema::Regex::Compile(R"(\[\[attributes\.[^]]+\]\])");
  if (!attributes) return Fail(attributes.error());
  auto secrets = jsonschema::Regex::Compile(R"(\[\[secrets\.[^]]+\]\])");
  if (!secrets) return Fail(secrets.error());
  auto reservation = jsonschema::Regex::Compile(R"(\[\[reservation\.[^]]+\]\])");
  if (!reservation) return Fail(reservation.error());
  // Unlike the other families, this one accepts an empty name, and its lazy group stops at the
  // first "]]": [[storage.a]] captures "a".
  auto storage = jsonschema::Regex::Compile(R"(\[\[storage\.(.*?)\]\])");
  if (!storage) return Fail(storage.error());
  return PlaceholderPatterns{std::move(*any),        std::move(*defaults), std::move(*input),
                             std::move(*attributes), std::move(*secrets),  std::move(*reservation),
                             std::move(*storage)};
}

}  // namespace

Status CompilePlaceholderPatterns() {
  // Initialized once even when threads race, so a failure is kept and not retried.
  static const Status outcome = []() -> Status {
    auto patterns = CompileAll();
    if (!patterns) return Fail(patterns.error());
    // Filled only after every pattern has compiled, so a partial set is never stored.
    Compiled().emplace(std::move(*patterns));
    return Ok();
  }();
  return outcome;
}

const PlaceholderPatterns* Placeholders() {
  const auto& compiled = Compiled();
  return compiled ? &*compiled : nullptr;
}

}  // namespace orvctl::schema
