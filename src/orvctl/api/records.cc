#include "orvctl/api/records.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/api/call.h"
#include "orvctl/api/json_codec.h"
#include "orvctl/json/go_json.h"

namespace orvctl::api {

// A file tree is kept as the JSON object it came as.
Status DecodeValue(Json& j, FileNode& out) {
  if (j.is_null()) return Ok();
  if (!j.is_object()) return Fail(TypeMismatch("object", j));
  out.entries = std::move(j);
  return Ok();
}
Status DecodeValue(json::PullReader& r, FileNode& out) {
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  if (*type == json::JsonType::kNull) return r.ReadNull();
  if (*type != json::JsonType::kObject) return SkipMismatch(r, "object", *type);
  auto tree = r.ReadValue();
  if (!tree) return Fail(tree.error());
  out.entries = std::move(*tree);
  return Ok();
}
Result<Json> EncodeValue(const FileNode& value) {
  return value.entries.is_object() ? value.entries : Json();
}

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const Organization*) {
  return std::tuple{Field{"id", &Organization::id}, Field{"name", &Organization::name},
                    Field{"is_public", &Organization::is_public}};
}

constexpr auto recordFields(const User*) {
  return std::tuple{Field{"id", &User::id},
                    Field{"name", &User::name},
                    Field{"email", &User::email},
                    Field{"pending_email", &User::pending_email},
                    Field{"organization", &User::organization},
                    Field{"role", &User::role}};
}

constexpr auto recordFields(const Auth*) {
  return std::tuple{Field{"token", &Auth::token}, Field{"user", &Auth::user}};
}

constexpr auto recordFields(const VCSReference*) {
  return std::tuple{
      Field{"provider", &VCSReference::provider}, Field{"instance", &VCSReference::instance},
      Field{"organization", &VCSReference::organization, Omit::kEmpty},
      Field{"repository", &VCSReference::repository}, Field{"url", &VCSReference::url}};
}

constexpr auto recordFields(const EventReport*) {
  return std::tuple{Field{"title", &EventReport::title}, Field{"summary", &EventReport::summary},
                    Field{"details", &EventReport::details}};
}

constexpr auto recordFields(const Event*) {
  return std::tuple{Field{"id", &Event::id},
                    Field{"timestamp", &Event::timestamp},
                    Field{"commit_message", &Event::commit_message},
                    Field{"commit_hash", &Event::commit_hash},
                    Field{"backlink", &Event::backlink},
                    Field{"report", &Event::report},
                    Field{"failed", &Event::failed}};
}

constexpr auto recordFields(const Project*) {
  return std::tuple{Field{"id", &Project::id}, Field{"is_public", &Project::is_public},
                    Field{"is_preset", &Project::is_preset},
                    Field{"vcs_reference", &Project::vcs_reference},
                    Field{"events", &Project::events}};
}

constexpr auto recordFields(const Test*) {
  return std::tuple{Field{"id", &Test::id}, Field{"name", &Test::name},
                    Field{"description", &Test::description}, Field{"disabled", &Test::disabled},
                    Field{"raw", &Test::raw, Omit::kEmpty}};
}

constexpr auto recordFields(const Picture*) {
  return std::tuple{Field{"timestamp", &Picture::timestamp}, Field{"data", &Picture::data}};
}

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

constexpr auto recordFields(const Stage*) {
  return std::tuple{Field{"name", &Stage::name}, Field{"status", &Stage::status},
                    Field{"steps", &Stage::steps}};
}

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

constexpr auto recordFields(const Files*) {
  return std::tuple{Field{"id", &Files::id}, Field{"name", &Files::name},
                    Field{"file_tree", &Files::file_tree}};
}

constexpr auto recordFields(const PostLoginRequest*) {
  return std::tuple{Field{"email", &PostLoginRequest::email},
                    Field{"password", &PostLoginRequest::password}};
}

constexpr auto recordFields(const PostRefreshRequest*) {
  return std::tuple{Field{"refresh_token", &PostRefreshRequest::refresh_token}};
}

constexpr auto recordFields(const PostProjectRequest*) {
  return std::tuple{Field{"vcs_references", &PostProjectRequest::vcs_references},
                    Field{"is_public", &PostProjectRequest::is_public}};
}

constexpr auto recordFields(const UpdateProjectRequest*) {
  return std::tuple{Field{"vcs_references", &UpdateProjectRequest::vcs_references},
                    Field{"is_public", &UpdateProjectRequest::is_public}};
}

constexpr auto recordFields(const PostFilesRequest*) {
  return std::tuple{Field{"name", &PostFilesRequest::name}};
}

constexpr auto recordFields(const UpdateFilesRequest*) {
  return std::tuple{Field{"name", &UpdateFilesRequest::name},
                    Field{"commands", &UpdateFilesRequest::commands}};
}

