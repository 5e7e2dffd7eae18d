/*
 * Converts the service's records to and from JSON, with one to_json and one from_json per record,
 * and renders file trees as text. nlohmann finds these functions by argument type, so they must
 * stay in the namespace of the records, and a nested record goes through its own pair. Writers
 * start from an empty object and add keys in a fixed order; readers begin with beginRecord and
 * look keys up by name. A new field needs a line in both functions, or it is lost on the way out
 * or back.
 */
#include "orvctl/service/records.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace orvctl::service {

namespace {

// Start of every from_json: null decodes to nothing, anything but an object is a type error.
bool beginRecord(const Json& j) {
  // Must come before the object check, which would reject null as a wrong type. The caller then
  // returns at once and the record keeps the values it had.
  if (j.is_null()) return false;
  // The from_json functions return void, so they cannot hand back a type error themselves; callers
  // get it as a Status from FromJson.
  ExpectObject(j);
  return true;
}

}  // namespace

// Assigning an empty object first drops whatever `j` held and makes the result an object from the
// start. The order of the calls below is the order of the keys in the text, since Json keeps
// insertion order.
void to_json(Json& j, const Organization& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "name", v.name);
  WriteField(j, "is_public", v.is_public);
}
// Decoding goes on top of the existing values: {"name":"x"} changes the name and leaves id and
// is_public alone. Pass a fresh record, as DecodeJson does, when old values must not show through.
void from_json(const Json& j, Organization& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "name", v.name);
  ReadField(j, "is_public", v.is_public);
}

// The organization is written as an object inside the user, giving
// {"id":...,"organization":{"id":...,"name":...},"role":...}.
void to_json(Json& j, const User& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "name", v.name);
  WriteField(j, "email", v.email);
  WriteField(j, "pending_email", v.pending_email);
  WriteField(j, "organization", v.organization);
  WriteField(j, "role", v.role);
}
void from_json(const Json& j, User& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "name", v.name);
  ReadField(j, "email", v.email);
  ReadField(j, "pending_email", v.pending_email);
  // Login takes the organization name it saves from here; if the key is missing, the name keeps
  // its default and decoding still succeeds.
  ReadField(j, "organization", v.organization);
  ReadField(j, "role", v.role);
}

void to_json(Json& j, const Auth& v) {
  j = Json::object();
  WriteField(j, "token", v.token);
  WriteField(j, "user", v.user);
}
// This is the data of the answer to a password login. AuthenticateWithCreds uses only the user's
// organization from it and takes its tokens from cookies.
void from_json(const Json& j, Auth& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "token", v.token);
  ReadField(j, "user", v.user);
}

void to_json(Json& j, const VCSReference& v) {
  j = Json::object();
  WriteField(j, "provider", v.provider);
  WriteField(j, "instance", v.instance);
  // An empty organization leaves its key out, while the other keys are written even when empty.
  WriteFieldOmitEmpty(j, "organization", v.organization);
  WriteField(j, "repository", v.repository);
  WriteField(j, "url", v.url);
}
void from_json(const Json& j, VCSReference& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "provider", v.provider);
  ReadField(j, "instance", v.instance);
  // Needs no counterpart to the omitted key: a missing key leaves the field alone, so a fresh
  // record reads back as empty.
  ReadField(j, "organization", v.organization);
  ReadField(j, "repository", v.repository);
  ReadField(j, "url", v.url);
}

void to_json(Json& j, const EventReport& v) {
  j = Json::object();
  WriteField(j, "title", v.title);
  WriteField(j, "summary", v.summary);
  WriteField(j, "details", v.details);
}
// The three keys are independent; a report with only a title decodes, and the other fields keep
// their values.
void from_json(const Json& j, EventReport& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "title", v.title);
  ReadField(j, "summary", v.summary);
  ReadField(j, "details", v.details);
}

void to_json(Json& j, const Event& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "timestamp", v.timestamp);
  WriteField(j, "commit_message", v.commit_message);
  WriteField(j, "commit_hash", v.commit_hash);
  WriteField(j, "backlink", v.backlink);
  WriteField(j, "report", v.report);
  WriteField(j, "failed", v.failed);
}
// Each key is looked up by name, so the service may send them in another order or add keys unknown
// here.
void from_json(const Json& j, Event& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "timestamp", v.timestamp);
  ReadField(j, "commit_message", v.commit_message);
  ReadField(j, "commit_hash", v.commit_hash);
  ReadField(j, "backlink", v.backlink);
  ReadField(j, "report", v.report);
  ReadField(j, "failed", v.failed);
}

