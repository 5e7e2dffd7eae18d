/*
 * Ties the JSON keys of the records to their struct members, then lists the C++ shapes that get
 * JSON reading and writing. A table is found by overload: the unnamed pointer parameter only
 * selects the record type, and the result is a constexpr tuple of Field entries. Records nested in
 * others, such as a workflow's project, take their tables from record_fields.h. The order of a
 * table is the order of the written keys, and it also decides which fault is reported when several
 * fields are wrong, so moving an entry changes behaviour.
 */
#include "orvctl/api/records.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/api/call.h"
#include "orvctl/api/json_codec.h"
#include "orvctl/api/record_fields.h"
#include "orvctl/json/go_json.h"

namespace orvctl::api {

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const Test*) {
  // Only raw may be left out. A test without it is written with four keys, and disabled appears
  // even when false.
  return std::tuple{Field{"id", &Test::id}, Field{"name", &Test::name},
                    Field{"description", &Test::description}, Field{"disabled", &Test::disabled},
                    Field{"raw", &Test::raw, Omit::kEmpty}};
}

// Neither key has an omit rule, so an unset picture is still written in full, as
// {"timestamp":"0001-01-01T00:00:00Z","data":null}.
constexpr auto recordFields(const Picture*) {
  return std::tuple{Field{"timestamp", &Picture::timestamp}, Field{"data", &Picture::data}};
}

// A step writes all its keys whatever their values. Its error has no omit rule, unlike the error
// of a Job, so a step without one carries "error":null.
constexpr auto recordFields(const Step*) {
  return std::tuple{Field{"cmd", &Step::cmd},
                    Field{"name", &Step::name},
                    Field{"logs", &Step::logs},
                    Field{"picture", &Step::picture},
                    Field{"status", &Step::status},
                    Field{"error", &Step::error},
                    Field{"start_time", &Step::start_time},
                    Field{"end_time", &Step::end_time},
                    Field{"duration", &Step::duration}};
}

// Without an omit rule, steps keeps the difference between an absent list, written as null, and an
// empty one, written as [].
constexpr auto recordFields(const Stage*) {
  return std::tuple{Field{"name", &Stage::name}, Field{"status", &Stage::status},
                    Field{"steps", &Stage::steps}};
}

// Here binaries and info disappear when empty, while jobs stays: null when absent, [] when empty.
// Adding an omit rule to jobs would lose that difference for readers.
constexpr auto recordFields(const JobRequest*) {
  return std::tuple{Field{"id", &JobRequest::id},
                    Field{"username", &JobRequest::username},
                    Field{"workflow_id", &JobRequest::workflow_id},
                    Field{"workflow_name", &JobRequest::workflow_name},
                    Field{"project_url", &JobRequest::project_url},
                    Field{"back_link", &JobRequest::back_link},
                    Field{"binaries", &JobRequest::binaries, Omit::kEmpty},
                    Field{"info", &JobRequest::info, Omit::kEmpty},
                    Field{"status", &JobRequest::status},
                    Field{"start_time", &JobRequest::start_time},
                    Field{"duration", &JobRequest::duration},
                    Field{"jobs", &JobRequest::jobs},
                    Field{"rerun", &JobRequest::rerun}};
}

// The request nested here may hold jobs of its own, so the table is used recursively with
// JobRequest's, as deep as the data goes. Omitted keys also merge two states: absent stages and an
// empty list of stages are both written as no key.
constexpr auto recordFields(const Job*) {
  return std::tuple{Field{"id", &Job::id},
                    Field{"request", &Job::request, Omit::kEmpty},
                    Field{"error", &Job::error, Omit::kEmpty},
                    Field{"report", &Job::report, Omit::kEmpty},
                    Field{"info", &Job::info, Omit::kEmpty},
                    Field{"binaries", &Job::binaries, Omit::kEmpty},
                    Field{"status", &Job::status},
                    Field{"dut_id", &Job::dut_id},
                    Field{"label", &Job::label},
                    Field{"test", &Job::test, Omit::kEmpty},
                    Field{"stages", &Job::stages, Omit::kEmpty},
                    Field{"components", &Job::components, Omit::kEmpty},
                    Field{"files", &Job::files, Omit::kEmpty},
                    Field{"create_time", &Job::create_time},
                    Field{"start_time", &Job::start_time},
                    Field{"end_time", &Job::end_time},
                    Field{"duration", &Job::duration},
                    Field{"rerun", &Job::rerun}};
}

