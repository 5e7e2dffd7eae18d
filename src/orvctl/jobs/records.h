#pragma once

#include <map>
#include <optional>
#include <string>

#include "orvctl/api/json.h"

// The body of a job request's post.
namespace orvctl::jobs {

struct PostJobRequestRequest {
  std::string workflow_id;
  std::optional<std::map<std::string, std::string>> binaries;
  api::Json info;  // embedded as it is; null when absent
  std::string test_ids;
  std::optional<std::map<std::string, std::string>> credentials;
};

}  // namespace orvctl::jobs