constexpr auto recordFields(const UpdateWorkflowSecretRequest*) {
  return std::tuple{Field{"key", &UpdateWorkflowSecretRequest::key},
                    Field{"value", &UpdateWorkflowSecretRequest::value}};
}

constexpr auto recordFields(const PostJobRequestRequest*) {
  return std::tuple{Field{"workflow_id", &PostJobRequestRequest::workflow_id},
                    Field{"binaries", &PostJobRequestRequest::binaries},
                    Field{"info", &PostJobRequestRequest::info},
                    Field{"test_ids", &PostJobRequestRequest::test_ids},
                    Field{"credentials", &PostJobRequestRequest::credentials}};
}

// The envelope of an answer.
template <class T>
constexpr auto recordFields(const Response<T>*) {
  return std::tuple{Field{"code", &Response<T>::code, Omit::kEmpty},
                    Field{"error", &Response<T>::error, Omit::kEmpty},
                    Field{"data", &Response<T>::data, Omit::kEmpty}};
}

// Answers that carry no data: any object (or null) decodes, and the data is written as {}.
constexpr auto recordFields(const EmptyResponse*) { return std::tuple{}; }

namespace {

// A file entry's value as the tree shows it: text bare, numbers in their shortest form ("12" for
// 12.0), true/false, "null", arrays compact.
std::string treeValueText(const Json& value) {
  if (value.is_object()) return "...";
  if (value.is_string()) return value.string();
  if (value.is_number()) {
    // An integer literal is shown as written, however large.
    std::string_view literal = value.number();
    if (literal.find_first_of(".eE") == std::string_view::npos) return std::string(literal);
    return json::GoFloatText(literal);
  }
  return DumpJson(value);
}

}  // namespace

std::string FileNode::String() const {
  if (!entries.is_object()) return "";
  // Entries in name order, so that the same tree always prints the same; of a repeated name the
  // last value stays.
  std::vector<std::pair<std::string_view, const Json*>> sorted;
  for (const auto& [name, value] : entries.members()) sorted.emplace_back(name, &value);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto last = std::unique(sorted.rbegin(), sorted.rend(),
                          [](const auto& a, const auto& b) { return a.first == b.first; });
  sorted.erase(sorted.begin(), last.base());
  std::string text;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto& [name, value] = sorted[i];
    std::string shown = treeValueText(*value);
    text += i + 1 == sorted.size() ? fmt::format("└── {}: {}\n", name, shown)
                                   : fmt::format("├── {}: {}\n", name, shown);
  }
  return text;
}

std::string Files::String() const {
  return fmt::format("\tName: {}\n\tFile-Tree:\n\t{}", name, file_tree.String());
}

// The JSON forms the rest of the program uses: each record alone, in a list and optional, and the
// plain values of envelopes and request bodies. A new shape is one more line here.
#define ORVCTL_JSON_SHAPE(...)                                                  \
  template Status FromJson<__VA_ARGS__>(Json&&, __VA_ARGS__&);                  \
  template Status FromJsonReader<__VA_ARGS__>(json::PullReader&, __VA_ARGS__&); \
  template Result<Json> ToJson<__VA_ARGS__>(const __VA_ARGS__&);
#define ORVCTL_RECORD_JSON(R)       \
  ORVCTL_JSON_SHAPE(R)              \
  ORVCTL_JSON_SHAPE(std::vector<R>) \
  ORVCTL_JSON_SHAPE(std::optional<R>)

ORVCTL_RECORD_JSON(Organization)
ORVCTL_RECORD_JSON(User)
ORVCTL_RECORD_JSON(Auth)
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
ORVCTL_RECORD_JSON(Files)
ORVCTL_RECORD_JSON(PostLoginRequest)
ORVCTL_RECORD_JSON(PostRefreshRequest)
ORVCTL_RECORD_JSON(PostProjectRequest)
ORVCTL_RECORD_JSON(UpdateProjectRequest)
ORVCTL_RECORD_JSON(PostFilesRequest)
ORVCTL_RECORD_JSON(UpdateFilesRequest)
ORVCTL_RECORD_JSON(UpdateWorkflowSecretRequest)
ORVCTL_RECORD_JSON(PostJobRequestRequest)
ORVCTL_RECORD_JSON(EmptyResponse)
ORVCTL_RECORD_JSON(FileNode)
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

#undef ORVCTL_RECORD_JSON
#undef ORVCTL_JSON_SHAPE

// Defaulted here, where Job is complete: JobRequest holds Jobs and a Job holds its JobRequest.
// Job's is defaulted here as well: clang 16 crashes on it defaulted inside Job.
bool operator==(const JobRequest&, const JobRequest&) = default;
bool operator==(const Job&, const Job&) = default;

}  // namespace orvctl::api
