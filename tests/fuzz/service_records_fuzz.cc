// An answer of the service decoded into the records of its envelope, as the commands read them;
// a record that decodes is written back, which may fail only with an error value. Records read
// straight from the text equal those decoded from the parsed value, and both fail alike.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/envelope.h"
#include "orvctl/api/json.h"
#include "orvctl/api/records.h"
#include "orvctl/files/records.h"
#include "orvctl/login/records.h"

namespace {

template <class T>
void decodeAnswer(std::string_view body) {
  orvctl::api::Response<T> envelope;
  if (auto decoded = orvctl::api::DecodeEnvelope(body, envelope); decoded) {
    (void)orvctl::api::EncodeJson(envelope.data);
  }
}

template <class T>
void sameBothWays(std::string_view text) {
  using namespace orvctl;
  auto pulled = api::DecodeJson<T>(text);
  T tree{};
  auto parsed = api::ParseJson(text);
  Status decoded = parsed ? api::FromJson(std::move(*parsed), tree) : Fail(parsed.error());
  if (pulled.has_value() != decoded.has_value()) std::abort();
  if (!decoded) {
    if (pulled.error().message() != decoded.error().message()) std::abort();
  } else if (!(*pulled == tree)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvctl::api;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  decodeAnswer<orvctl::login::Auth>(body);
  decodeAnswer<User>(body);
  decodeAnswer<std::vector<Project>>(body);
  decodeAnswer<std::optional<Job>>(body);
  decodeAnswer<std::vector<Job>>(body);
  decodeAnswer<ProjectWorkflows>(body);
  decodeAnswer<orvctl::files::Files>(body);
  decodeAnswer<std::vector<orvctl::files::FileNode>>(body);
  decodeAnswer<std::string>(body);
  decodeAnswer<EmptyResponse>(body);
  sameBothWays<std::vector<ProjectWorkflows>>(body);
  sameBothWays<Job>(body);
  sameBothWays<orvctl::files::Files>(body);
  sameBothWays<std::vector<Project>>(body);
  return 0;
}
