#pragma once

// A working copy with a bare origin whose user is logged in (API token) to a fake service, and a
// fake "xdg-open" on PATH that records the links it is given.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fake_service.h"
#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {

inline constexpr char kSessionAnswer[] =
    R"({"code":200,"data":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","email":"ada@example.com","organization":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAW","name":"Acme"}}})";

// A project entry of the service's list.
inline std::string ProjectJson(const std::string& id, const std::string& provider,
                               const std::string& url, bool preset = false) {
  return R"({"id":")" + id + R"(","is_public":false,"is_preset":)" + (preset ? "true" : "false") +
         R"(,"vcs_reference":{"provider":")" + provider +
         R"(","instance":"","repository":"","url":")" + url + R"("}})";
}

inline std::string ProjectsAnswer(const std::vector<std::string>& projects) {
  std::string list;
  for (const auto& p : projects) list += (list.empty() ? "" : ",") + p;
  return R"({"code":200,"data":[)" + list + "]}";
}

// The requests `fake` received other than the banner's session check.
inline std::vector<RecordedRequest> RequestsAfterSession(const FakeService& fake) {
  std::vector<RecordedRequest> out;
  for (auto& r : fake.requests()) {
    if (r.path != "/session") out.push_back(r);
  }
  return out;
}

class LoggedInRepo : public ::testing::Test {
 protected:
  LoggedInRepo() {
    fake_.On("GET", "/session", JsonReply(200, kSessionAnswer));
    repo_.tmp().Write(
        "home/.config/orvctl/auth",
        R"({"access_token":"","refresh_token":"","user_token":"api-token","user_org":"Acme","api_url":")" +
            fake_.url() + R"("})");
    std::filesystem::create_directories(bin());
    std::string script =
        "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> " + opened().string() + "\n";
    auto path = bin() / "xdg-open";
    std::ofstream(path) << script;
    chmod(path.c_str(), 0755);
  }

  std::filesystem::path bin() const { return repo_.tmp().path() / "bin"; }
  std::filesystem::path opened() const { return repo_.tmp().path() / "opened.log"; }

  // Runs orvctl in `cwd` (the working copy by default) with the fake opener on PATH; the banner
  // is cut from the output.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                std::filesystem::path cwd = {}, std::string path = {}) const {
    if (path.empty()) path = bin().string() + ":/usr/local/bin:/usr/bin:/bin";
    auto r = RunOrvctl(args, {.cwd = cwd.empty() ? repo_.root() : cwd,
                              .env = {{"HOME", repo_.home().string()}, {"PATH", path}},
                              .stdin_data = input});
    r.out = StripBanner(r.out);
    return r;
  }

  // The links handed to the fake opener ("<argument count>|<first argument>" lines), waiting a
  // little for a started opener to write them.
  std::string openedLinks(size_t lines) const {
    std::string text;
    for (int i = 0; i < 100; ++i) {
      text = ReadFile(opened());
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
  }

  // The requests other than the banner's session check.
  std::vector<RecordedRequest> serviceRequests() const { return RequestsAfterSession(fake_); }

  FakeService fake_;
  GitRepo repo_;
};

}  // namespace orvctl::testing