// The reference and the events are nested values; a value of the wrong type deep inside them fails
// the decoding of the whole project.
void to_json(Json& j, const Project& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "is_public", v.is_public);
  WriteField(j, "is_preset", v.is_preset);
  WriteField(j, "vcs_reference", v.vcs_reference);
  WriteField(j, "events", v.events);
}
void from_json(const Json& j, Project& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "is_public", v.is_public);
  ReadField(j, "is_preset", v.is_preset);
  ReadField(j, "vcs_reference", v.vcs_reference);
  ReadField(j, "events", v.events);
}

void to_json(Json& j, const Test& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "name", v.name);
  WriteField(j, "description", v.description);
  WriteField(j, "disabled", v.disabled);
  // Left out when empty, so a test without raw content has four keys instead of five.
  WriteFieldOmitEmpty(j, "raw", v.raw);
}
void from_json(const Json& j, Test& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "name", v.name);
  ReadField(j, "description", v.description);
  ReadField(j, "disabled", v.disabled);
  ReadField(j, "raw", v.raw);
}

void to_json(Json& j, const Picture& v) {
  j = Json::object();
  WriteField(j, "timestamp", v.timestamp);
  WriteField(j, "data", v.data);
}
void from_json(const Json& j, Picture& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "timestamp", v.timestamp);
  ReadField(j, "data", v.data);
}

// All nine keys are written even for a step without an error or picture, so the shape of the
// output does not depend on how the step went.
void to_json(Json& j, const Step& v) {
  j = Json::object();
  WriteField(j, "cmd", v.cmd);
  WriteField(j, "name", v.name);
  WriteField(j, "logs", v.logs);
  WriteField(j, "picture", v.picture);
  WriteField(j, "status", v.status);
  WriteField(j, "error", v.error);
  WriteField(j, "start_time", v.start_time);
  WriteField(j, "end_time", v.end_time);
  WriteField(j, "duration", v.duration);
}
void from_json(const Json& j, Step& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "cmd", v.cmd);
  ReadField(j, "name", v.name);
  ReadField(j, "logs", v.logs);
  ReadField(j, "picture", v.picture);
  ReadField(j, "status", v.status);
  ReadField(j, "error", v.error);
  ReadField(j, "start_time", v.start_time);
  ReadField(j, "end_time", v.end_time);
  ReadField(j, "duration", v.duration);
}

// Stages nest inside jobs and steps inside stages, so one job's text can hold several levels of
// these records.
void to_json(Json& j, const Stage& v) {
  j = Json::object();
  WriteField(j, "name", v.name);
  WriteField(j, "status", v.status);
  WriteField(j, "steps", v.steps);
}
void from_json(const Json& j, Stage& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "name", v.name);
  ReadField(j, "status", v.status);
  ReadField(j, "steps", v.steps);
}

void to_json(Json& j, const JobRequest& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "username", v.username);
  WriteField(j, "workflow_id", v.workflow_id);
  WriteField(j, "workflow_name", v.workflow_name);
  WriteField(j, "project_url", v.project_url);
  WriteField(j, "back_link", v.back_link);
  // Only binaries and info disappear when empty; the other eleven keys are always written,
  // including an empty jobs.
  WriteFieldOmitEmpty(j, "binaries", v.binaries);
  WriteFieldOmitEmpty(j, "info", v.info);
  WriteField(j, "status", v.status);
  WriteField(j, "start_time", v.start_time);
  WriteField(j, "duration", v.duration);
  WriteField(j, "jobs", v.jobs);
  WriteField(j, "rerun", v.rerun);
}
void from_json(const Json& j, JobRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "username", v.username);
  ReadField(j, "workflow_id", v.workflow_id);
  ReadField(j, "workflow_name", v.workflow_name);
  ReadField(j, "project_url", v.project_url);
  ReadField(j, "back_link", v.back_link);
  ReadField(j, "binaries", v.binaries);
  ReadField(j, "info", v.info);
  ReadField(j, "status", v.status);
  ReadField(j, "start_time", v.start_time);
  ReadField(j, "duration", v.duration);
  ReadField(j, "jobs", v.jobs);
  ReadField(j, "rerun", v.rerun);
}

