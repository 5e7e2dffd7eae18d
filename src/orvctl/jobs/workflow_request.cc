#include "orvctl/jobs/workflow_request.h"

#include <malloc.h>

#include <optional>
#include <utility>

#include <fmt/core.h>

#include "orvctl/api/json.h"
#include "orvctl/base/http_client.h"
#include "orvctl/json/json_reader.h"

namespace orvctl::jobs {

namespace {

using json::JsonType;
using json::PullReader;

// Walks the members of the object ahead, calling `member(key)` for each; `member` reads the
// value. Null counts as an empty object. Fails with the reader's error or "type must be object,
// but is <type>".
template <class Member>
Status forEachMember(PullReader& r, Member&& member) {
  if (auto settled = api::SettleUnless(r, JsonType::kObject)) return *settled;
  if (auto begun = r.BeginObject(); !begun) return begun;
  std::string_view key;
  while (true) {
    auto more = r.NextMember(key);
    if (!more) return Fail(more.error());
    if (!*more) return Ok();
    if (auto read = member(key); !read) return read;
  }
}

// The same for the elements of the array ahead.
template <class Element>
Status forEachElement(PullReader& r, Element&& element) {
  if (auto settled = api::SettleUnless(r, JsonType::kArray)) return *settled;
  if (auto begun = r.BeginArray(); !begun) return begun;
  while (true) {
    auto more = r.NextElement();
    if (!more) return Fail(more.error());
    if (!*more) return Ok();
    if (auto read = element(); !read) return read;
  }
}

// One workflow of the listing: when it is the one wanted, its request is decoded into `found`.
// The request's text is first only passed, since the workflow's "id" may come after it.
Status readWorkflow(PullReader& r, const base::Ulid& workflow_id,
                    std::optional<PollAnswer>& found) {
  std::optional<base::Ulid> id;
  std::string_view request_text;
  auto read = forEachMember(r, [&](std::string_view key) -> Status {
    if (key == "id") {
      auto type = r.Peek();
      if (!type) return Fail(type.error());
      if (*type != JsonType::kString) return r.Skip();
      auto text = r.ReadString();
      if (!text) return Fail(text.error());
      // An identifier that is no ULID cannot be the one wanted.
      auto parsed = base::ParseUlid(*text);
      id = parsed ? std::optional(*parsed) : std::nullopt;
      return Ok();
    }
    if (key == "latest_job_request") {
      if (auto type = r.Peek(); !type) return Fail(type.error());
      std::size_t start = r.offset();
      if (auto skipped = r.Skip(); !skipped) return skipped;
      request_text = r.text().substr(start, r.offset() - start);
      return Ok();
    }
    return r.Skip();
  });
  if (!read || found || id != workflow_id) return read;
  PollAnswer request;
  if (!request_text.empty()) {
    PullReader text(request_text, api::kAnswerReading);
    text.keep_raw = true;
    if (auto decoded = api::FromJsonReader(text, request); !decoded) return decoded;
  }
  found = std::move(request);
  return Ok();
}

}  // namespace

Result<ListedRequest> DecodeListedRequest(std::string_view body, const base::Ulid& workflow_id) {
  PullReader r(body, api::kAnswerReading);
  ListedRequest listed;
  std::optional<PollAnswer> found;
  auto read = forEachMember(r, [&](std::string_view key) -> Status {
    if (key == "code") return api::FromJsonReader(r, listed.code);
    if (key == "error") return api::FromJsonReader(r, listed.error);
    if (key != "data") return r.Skip();
    return forEachElement(r, [&] {
      return forEachMember(r, [&](std::string_view project_key) -> Status {
        if (project_key != "workflows") return r.Skip();
        return forEachElement(r, [&] { return readWorkflow(r, workflow_id, found); });
      });
    });
  });
  if (r.failed()) return Fail(r.error());
  if (!read) return Fail(read.error());
  if (found) listed.request = std::move(*found);
  return listed;
}

PollResult PollListedRequest(api::RunSession& session, const base::Deadline& deadline,
                             const api::AuthToken& token, const base::Ulid& workflow_id) {
  auto answer =
      api::Exchange(session, deadline.Narrow(base::kRequestTimeout),
                    {.url = token.PublicURL("workflows"), .token = token.token}, api::kPollAnswer);
  if (!answer) return std::unexpected(PollFailure{.error = Wrap("get workflows", answer.error())});
  PollFailure failure{
      .error = Error(""),
      .answered = true,
      .status = answer->status,
      .retry_after = base::HeaderValue(answer->headers, "Retry-After").value_or("")};
  auto fail = [&](const Error& error) {
    failure.error = Wrap("get workflows", api::UnauthorizedAware(answer->status, error));
    return std::unexpected(std::move(failure));
  };
  if (answer->status == 404) {
    return fail(Error(fmt::format("failed to do request: target not found {}", answer->status)));
  }
  if (answer->status == 403) {
    return fail(Error(
        "failed to do request: orvane is in maintenance mode, you can only do read only requests"));
  }
  if (answer->status == 429 || answer->status >= 500) {
    return fail(Error(fmt::format("the service answered with HTTP status {}", answer->status)));
  }
  auto listed = DecodeListedRequest(answer->body, workflow_id);
  // The text is read. It goes, and its room with it: glibc would keep the freed room of a large
  // answer in its heap (its threshold for returning room rises with each large block freed), and
  // the next answer, a little larger, would come on top of it.
  std::string().swap(answer->body);
  ::malloc_trim(0);
  if (!listed) return fail(listed.error());
  if (auto checked = api::checkStatusCode(listed->code, listed->error); !checked) {
    // The envelope's code counts where the HTTP status did not tell of the failure.
    failure.status = static_cast<int>(listed->code);
    return fail(checked.error());
  }
  return std::move(listed->request);
}

}  // namespace orvctl::jobs
