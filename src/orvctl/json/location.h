#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orvctl::json {

// One step from a value to a value inside it: a member's key, or an item's index.
struct Step {
  std::string key;  // of a member; any text, "" and "a.b" included
  std::size_t index = 0;
  bool is_index = false;

  static Step Key(std::string key) { return Step{.key = std::move(key)}; }
  static Step Index(std::size_t index) { return Step{.index = index, .is_index = true}; }
  bool operator==(const Step&) const = default;
};

// The steps from a document's top to a value in it; none for the top itself.
using Location = std::vector<Step>;

// A location as validators write it for people: its steps joined by ".", or "(root)" for the top.
// Only for display: a key holding "." makes the text ambiguous.
std::string LocationText(const Location& location);

}  // namespace orvctl::json