// Half of the keys are optional in the output: a job with nothing in its nine omit-empty fields is
// written with just the nine others, from id to rerun. Code that reads this text must expect those
// keys to be missing.
void to_json(Json& j, const Job& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteFieldOmitEmpty(j, "request", v.request);
  WriteFieldOmitEmpty(j, "error", v.error);
  WriteFieldOmitEmpty(j, "report", v.report);
  WriteFieldOmitEmpty(j, "info", v.info);
  WriteFieldOmitEmpty(j, "binaries", v.binaries);
  WriteField(j, "status", v.status);
  WriteField(j, "dut_id", v.dut_id);
  WriteField(j, "label", v.label);
  WriteFieldOmitEmpty(j, "test", v.test);
  WriteFieldOmitEmpty(j, "stages", v.stages);
  WriteFieldOmitEmpty(j, "components", v.components);
  WriteFieldOmitEmpty(j, "files", v.files);
  WriteField(j, "create_time", v.create_time);
  WriteField(j, "start_time", v.start_time);
  WriteField(j, "end_time", v.end_time);
  WriteField(j, "duration", v.duration);
  WriteField(j, "rerun", v.rerun);
}
// Reads all 18 keys in the same way, whether or not the writer may omit them. An omitted one such
// as "files" keeps its default in a fresh Job.
void from_json(const Json& j, Job& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "request", v.request);
  ReadField(j, "error", v.error);
  ReadField(j, "report", v.report);
  ReadField(j, "info", v.info);
  ReadField(j, "binaries", v.binaries);
  ReadField(j, "status", v.status);
  ReadField(j, "dut_id", v.dut_id);
  ReadField(j, "label", v.label);
  ReadField(j, "test", v.test);
  ReadField(j, "stages", v.stages);
  ReadField(j, "components", v.components);
  ReadField(j, "files", v.files);
  ReadField(j, "create_time", v.create_time);
  ReadField(j, "start_time", v.start_time);
  ReadField(j, "end_time", v.end_time);
  ReadField(j, "duration", v.duration);
  ReadField(j, "rerun", v.rerun);
}

void to_json(Json& j, const Workflow& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "user", v.user);
  WriteField(j, "project", v.project);
  WriteField(j, "name", v.name);
  WriteField(j, "description", v.description);
  WriteField(j, "label", v.label);
  WriteField(j, "tests", v.tests);
  WriteField(j, "disabled", v.disabled);
  WriteField(j, "is_preset", v.is_preset);
  WriteField(j, "secrets", v.secrets);
  // These last two keys are the only ones left out when empty; the ten before them are always
  // present.
  WriteFieldOmitEmpty(j, "latest_job_request", v.latest_job_request);
  WriteFieldOmitEmpty(j, "archived", v.archived);
}
void from_json(const Json& j, Workflow& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "user", v.user);
  ReadField(j, "project", v.project);
  ReadField(j, "name", v.name);
  ReadField(j, "description", v.description);
  ReadField(j, "label", v.label);
  ReadField(j, "tests", v.tests);
  ReadField(j, "disabled", v.disabled);
  ReadField(j, "is_preset", v.is_preset);
  ReadField(j, "secrets", v.secrets);
  ReadField(j, "latest_job_request", v.latest_job_request);
  ReadField(j, "archived", v.archived);
}

// Groups a project with its workflows; both keys are written even when there are no workflows.
void to_json(Json& j, const ProjectWorkflows& v) {
  j = Json::object();
  WriteField(j, "project", v.project);
  WriteField(j, "workflows", v.workflows);
}
void from_json(const Json& j, ProjectWorkflows& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "project", v.project);
  ReadField(j, "workflows", v.workflows);
}

// The tree is written as the object itself, without an "entries" key around it: entries {"a":1}
// give {"a":1}. Anything but an object, such as entries never filled, is written as null.
void to_json(Json& j, const FileNode& v) { j = v.entries.is_object() ? v.entries : Json(nullptr); }
void from_json(const Json& j, FileNode& v) {
  if (!beginRecord(j)) return;
  // Keeps the whole object undecoded, since its keys are entry names and not fixed fields. Unlike
  // the other records, this replaces the earlier entries instead of merging into them; null leaves
  // them as they were.
  v.entries = j;
}

