#include "orvctl/source/records.h"

#include <tuple>

#include "orvctl/api/json_codec.h"

namespace orvctl::source {

using api::Field;

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const PostProjectRequest*) {
  return std::tuple{Field{"vcs_references", &PostProjectRequest::vcs_references},
                    Field{"is_public", &PostProjectRequest::is_public}};
}

constexpr auto recordFields(const UpdateProjectRequest*) {
  return std::tuple{Field{"vcs_references", &UpdateProjectRequest::vcs_references},
                    Field{"is_public", &UpdateProjectRequest::is_public}};
}

}  // namespace orvctl::source

namespace orvctl::api {

ORVCTL_RECORD_JSON(source::PostProjectRequest)
ORVCTL_RECORD_JSON(source::UpdateProjectRequest)

}  // namespace orvctl::api
