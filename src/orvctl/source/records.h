#pragma once

#include <optional>

#include "orvctl/api/records.h"

// The bodies of a project's registration and change.
namespace orvctl::source {

struct PostProjectRequest {
  std::optional<api::VCSReferences> vcs_references;
  bool is_public = false;
};

struct UpdateProjectRequest {
  std::optional<api::VCSReferences> vcs_references;
  std::optional<bool> is_public;  // null when absent
};

}  // namespace orvctl::source
