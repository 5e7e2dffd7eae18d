// What `job --wait` does after the workflow is selected, over the real HTTP client: reads the
// listing once for the baseline, posts a job, then follows the request through the listing at
// the interval given (0.1 s by default) until it has finished. Prints the polls, the outcome and
// the resident memory after polls 1, 10, 25 and 50 and at its peak (from /proc/self/status).
//   orvctl_bench_wait API_URL [INTERVAL]
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "orvctl/api/call.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/duration.h"
#include "orvctl/base/env.h"
#include "orvctl/http/curl_client.h"
#include "orvctl/jobs/request_follower.h"
#include "orvctl/jobs/workflow_request.h"

namespace {

using namespace orvctl;

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double statusMiB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s API_URL [INTERVAL]\n", argv[0]);
    return 2;
  }
  base::Env& env = base::SystemEnv();
  api::RunSession session(env, http::NewCurlClient(http::CurlSettingsFromEnv(env)));
  const api::AuthToken token{.token = "bench", .api_url = argv[1], .user_org = "Bench"};
  const base::Ulid workflow = *base::ParseUlid("01ARZ3NDEKTSV4RRFFQ69G5W00");
  auto interval = base::ParseDuration(argc > 2 ? argv[2] : "0.1s");
  if (!interval) {
    std::fprintf(stderr, "%s\n", interval.error().message().c_str());
    return 2;
  }

  auto baseline = jobs::PollListedRequest(session, base::Deadline::None(), token, workflow);
  if (!baseline) {
    std::fprintf(stderr, "baseline: %s\n", baseline.error().error.message().c_str());
    return 1;
  }
  std::fprintf(stderr, "after the baseline: RSS %.1f MiB (peak %.1f)\n", statusMiB("VmRSS"),
               statusMiB("VmHWM"));
  api::Response<api::EmptyResponse> posted;
  auto post = api::HTTPRequest(session, base::Deadline::In(base::kRequestTimeout), "POST",
                               token.UnscopedURL("job"), posted, token,
                               R"({"workflow_id":"01ARZ3NDEKTSV4RRFFQ69G5W00"})");
  if (!post) {
    std::fprintf(stderr, "post: %s\n", post.error().message().c_str());
    return 1;
  }

  int polls = 0;
  jobs::RequestFollower follower(
      env,
      [&](const base::Deadline& deadline) {
        auto answer = jobs::PollListedRequest(session, deadline, token, workflow);
        ++polls;
        if (polls == 1 || polls == 10 || polls == 25 || polls == 50) {
          std::fprintf(stderr, "after poll %d: RSS %.1f MiB (peak %.1f)\n", polls,
                       statusMiB("VmRSS"), statusMiB("VmHWM"));
        }
        return answer;
      },
      [](std::chrono::nanoseconds wait) { std::this_thread::sleep_for(wait); },
      {.interval = *interval, .timeout = std::chrono::minutes(10), .workflow_name = "wait"});
  std::optional<base::Ulid> before;
  if (*baseline) before = (*baseline)->id;
  auto outcome = follower.Follow(jobs::RequestMatcher(
      before, jobs::PostedRequest{.workflow_id = workflow,
                                  .binaries = {{"Binary", "orvctl://bench/fw.bin"}}}));
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().message().c_str());
    return 1;
  }
  std::printf("polls: %d, exit status: %d, peak RSS: %.1f MiB\n", polls, outcome->ExitStatus(),
              statusMiB("VmHWM"));
  return outcome->ExitStatus();
}
