/*
 * Reads workspace bodies to their end and compares the exact bytes, the skip lines and the error
 * text with what is expected. The bodies are built over temporary directories, with a scripted
 * environment that captures the output. The last test leaves the file system aside and sends an
 * endless body through the real curl client to a loopback socket, to see that the deadline ends a
 * stalled upload.
 */
#include "orvctl/sync/workspace_body.h"

#include <unistd.h>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "orvctl/http/curl_client.h"
#include "orvctl/sync/sync_request.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace orvctl::sync {
namespace {

using testing::ScriptedEnv;
using testing::TempDir;

// Returns the bytes received before the end or a failure, so a caller that expects an error has to
// pass `error` to notice it.
std::string readAll(base::BodyReader& body, std::string* error = nullptr) {
  std::string out;
  // A small buffer makes the parts cross read boundaries.
  char buffer[7];
  while (true) {
    auto n = body.Read(std::span<char>(buffer, sizeof buffer));
    if (!n) {
      if (error != nullptr) *error = n.error().message();
      return out;
    }
    // A count of zero marks the end of the body.
    if (*n == 0) return out;
    out.append(buffer, *n);
  }
}

TEST(WorkspaceBody, NoQualifyingFileLeavesOnlyTheClosingBoundary) {
  TempDir dir;
  dir.Write("ws/README.md", "x");
  dir.Write("ws/other/a/b.yaml", "x");
  ScriptedEnv fake(dir.path());
  WorkspaceBody body(fake.env, dir.path() / "ws", "ws");
  // The boundary is taken from the content type, so the expected text does not depend on how the
  // writer chose it.
  std::string boundary =
      body.ContentType().substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(readAll(body), "--" + boundary + "--\r\n");
  EXPECT_EQ(fake.out.str(), "");
}

// The files are written in an order other than the expected one: "duts" must come before
// "workflows" whatever order the directory lists them in. The file directly in duts gives a skip
// line and no part.
TEST(WorkspaceBody, PartsInWalkOrder) {
  TempDir dir;
  dir.Write("ws/workflows/b/tests/t.yml", "B");
  dir.Write("ws/duts/a/dut.yaml", "A");
  dir.Write("ws/duts/x.yaml", "skip");
  ScriptedEnv fake(dir.path());
  WorkspaceBody body(fake.env, dir.path() / "ws", "ws");
  std::string boundary =
      body.ContentType().substr(std::string("multipart/form-data; boundary=").size());
  std::string head = "Content-Disposition: form-data; name=\"files\"; filename=\"";
  std::string type = "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  EXPECT_EQ(readAll(body), "--" + boundary + "\r\n" + head + "duts/a/dut.yaml" + type + "A\r\n--" +
                               boundary + "\r\n" + head + "workflows/b/tests/t.yml" + type +
                               "B\r\n--" + boundary + "--\r\n");
  EXPECT_EQ(fake.out.str(), "Skipping duts/x.yaml: Invalid directory structure\n");
}

TEST(WorkspaceBody, MissingWorkspaceFailsWithItsPath) {
  TempDir dir;
  ScriptedEnv fake(dir.path());
  // The constructor does not touch the directory, so its absence shows up only at the first Read.
  // The message names "ws", the shown path, and not the temporary directory.
  WorkspaceBody body(fake.env, dir.path() / "ws", "ws");
  std::string error;
  readAll(body, &error);
  EXPECT_EQ(error, "failed packaging directory: open ws: no such file or directory");
}

// A body that never ends.
class Endless : public base::BodyReader {
 public:
  Result<std::size_t> Read(std::span<char> buffer) override {
    // Filling the whole buffer means the count is never the zero that would end the upload.
    std::fill(buffer.begin(), buffer.end(), 'x');
    return buffer.size();
  }
};

TEST(Synchronization, ServerThatStopsReadingEndsAtTheDeadline) {
  // A listener that accepts nothing and reads nothing: the upload stalls once the socket
  // buffers are full.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
  // below reads it back for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The system completes connections to a listening socket without accept, so the client connects
  // and gets stuck while sending, not while connecting.
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::string api = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  ScriptedEnv fake;
  api::RunSession session(fake.env, http::NewCurlClient());
  auto start = std::chrono::steady_clock::now();
  auto sent = Synchronization(session, base::Deadline::In(std::chrono::seconds(2)),
                              "01ARZ3NDEKTSV4RRFFQ69G5FA1", {.commit_hash = "h"},
                              {.token = "t", .api_url = api}, std::make_shared<Endless>(),
                              "multipart/form-data; boundary=b");
  auto took = std::chrono::steady_clock::now() - start;
  close(listener);
  ASSERT_FALSE(sent.has_value());
  // Query values are never shown in a printed URL.
  EXPECT_EQ(sent.error().message(),
            "error sending request: Post \"" + api +
                "/v0/synchronization/01ARZ3NDEKTSV4RRFFQ69G5FA1?commit_hash=xxxxx\": context "
                "deadline exceeded");
  // The deadline is two seconds; the wider bound leaves room for a slow machine and still catches
  // an upload that hangs.
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace orvctl::sync
