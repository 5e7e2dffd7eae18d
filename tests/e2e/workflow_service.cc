/*
 * Runs orvctl end to end as a logged-in user against a fake service whose workflow list the test
 * chooses. The constructor writes an auth file that points at the fake's address, SetProjects
 * turns plain structs into the JSON the list request gets, and Run starts the program with that
 * home folder. The fake records what it receives, and Received filters those records, so it is
 * useful after a Run.
 */
#include "tests/e2e/workflow_service.h"

#include "orvctl/json/go_json.h"

namespace orvctl::testing {

std::string WorkflowId(int project, int workflow) {
  // The indexes are joined without a separator, hence the limit of one digit: 1 and 11 would give
  // the same ending as 11 and 1.
  return "01ARZ3NDEKTSV4RRFFQ69G5P" + std::to_string(project) + std::to_string(workflow);
}

WorkflowService::WorkflowService(const std::optional<TlsFiles>& tls) : fake(tls) {
  // The fake is already built by the initialiser list, so its URL is known here.
  home.Write(".config/orvctl/auth",
             R"({"access_token":"","refresh_token":"","user_token":"api-token","user_org":"Acme",)"
             R"("api_url":)" +
                 json::GoJsonQuote(fake.url()) + "}");
  fake.On("GET", "/session", JsonReply(200, R"({"code":200,"data":{"email":"ada@example.com"}})"));
}

std::string WorkflowListing(const std::vector<FakeProject>& projects) {
  auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  std::string list;
  for (std::size_t p = 0; p < projects.size(); ++p) {
    std::string workflows;
    for (std::size_t w = 0; w < projects[p].workflows.size(); ++w) {
      const auto& workflow = projects[p].workflows[w];
      std::string secrets;
      for (const auto& secret : workflow.secrets) {
        // The comma goes before each element but the first, so no secrets gives an empty array.
        secrets += (secrets.empty() ? "" : ",") + json::GoJsonQuote(secret);
      }
      workflows += (workflows.empty() ? "" : ",") + std::string(R"({"id":)") +
                   json::GoJsonQuote(WorkflowId(static_cast<int>(p), static_cast<int>(w))) +
                   R"(,"name":)" + json::GoJsonQuote(workflow.name) + R"(,"disabled":)" +
                   flag(workflow.disabled) + R"(,"secrets":[)" + secrets + "]";
      // Pasted in unquoted, so it must be valid JSON itself; when empty, the member is left out
      // rather than null.
      if (!workflow.latest_job_request.empty()) {
        workflows += R"(,"latest_job_request":)" + workflow.latest_job_request;
      }
      workflows += "}";
    }
    list += (list.empty() ? "" : ",") + std::string(R"({"project":{"is_preset":)") +
            flag(projects[p].preset) + R"(,"vcs_reference":{"provider":"github","url":)" +
            json::GoJsonQuote(projects[p].url) + R"(}},"workflows":[)" + workflows + "]}";
  }
  return R"({"code":200,"data":[)" + list + "]}";
}

void WorkflowService::SetProjects(const std::vector<FakeProject>& projects) {
  fake.On("GET", "/v0/acme/workflows", JsonReply(200, WorkflowListing(projects)));
}

RunResult WorkflowService::Run(const std::vector<std::string>& args, const std::string& input,
                               const std::filesystem::path& cwd) const {
  auto environment = env;
  // Set on a copy, after the test's own entries, so a HOME in env is overridden.
  environment["HOME"] = home.path().string();
  RunResult r = RunOrvctl(args, {.cwd = cwd.empty() ? home.path() : cwd,
                                 .env = environment,
                                 .stdin_data = input,
                                 .stderr_tty = stderr_tty});
  r.out = StripBanner(r.out);
  return r;
}

std::vector<RecordedRequest> WorkflowService::Received(const std::string& method,
                                                       const std::string& path) const {
  std::vector<RecordedRequest> found;
  for (auto& request : fake.requests()) {
    if (request.method == method && request.path == path) found.push_back(request);
  }
  return found;
}

}  // namespace orvctl::testing
