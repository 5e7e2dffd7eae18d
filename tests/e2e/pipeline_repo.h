#pragma once

// A working copy with a workspace made by `orvctl init nightly`, pushed to its bare origin, whose
// user is logged in (API token) to a fake service that answers every command with success: one
// project (github.com/acme/fw, also the URL of the remote "upstream") holding the workflows
// "nightly" and "weekly", one file set "fw", and a firmware image build/coreboot.rom that git
// ignores.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/logged_in_repo.h"

namespace orvctl::testing {

inline constexpr char kPipelineProject[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";
inline constexpr char kNightly[] = "01ARZ3NDEKTSV4RRFFQ69G5W01";
inline constexpr char kWeekly[] = "01ARZ3NDEKTSV4RRFFQ69G5W02";
inline constexpr char kFileSet[] = "01ARZ3NDEKTSV4RRFFQ69G5F01";

inline const std::string kSyncPath = std::string("/v0/synchronization/") + kPipelineProject;
inline const std::string kJobPath = "/v0/job";
inline const std::string kBinariesPath = std::string("/v0/binaries/") + kNightly;
inline const std::string kSecretsPath = std::string("/v0/workflow/secrets/") + kNightly;
inline const std::string kFileSetPath = std::string("/v0/files/") + kFileSet;

class PipelineRepo : public LoggedInRepo {
 protected:
  PipelineRepo() {
    auto init = run({"init", "nightly"});
    EXPECT_EQ(init.exit_code, 0) << init.out << init.err;
    repo_.Write(".gitignore", "build/\n");
    repo_.Write("build/coreboot.rom", "ROM");
    repo_.Commit("workspace");
    repo_.Push();
    repo_.Git({"remote", "add", "upstream", "https://github.com/acme/fw.git"});
    SucceedEverywhere();
  }

  // The answers of a service for which every command succeeds.
  void SucceedEverywhere() {
    fake_.On("GET", "/session", JsonReply(200, kSessionAnswer));
    fake_.On("GET", "/v0/acme/projects",
             JsonReply(200, ProjectsAnswer({ProjectJson(kPipelineProject, "github",
                                                        "https://github.com/acme/fw")})));
    fake_.On("POST", "/v0/project", JsonReply(200, R"({"code":201})"));
    fake_.On(
        "GET", std::string("/v0/acme/project/") + kPipelineProject,
        JsonReply(200, "{\"code\":200,\"data\":" +
                           ProjectJson(kPipelineProject, "github", "https://github.com/acme/fw") +
                           "}"));
    fake_.On("PUT", std::string("/v0/project/") + kPipelineProject,
             JsonReply(200, R"({"code":200})"));
    fake_.On("DELETE", std::string("/v0/project/") + kPipelineProject,
             JsonReply(200, R"({"code":200})"));
    fake_.On("POST", kSyncPath, JsonReply(200, ""));
    fake_.On(
        "GET", "/v0/acme/workflows",
        JsonReply(
            200,
            std::string(R"({"code":200,"data":[{"project":{"id":")") + kPipelineProject +
                R"(","vcs_reference":{"provider":"github","url":"github.com/acme/fw"}},"workflows":[)" +
                workflowJson(kNightly, "nightly", R"(["A","B"])") + "," +
                workflowJson(kWeekly, "weekly", "[]") + "]}]}"));
    for (const char* id : {kNightly, kWeekly}) {
      fake_.On("POST", std::string("/v0/binaries/") + id,
               JsonReply(200, R"({"code":200,"data":{}})"));
      fake_.On(
          "GET", std::string("/v0/acme/workflow/") + id + "/tests",
          JsonReply(200,
                    R"({"code":200,"data":[{"id":"01ARZ3NDEKTSV4RRFFQ69G5T01","name":"smoke"}]})"));
    }
    fake_.On("POST", kJobPath, JsonReply(200, R"({"code":201})"));
    fake_.On("GET", "/v0/acme/files",
             JsonReply(200, "{\"code\":200,\"data\":[" + fileSet() + "]}"));
    fake_.On("GET", std::string("/v0/acme/files/") + kFileSet,
             JsonReply(200, "{\"code\":200,\"data\":" + fileSet() + "}"));
    fake_.On("POST", "/v0/files", JsonReply(200, "{\"code\":201,\"data\":" + fileSet() + "}"));
    fake_.On("PUT", kFileSetPath, JsonReply(200, "{\"code\":200,\"data\":" + fileSet() + "}"));
    fake_.On("DELETE", kFileSetPath, JsonReply(200, R"({"code":200})"));
    fake_.On("PUT", kSecretsPath, JsonReply(200, R"({"code":200})"));
  }

  static std::string workflowJson(const std::string& id, const std::string& name,
                                  const std::string& secrets) {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","disabled":false,"secrets":)" +
           secrets + "}";
  }
  static std::string fileSet() {
    return std::string(R"({"id":")") + kFileSet +
           R"(","name":"fw","file_tree":{"image.bin":1024,"lib":{"a":1}}})";
  }

  // Runs orvctl in the working copy with the fake opener on PATH, HOME set, `extra_env` added and
  // `options` for standard input; the banner is cut from the output.
  RunResult exec(const std::vector<std::string>& args, RunOptions options = {},
                 const std::map<std::string, std::string>& extra_env = {}) const {
    if (options.cwd.empty()) options.cwd = repo_.root();
    options.env["HOME"] = repo_.home().string();
    options.env["PATH"] = bin().string() + ":/usr/local/bin:/usr/bin:/bin";
    for (const auto& [key, value] : extra_env) options.env[key] = value;
    auto r = RunOrvctl(args, options);
    r.out = StripBanner(r.out);
    return r;
  }

  // The requests received for `method` `path`.
  std::vector<RecordedRequest> received(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (auto& r : fake_.requests()) {
      if (r.method == method && r.path == path) found.push_back(r);
    }
    return found;
  }

  std::filesystem::path authFile() const { return repo_.home() / ".config/orvctl/auth"; }
};

}  // namespace orvctl::testing
