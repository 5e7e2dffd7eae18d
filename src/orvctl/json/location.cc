/*
 * Joins the steps of a location into text for display: key "items", index 0, key "id" gives
 * "items.0.id".
 */
#include "orvctl/json/location.h"

namespace orvctl::json {

std::string LocationText(const Location& location) {
  if (location.empty()) return "(root)";
  std::string text;
  for (std::size_t i = 0; i < location.size(); ++i) {
    if (i != 0) text += '.';
    const Step& step = location[i];
    text += step.is_index ? std::to_string(step.index) : step.key;
  }
  return text;
}

}  // namespace orvctl::json