// For a default workflow, tests and secrets are written as null, and latest_job_request and
// archived are left out. The other two flags are written even when false.
constexpr auto recordFields(const Workflow*) {
  return std::tuple{Field{"id", &Workflow::id},
                    Field{"user", &Workflow::user},
                    Field{"project", &Workflow::project},
                    Field{"name", &Workflow::name},
                    Field{"description", &Workflow::description},
                    Field{"label", &Workflow::label},
                    Field{"tests", &Workflow::tests},
                    Field{"disabled", &Workflow::disabled},
                    Field{"is_preset", &Workflow::is_preset},
                    Field{"secrets", &Workflow::secrets},
                    Field{"latest_job_request", &Workflow::latest_job_request, Omit::kEmpty},
                    Field{"archived", &Workflow::archived, Omit::kEmpty}};
}

constexpr auto recordFields(const ProjectWorkflows*) {
  return std::tuple{Field{"project", &ProjectWorkflows::project},
                    Field{"workflows", &ProjectWorkflows::workflows}};
}

// The envelope of an answer.
template <class T>
constexpr auto recordFields(const Response<T>*) {
  // The omit rule works on the value of T: an empty list drops the data key, but an EmptyResponse
  // does not count as empty and gives "data":{}. A code of 0 is dropped as well.
  return std::tuple{Field{"code", &Response<T>::code, Omit::kEmpty},
                    Field{"error", &Response<T>::error, Omit::kEmpty},
                    Field{"data", &Response<T>::data, Omit::kEmpty}};
}

// Answers that carry no data: any object (or null) decodes, and the data is written as {}.
constexpr auto recordFields(const EmptyResponse*) { return std::tuple{}; }

// The JSON forms the rest of the program uses: each record alone, in a list and optional, and the
// plain values of envelopes and request bodies. A new shape is one more line here.

ORVCTL_RECORD_JSON(Organization)
ORVCTL_RECORD_JSON(User)
ORVCTL_RECORD_JSON(VCSReference)
ORVCTL_RECORD_JSON(EventReport)
ORVCTL_RECORD_JSON(Event)
ORVCTL_RECORD_JSON(Project)
ORVCTL_RECORD_JSON(Test)
ORVCTL_RECORD_JSON(Picture)
ORVCTL_RECORD_JSON(Step)
ORVCTL_RECORD_JSON(Stage)
ORVCTL_RECORD_JSON(JobRequest)
ORVCTL_JSON_SHAPE(Kept<JobRequest>)
ORVCTL_JSON_SHAPE(std::optional<Kept<JobRequest>>)
ORVCTL_RECORD_JSON(Job)
ORVCTL_RECORD_JSON(Workflow)
ORVCTL_RECORD_JSON(ProjectWorkflows)
ORVCTL_RECORD_JSON(EmptyResponse)
ORVCTL_RECORD_JSON(std::string)
ORVCTL_JSON_SHAPE(std::int64_t)
ORVCTL_JSON_SHAPE(bool)
ORVCTL_JSON_SHAPE(Json)
ORVCTL_JSON_SHAPE(std::map<std::string, std::string>)
ORVCTL_JSON_SHAPE(VCSReferences)
// Whole envelopes, as the tests write them.
ORVCTL_JSON_SHAPE(Response<EmptyResponse>)
ORVCTL_JSON_SHAPE(Response<std::string>)
ORVCTL_JSON_SHAPE(Response<std::vector<Test>>)

// Defaulted here, where Job is complete: JobRequest holds Jobs and a Job holds its JobRequest.
// Job's is defaulted here as well: clang 16 crashes on it defaulted inside Job.
bool operator==(const JobRequest&, const JobRequest&) = default;
// Compares member by member and calls the operator above for the request, which in turn compares
// its jobs. The recursion ends because both records own what they nest, so no cycle can form.
bool operator==(const Job&, const Job&) = default;

}  // namespace orvctl::api
