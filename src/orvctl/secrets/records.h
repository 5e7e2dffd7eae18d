#pragma once

#include <string>

// The body of a secret's update.
namespace orvctl::secrets {

struct UpdateWorkflowSecretRequest {
  std::string key;
  std::string value;
};

}  // namespace orvctl::secrets
