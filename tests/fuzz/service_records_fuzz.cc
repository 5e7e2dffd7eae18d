// An answer of the service decoded into the records of its envelope, as the commands read them;
// a record that decodes is written back, which may fail only with an error value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/envelope.h"
#include "orvctl/api/json.h"
#include "orvctl/api/records.h"

namespace {

template <class T>
void decodeAnswer(std::string_view body) {
  orvctl::api::Response<T> envelope;
  if (auto decoded = orvctl::api::DecodeEnvelope(body, envelope); decoded) {
    (void)orvctl::api::EncodeJson(envelope.data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvctl::api;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  decodeAnswer<Auth>(body);
  decodeAnswer<User>(body);
  decodeAnswer<std::vector<Project>>(body);
  decodeAnswer<std::optional<Job>>(body);
  decodeAnswer<std::vector<Job>>(body);
  decodeAnswer<ProjectWorkflows>(body);
  decodeAnswer<Files>(body);
  decodeAnswer<std::vector<FileNode>>(body);
  decodeAnswer<std::string>(body);
  decodeAnswer<EmptyResponse>(body);
  return 0;
}
