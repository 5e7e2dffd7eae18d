#include "orvctl/jobs/records.h"

#include <tuple>

#include "orvctl/api/json_codec.h"

namespace orvctl::jobs {

using api::Field;

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const PostJobRequestRequest*) {
  return std::tuple{Field{"workflow_id", &PostJobRequestRequest::workflow_id},
                    Field{"binaries", &PostJobRequestRequest::binaries},
                    Field{"info", &PostJobRequestRequest::info},
                    Field{"test_ids", &PostJobRequestRequest::test_ids},
                    Field{"credentials", &PostJobRequestRequest::credentials}};
}

}  // namespace orvctl::jobs

namespace orvctl::api {

ORVCTL_RECORD_JSON(jobs::PostJobRequestRequest)

}  // namespace orvctl::api
