/*
 * Builds a random two-word name from fixed lists, then normalises it to lower-case letters, digits
 * and single inner dashes.
 */
#include "orvctl/workspace/name_generator.h"

#include <array>
#include <string_view>

#include <fmt/core.h>

#include "orvctl/base/strings.h"

namespace orvctl::workspace {

namespace {

// The size is written by hand: a word removed without lowering it leaves an empty entry that can
// still be drawn.
constexpr std::array<std::string_view, 20> kAdjectives = {
    "quantum", "cosmic", "stellar", "atomic", "neural",  "cyber",  "digital",
    "sonic",   "lunar",  "solar",   "plasma", "crystal", "binary", "nano",
    "hyper",   "mega",   "ultra",   "fusion", "nebula",  "photon"};
constexpr std::array<std::string_view, 20> kNouns = {
    "matrix", "nexus",  "pulse",  "core",   "wave", "flux",   "node",  "grid",  "sphere", "prism",
    "vortex", "beacon", "cipher", "portal", "echo", "vector", "helix", "quark", "vertex", "tensor"};

}  // namespace

std::string generateName(const base::Env& env) {
  // The remainder of a 64-bit draw is uniform to within 20 / 2^64, far below anything visible.
  std::string_view first = kAdjectives[env.random() % kAdjectives.size()];
  // A separate statement keeps the draw order fixed, adjective first, which scripted tests rely
  // on.
  std::string_view second = kNouns[env.random() % kNouns.size()];
  std::string name = fmt::format("{}-{}", base::ToLower(first), base::ToLower(second));
  for (char& c : name) {
    // The present words pass unchanged; an entry such as "deep space" would become "deep-space".
    bool allowed = c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    if (!allowed) c = '-';
  }
  while (name.find("--") != std::string::npos) name = base::ReplaceAll(name, "--", "-");
  size_t begin = name.find_first_not_of('-');
  if (begin == std::string::npos) return "";
  size_t end = name.find_last_not_of('-');
  return name.substr(begin, end - begin + 1);
}

}  // namespace orvctl::workspace