namespace {

// A file entry's value as the tree shows it: text bare, numbers in their shortest form ("12" for
// 12.0), true/false, "null", arrays compact.
std::string treeValueText(const Json& value) {
  // A nested object is only hinted at, so the printed tree is one level deep.
  if (value.is_object()) return "...";
  // Returned before DumpJson, which would put quotes around the text and escape characters in it.
  if (value.is_string()) return value.get<std::string>();
  std::string text = DumpJson(value);
  // The dump of a float with a whole value ends in ".0", which is cut: 12.0 becomes "12", while
  // 1.5 stays as it is.
  if (value.is_number_float() && text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

// One line per entry, the last with the closing branch. Entries {"b":{},"a":12.0} give "├── a: 12"
// and then "└── b: ...". An empty object gives empty text, as does a value that is no object.
std::string FileNode::String() const {
  if (!entries.is_object()) return "";
  // Entries in name order, so that the same tree always prints the same.
  std::vector<std::pair<std::string, const Json*>> sorted;
  // The names are copied but the values are only pointed to; the pointers hold because this const
  // method does not change the entries.
  for (const auto& [name, value] : entries.items()) sorted.emplace_back(name, &value);
  // Needed because Json keeps insertion order. Names compare byte by byte, so "B" comes before
  // "a".
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto& [name, value] = sorted[i];
    std::string shown = treeValueText(*value);
    text += i + 1 == sorted.size() ? fmt::format("└── {}: {}\n", name, shown)
                                   : fmt::format("├── {}: {}\n", name, shown);
  }
  return text;
}

void to_json(Json& j, const Files& v) {
  j = Json::object();
  WriteField(j, "id", v.id);
  WriteField(j, "name", v.name);
  // A tree without an object appears as "file_tree": null, and reading that back leaves the tree
  // of a fresh record unfilled.
  WriteField(j, "file_tree", v.file_tree);
}
void from_json(const Json& j, Files& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "id", v.id);
  ReadField(j, "name", v.name);
  ReadField(j, "file_tree", v.file_tree);
}

// The tree's text ends each entry with its own line end, so the format adds none; without entries
// the result ends right after the last tab.
std::string Files::String() const {
  return fmt::format("\tName: {}\n\tFile-Tree:\n\t{}", name, file_tree.String());
}

// The body of POST /login, built by AuthenticateWithCreds; the key names are part of the service's
// interface and cannot be changed on this side alone.
void to_json(Json& j, const PostLoginRequest& v) {
  j = Json::object();
  WriteField(j, "email", v.email);
  WriteField(j, "password", v.password);
}
void from_json(const Json& j, PostLoginRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "email", v.email);
  ReadField(j, "password", v.password);
}

// The body of POST /token/refresh: a single key holding the token that RefreshToken was given.
void to_json(Json& j, const PostRefreshRequest& v) {
  j = Json::object();
  WriteField(j, "refresh_token", v.refresh_token);
}
void from_json(const Json& j, PostRefreshRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "refresh_token", v.refresh_token);
}

// Both keys go out even when there are no references, so the service sees an empty value and not a
// missing key.
void to_json(Json& j, const PostProjectRequest& v) {
  j = Json::object();
  WriteField(j, "vcs_references", v.vcs_references);
  WriteField(j, "is_public", v.is_public);
}
void from_json(const Json& j, PostProjectRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "vcs_references", v.vcs_references);
  ReadField(j, "is_public", v.is_public);
}

// Writes the same two keys as PostProjectRequest, but through its own pair of functions; a field
// added to one request does not reach the other.
void to_json(Json& j, const UpdateProjectRequest& v) {
  j = Json::object();
  WriteField(j, "vcs_references", v.vcs_references);
  WriteField(j, "is_public", v.is_public);
}
void from_json(const Json& j, UpdateProjectRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "vcs_references", v.vcs_references);
  ReadField(j, "is_public", v.is_public);
}

void to_json(Json& j, const PostFilesRequest& v) {
  j = Json::object();
  WriteField(j, "name", v.name);
}
void from_json(const Json& j, PostFilesRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "name", v.name);
}

// The name is sent along with the commands, and both keys are present even if one of them is
// empty.
void to_json(Json& j, const UpdateFilesRequest& v) {
  j = Json::object();
  WriteField(j, "name", v.name);
  WriteField(j, "commands", v.commands);
}
void from_json(const Json& j, UpdateFilesRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "name", v.name);
  ReadField(j, "commands", v.commands);
}

// Here "key" and "value" are literal key names: a secret K with value V is sent as
// {"key":"K","value":"V"}, not as {"K":"V"}.
void to_json(Json& j, const UpdateWorkflowSecretRequest& v) {
  j = Json::object();
  WriteField(j, "key", v.key);
  WriteField(j, "value", v.value);
}
void from_json(const Json& j, UpdateWorkflowSecretRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "key", v.key);
  ReadField(j, "value", v.value);
}

// Unlike JobRequest, this writes binaries and info even when they are empty, so the request has
// the same five keys each time.
void to_json(Json& j, const PostJobRequestRequest& v) {
  j = Json::object();
  WriteField(j, "workflow_id", v.workflow_id);
  WriteField(j, "binaries", v.binaries);
  WriteField(j, "info", v.info);
  WriteField(j, "test_ids", v.test_ids);
  WriteField(j, "credentials", v.credentials);
}
// Missing keys are no error here, so a text without workflow_id decodes too; a caller that needs
// it has to check for itself.
void from_json(const Json& j, PostJobRequestRequest& v) {
  if (!beginRecord(j)) return;
  ReadField(j, "workflow_id", v.workflow_id);
  ReadField(j, "binaries", v.binaries);
  ReadField(j, "info", v.info);
  ReadField(j, "test_ids", v.test_ids);
  ReadField(j, "credentials", v.credentials);
}

}  // namespace orvctl::service
