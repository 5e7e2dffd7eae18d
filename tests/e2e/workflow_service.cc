#include "tests/e2e/workflow_service.h"

#include <nlohmann/json.hpp>

namespace orvctl::testing {

std::string WorkflowId(int project, int workflow) {
  return "01ARZ3NDEKTSV4RRFFQ69G5P" + std::to_string(project) + std::to_string(workflow);
}

WorkflowService::WorkflowService(const std::optional<TlsFiles>& tls) : fake(tls) {
  home.Write(".config/orvctl/auth", nlohmann::json{{"access_token", ""},
                                                   {"refresh_token", ""},
                                                   {"user_token", "api-token"},
                                                   {"user_org", "Acme"},
                                                   {"api_url", fake.url()}}
                                        .dump());
  fake.On("GET", "/session", JsonReply(200, R"({"code":200,"data":{"email":"ada@example.com"}})"));
}

void WorkflowService::SetProjects(const std::vector<FakeProject>& projects) {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t p = 0; p < projects.size(); ++p) {
    nlohmann::json workflows = nlohmann::json::array();
    for (std::size_t w = 0; w < projects[p].workflows.size(); ++w) {
      const auto& workflow = projects[p].workflows[w];
      workflows.push_back({{"id", WorkflowId(static_cast<int>(p), static_cast<int>(w))},
                           {"name", workflow.name},
                           {"disabled", workflow.disabled},
                           {"secrets", workflow.secrets}});
    }
    list.push_back({{"project",
                     {{"is_preset", projects[p].preset},
                      {"vcs_reference", {{"provider", "github"}, {"url", projects[p].url}}}}},
                    {"workflows", workflows}});
  }
  fake.On("GET", "/v0/acme/workflows",
          JsonReply(200, nlohmann::json{{"code", 200}, {"data", list}}.dump()));
}

RunResult WorkflowService::Run(const std::vector<std::string>& args, const std::string& input,
                               const std::filesystem::path& cwd) const {
  auto environment = env;
  environment["HOME"] = home.path().string();
  RunResult r = RunOrvctl(args, {.cwd = cwd.empty() ? home.path() : cwd,
                                 .env = environment,
                                 .stdin_data = input,
                                 .stderr_tty = stderr_tty});
  auto end = r.out.find("\n\n");
  if (end != std::string::npos) r.out.erase(0, end + 2);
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
