// `orvctl files` run as a user would: a working copy with a workspace, an API token in the auth
// file, and a fake service that records the uploads part by part.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "orvctl/base/progress.h"
#include "tests/e2e/logged_in_repo.h"
#include "tests/support/fake_service.h"
#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// Runs the add, get, update and delete subcommands as child processes and compares exit code,
// printed text, progress output and recorded requests with exact expectations. The fixture writes
// a login whose api_url points at the fake service, so a test registers its replies first, then
// calls run(), then reads output() and calls(). Listings come from one shared reply holding a
// duplicate name, which shows which set a command picks. The closing-server test rewrites the
// login file to send the upload to a socket that hangs up instead.
constexpr char kSession[] =
    R"({"code":200,"data":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","email":"ada@example.com","organization":{"name":"Acme"}}})";
// The ids differ only in their last character, so a recorded path tells which set a command chose.
// Update and delete are expected to use kSecond, the later of the two sets sharing a name.
constexpr char kFirst[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";
constexpr char kSecond[] = "01ARZ3NDEKTSV4RRFFQ69G5FA2";
constexpr char kOther[] = "01ARZ3NDEKTSV4RRFFQ69G5FA3";

// Joins raw text with no escaping: id and name must not contain quotes, and tree must already be
// valid JSON. For example set(kSecond, "fw", "{}") ends in "name":"fw","file_tree":{}}.
std::string set(const std::string& id, const std::string& name, const std::string& tree) {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","file_tree":)" + tree + "}";
}

// Two sets named "fw" and one named "tools", in the service's order.
const std::string kList = R"({"code":200,"data":[)" + set(kFirst, "fw", R"({"a":12})") + "," +
                          set(kOther, "tools", R"({"lib":{"x":1},"run.sh":"sh"})") + "," +
                          set(kSecond, "fw", R"({"b":true})") + "]}";

// GoogleTest builds a new fixture for each test, so replies, login and working copy do not carry
// over between tests. Within one test they do, which matters to the loops that call run() several
// times. The constructor body uses both the service and the repository, which as members are
// already built by then.
class Files : public ::testing::Test {
 protected:
  Files() {
    repo_.Commit("first");
    fs::create_directories(repo_.root() / ".orvane");
    // The service's address is known only at run time, so the login is assembled here. With both
    // session tokens empty, user_token is what the client sends, and expectUpload finds it in
    // Authorization as the bare value.
    repo_.tmp().Write("home/.config/orvctl/auth",
                      R"({"access_token":"","refresh_token":"","user_token":"api-token",)"
                      R"("user_org":"Acme","api_url":")" +
                          fake_.url() + R"("})");
    fake_.On("GET", "/session", JsonReply(200, kSession));
  }

  // With the default input the command meets end of file on its first read. Output is not a
  // terminal unless tty is set, so the expected texts of most tests hold no colour codes.
  RunResult run(const std::vector<std::string>& args, std::string input = "",
                bool tty = false) const {
    return RunOrvctl(args, {.cwd = repo_.root(),
                            .env = {{"HOME", repo_.home().string()}},
                            .stdin_data = std::move(input),
                            .stdout_tty = tty});
  }
  // Standard output after the banner.
  static std::string output(const RunResult& r) {
    // Cuts at the first blank line only, so blank lines further on, such as the one before the
    // configuration question, stay in the result. Header ends in a verbose dump are "\r\n\r\n" and
    // do not match. Without a blank line the whole text is returned.
    auto end = r.out.find("\n\n");
    return end == std::string::npos ? r.out : r.out.substr(end + 2);
  }
  std::string url(const std::string& path) const { return fake_.url() + path; }
  // The requests after the banner's session check.
  std::vector<RecordedRequest> calls() const { return RequestsAfterSession(fake_); }

  FakeService fake_;
  GitRepo repo_;
};

// Bytes a text-mode copy or a multipart parser would be likely to mangle.
std::string binaryContent(size_t size) {
  std::string content;
  // The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
  // while byte 256 is (1792 + 1) % 256 = 1. A lost or swapped block therefore shows up in the
  // comparison.
  for (size_t i = 0; i < size; ++i) content += static_cast<char>((i * 7 + i / 251) % 256);
  // The explicit length 8 is needed because the literal contains a NUL; without it only the first
  // six characters would be used. Eight bytes replace eight, so the size is kept as long as size
  // is at least 108; below 100 replace() throws.
  content.replace(100, 8, "\r\n--\r\n\0x", 8);
  return content;
}

void expectUpload(const RecordedRequest& r, const std::string& method, const std::string& path,
                  const std::string& data, const std::string& filename,
                  const std::string& content) {
  EXPECT_EQ(r.method, method);
  EXPECT_EQ(r.path, path);
  // A chunked body carries no Content-Length, so the two checks together show that the client did
  // not announce a size up front.
  EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
  EXPECT_FALSE(r.Header("Content-Length").has_value());
  EXPECT_FALSE(r.Header("Cookie").has_value());
  EXPECT_EQ(r.Header("Authorization"), "api-token");
  EXPECT_TRUE(r.Header("Content-Type").value_or("").starts_with("multipart/form-data; boundary="));
  // Stops before parts are indexed. ASSERT returns from this helper only; the calling test goes on
  // with its next statement.
  ASSERT_EQ(r.parts.size(), 2u);
  EXPECT_EQ(r.parts[0].name, "data");
  EXPECT_EQ(r.parts[0].filename, "");
  EXPECT_EQ(r.parts[0].content, data);
  EXPECT_EQ(r.parts[1].name, "file");
  EXPECT_EQ(r.parts[1].filename, filename);
  EXPECT_EQ(r.parts[1].content_type, "application/octet-stream");
  // Compared inside EXPECT_TRUE so that a failure prints the received size and not hundreds of
  // kilobytes of binary data.
  EXPECT_TRUE(r.parts[1].content == content) << "content of " << r.parts[1].content.size();
}

TEST_F(Files, AddStreamsTheFileAndDrawsItsProgress) {
  std::string content = binaryContent(std::size_t{300} * 1024);
  // The file is passed by absolute path, yet the printed line and the multipart filename are
  // expected to hold only its last component.
  repo_.tmp().Write("out/fw.bin", content);
  // The reply puts "lib" before "a" while the expected tree prints "a" first, so the order comes
  // from the client's sorting. A nested object is shown as "..." and not expanded.
  fake_.On("POST", "/v0/files",
           JsonReply(201, R"({"code":201,"data":)" +
                              set(kFirst, "fw", R"({"lib":{"x":1},"a":12})") + "}"));
  auto r = run({"files", "add", "fw", (repo_.tmp().path() / "out/fw.bin").string()}, "no\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(output(r),
            "Uploading file \"fw\" from \"fw.bin\"\n"
            "Successfully moved files to server\nFiles:\n\tName: fw\n\tFile-Tree:\n"
            "\t├── a: 12\n└── lib: ...\n\n"
            "Do you want to create the configuration for this file? (y/N): ");
  ASSERT_EQ(calls().size(), 1u);
  expectUpload(calls()[0], "POST", "/v0/files", R"({"name":"fw"})", "fw.bin", content);
  // Drawn at the first read and at the end; each drawing starts with "\r".
  EXPECT_TRUE(r.err.starts_with("\r")) << r.err;
  EXPECT_TRUE(
      r.err.ends_with(base::ProgressBar(std::int64_t{300} * 1024, std::int64_t{300} * 1024)))
      << r.err;
  // A single newline in the whole of standard error means the drawings overwrite one another on
  // one line, which is ended once.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(repo_.root() / ".orvane/storage"));
}

// Zero bytes still make a full two-part request, and the progress output is exactly one drawing of
// 0 out of 0. The reply has no file_tree, which leaves a lone tab under the heading. The bare
// Enter picks the default, no.
TEST_F(Files, AddOfAnEmptyFile) {
  repo_.Write("empty.bin", "");
  fake_.On("POST", "/v0/files", JsonReply(201, R"({"code":201,"data":{"name":"e"}})"));
  auto r = run({"files", "add", "e", "empty.bin"}, "\n");
  EXPECT_EQ(output(r),
            "Uploading file \"e\" from \"empty.bin\"\nSuccessfully moved files to server\nFiles:\n"
            "\tName: e\n\tFile-Tree:\n\t\n\n"
            "Do you want to create the configuration for this file? (y/N): ");
  EXPECT_EQ(r.err, base::ProgressBar(0, 0));
  ASSERT_EQ(calls().size(), 1u);
  expectUpload(calls()[0], "POST", "/v0/files", R"({"name":"e"})", "empty.bin", "");
}

TEST_F(Files, AddAsksForTheConfiguration) {
  const std::string question =
      "Uploading file \"fw\" from \"fw.bin\"\nSuccessfully moved files to server\nFiles:\n"
      "\tName: fw\n\tFile-Tree:\n\t\n\n"
      "Do you want to create the configuration for this file? (y/N): ";
  const fs::path config = repo_.root() / ".orvane/storage/fw/storage.yaml";
  // The table fixes how an answer is read: surrounding blanks, a carriage return and letter case
  // are ignored, and other words count as no. Input that stops inside a line, "yes" without a
  // newline, is an error with status 1, even though the upload has already succeeded by then.
  struct Case {
    const char* input;
    std::string after;
    bool created;
    int status = 0;
  } cases[] = {
      {" YES \n", "Configuration created in: " + config.string() + "\n", true},
      {"y\r\n", "Configuration created in: " + config.string() + "\n", true},
      {"\n", "", false},
      {"sure\n", "", false},
      // Standard input is not a terminal: at its end "no" is taken and the line ended.
      {"", "\n", false},
      {"yes", "failed to read input: EOF\n", false, 1},
  };
  repo_.Write("fw.bin", "x");
  fake_.On("POST", "/v0/files", JsonReply(201, R"({"code":201,"data":{"name":"fw"}})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Clears what an earlier round created; otherwise the file left by the "y" case would make the
    // following "no" cases find a configuration.
    fs::remove_all(repo_.root() / ".orvane/storage");
    auto r = run({"files", "add", "fw", "fw.bin"}, c.input);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(output(r), question + c.after);
    EXPECT_EQ(fs::exists(config), c.created);
    if (c.created) {
      EXPECT_EQ(ReadFile(config), "name: fw\nuri: orvctl://fw\n");
    }
  }
}

TEST_F(Files, AddFailures) {
  repo_.Write("fw.bin", "x");
  const std::string missing = (repo_.root() / "missing.bin").string();
  const std::string upload_line = "Uploading file \"fw\" from \"fw.bin\"\n";
  struct Case {
    const char* name;
    std::string path;
    // Left empty where the local file is at fault and the command should fail before any answer
    // counts.
    std::optional<Reply> reply;
    std::string out;
  };
  // Success needs code 201 in the body, so an HTTP 200 carrying code 200 is a failure. A directory
  // can be opened and fails only on reading, hence "read" in its message where the missing file
  // has "open". The "Uploading" line is printed first in all of these cases.
  std::vector<Case> cases = {
      {"code other than 201", "fw.bin", JsonReply(200, R"({"code":200,"error":"quota"})"),
       upload_line + "failed to move files to server: quota\n"},
      {"not found", "fw.bin", JsonReply(404, "{}"),
       upload_line + "failed to add files: failed to do request: target not found 404\n"},
      {"missing path", missing, std::nullopt,
       "Uploading file \"fw\" from \"missing.bin\"\nfailed to add files: Post \"" +
           url("/v0/files") + "\": open " + missing + ": no such file or directory\n"},
      {"directory", repo_.root().string(), std::nullopt,
       "Uploading file \"fw\" from \"work\"\nfailed to add files: Post \"" + url("/v0/files") +
           "\": read " + repo_.root().string() + ": is a directory\n"},
  };
  const fs::path fifo = repo_.root() / "pipe";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The command has to reject it by file type, or it would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({"FIFO", fifo.string(), std::nullopt,
                   "Uploading file \"fw\" from \"pipe\"\nfailed to add files: Post \"" +
                       url("/v0/files") + "\": open " + fifo.string() + ": not a regular file\n"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases without a reply of their own get a successful one, so a client that wrongly completed
    // the upload would exit 0 and fail the check below.
    fake_.On("POST", "/v0/files", c.reply.value_or(JsonReply(201, R"({"code":201})")));
    auto r = run({"files", "add", "fw", c.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(output(r), c.out);
  }
}

TEST_F(Files, ErrorsAreRedOnATerminal) {
  repo_.Write("fw.bin", "x");
  fake_.On("POST", "/v0/files", JsonReply(201, R"({"code":201,"data":{"name":"fw"}})"));
  auto r = run({"files", "add", "fw", "fw.bin"}, "y\n", /*tty=*/true);
  // Success texts are wrapped in green (32) and reset (0), while the question between them stays
  // uncoloured. The first reset comes before its newline, the second after it.
  EXPECT_TRUE(output(r).ends_with(
      "\x1b[32mSuccessfully moved files to server\nFiles:\n\tName: fw\n\tFile-Tree:\n\t\x1b[0m\n"
      "\nDo you want to create the configuration for this file? (y/N): \x1b[32mConfiguration "
      "created in: " +
      (repo_.root() / ".orvane/storage/fw/storage.yaml").string() + "\n\x1b[0m"))
      << r.out;

  // The login's organization is "Acme" but the listing path has it in lower case. The changing
  // requests use /v0/files with no organization in the path.
  fake_.On("GET", "/v0/acme/files", JsonReply(200, kList));
  auto get = run({"files", "get", "nope"}, "", /*tty=*/true);
  EXPECT_EQ(output(get), "\x1b[31mno files with name nope\x1b[0m\n");
}

TEST_F(Files, Get) {
  // Get takes the first set of a name, where update and delete take the last. An empty list is a
  // success when everything is asked for and a failure when a name is given, with the same text
  // and no newline.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Reply list;
    std::string out;
    int status = 1;  // a failure unless the case says otherwise
  } cases[] = {
      {"all, counted from 0",
       {"files", "get"},
       JsonReply(200, kList),
       "List of Files:\n0.\tName: fw\n\tFile-Tree:\n\t└── a: 12\n1.\tName: tools\n\tFile-Tree:\n"
       "\t├── lib: ...\n└── run.sh: sh\n2.\tName: fw\n\tFile-Tree:\n\t└── b: true\n",
       0},
      {"the first of a name",
       {"f", "get", "fw"},
       JsonReply(200, kList),
       "files:\n\tName: fw\n\tFile-Tree:\n\t└── a: 12\n",
       0},
      {"no such name",
       {"files", "get", "nope"},
       JsonReply(200, kList),
       "no files with name nope\n"},
      {"empty list", {"files", "get"}, JsonReply(200, R"({"code":200,"data":[]})"), "no files", 0},
      {"no data, a name asked for",
       {"files", "get", "fw"},
       JsonReply(200, R"({"code":200})"),
       "no files",
       1},
      {"code 201",
       {"files", "get"},
       JsonReply(200, R"({"code":201})"),
       "failed to get files list: \n"},
      {"code 500",
       {"files", "get"},
       JsonReply(500, R"({"code":500,"error":"db down"})"),
       "failed to fetch files list: internal server error: db down\n"},
      {"maintenance",
       {"files", "get"},
       JsonReply(403, "{}"),
       "failed to fetch files list: failed to do request: orvane is in maintenance mode, you can "
       "only do read only requests\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round registers the same route again, so the loop relies on the newest reply replacing
    // the one before.
    fake_.On("GET", "/v0/acme/files", c.list);
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(output(r), c.out);
    // Failures are reported on standard output, so standard error stays empty even in the failing
    // cases.
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Files, UpdateActsOnTheLastSetOfTheName) {
  std::string content = binaryContent(70000);
  repo_.Write("new.bin", content);
  // Update makes three requests: the listing to turn the name into an id, a fetch of that set,
  // then the PUT. Only kSecond's paths are registered for the last two.
  fake_.On("GET", "/v0/acme/files", JsonReply(200, kList));
  fake_.On("GET", std::string("/v0/acme/files/") + kSecond,
           JsonReply(200, R"({"code":200,"data":)" + set(kSecond, "fw", "{}") + "}"));
  fake_.On("PUT", std::string("/v0/files/") + kSecond,
           JsonReply(200, R"({"code":200,"data":)" + set(kSecond, "fw2", R"({"n":1})") + "}"));

  auto r = run({"files", "update", "fw", "new.bin"});
  EXPECT_EQ(r.exit_code, 0);
  // Without -n the line names the set's current name.
  EXPECT_EQ(output(r),
            "Uploading file \"fw\" from \"new.bin\"\n"
            "successfully updated files\nFiles:\n\tName: fw2\n\tFile-Tree:\n\t└── n: 1\n");
  auto sent = calls();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].path, std::string("/v0/acme/files/") + kSecond);
  // Without -n the name is sent as an empty string, not left out, and commands is null in both
  // forms.
  expectUpload(sent[2], "PUT", std::string("/v0/files/") + kSecond,
               R"({"name":"","commands":null})", "new.bin", content);
  EXPECT_TRUE(r.err.ends_with(base::ProgressBar(70000, 70000))) << r.err;

  auto renamed = run({"files", "update", "fw", "new.bin", "-n", "fw2"});
  EXPECT_TRUE(output(renamed).starts_with("Uploading file \"fw2\" from \"new.bin\"\n"))
      << renamed.out;
  // Requests of both runs are recorded, so the last one is the PUT of the renaming run.
  EXPECT_EQ(calls().back().parts.at(0).content, R"({"name":"fw2","commands":null})");
}

TEST_F(Files, UpdateFailures) {
  repo_.Write("new.bin", "x");
  const std::string missing = (repo_.root() / "missing.bin").string();
  const std::string fetch = std::string("/v0/acme/files/") + kSecond;
  const std::string put = std::string("/v0/files/") + kSecond;
  struct Case {
    const char* name;
    std::string files_name, path;
    // The replies stand in the order the command asks for them. A case that fails early fills the
    // later ones with placeholders. "set gone" prints no "Uploading" line, which shows that the
    // line comes only after the fetch has succeeded.
    Reply list, fetched, updated;
    std::string out;
  } cases[] = {
      {"code other than 200", "fw", "new.bin", JsonReply(200, kList),
       JsonReply(200, R"({"code":200,"data":)" + set(kSecond, "fw", "{}") + "}"),
       JsonReply(400, R"({"code":400,"error":"bad archive"})"),
       "Uploading file \"fw\" from \"new.bin\"\nfailed to update files\nerror: bad archive\n"},
      {"missing path", "fw", missing, JsonReply(200, kList),
       JsonReply(200, R"({"code":200,"data":)" + set(kSecond, "fw", "{}") + "}"),
       JsonReply(200, R"({"code":200})"),
       "Uploading file \"fw\" from \"missing.bin\"\nfailed to update files:Put \"" + url(put) +
           "\": open " + missing + ": no such file or directory\n"},
      {"set gone", "fw", "new.bin", JsonReply(200, kList), JsonReply(404, "{}"),
       JsonReply(200, R"({"code":200})"),
       "failed to update files:update files: failed to find Files withfilesID " +
           std::string(kSecond) + ": failed to do request: target not found 404\n"},
      {"no such name", "nope", "new.bin", JsonReply(200, kList), JsonReply(200, "{}"),
       JsonReply(200, "{}"), "no files with name nope\n"},
      {"listing code", "fw", "new.bin", JsonReply(200, R"({"code":201,"error":""})"),
       JsonReply(200, "{}"), JsonReply(200, "{}"), "failed to fetch files list: \n"},
      {"listing failed", "fw", "new.bin", JsonReply(200, R"({"code":401})"), JsonReply(200, "{}"),
       JsonReply(200, "{}"),
       "failed to fetch files list: please authorize yourself with your credentials\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("GET", "/v0/acme/files", c.list);
    fake_.On("GET", fetch, c.fetched);
    fake_.On("PUT", put, c.updated);
    auto r = run({"files", "update", c.files_name, c.path});
    // The listing refused for the login leaves none usable; every other case is a failure.
    EXPECT_EQ(r.exit_code, std::string(c.name) == "listing failed" ? 4 : 1);
    EXPECT_EQ(output(r), c.out);
  }
}

TEST_F(Files, Delete) {
  fake_.On("GET", "/v0/acme/files", JsonReply(200, kList));
  const std::string path = std::string("/v0/files/") + kSecond;
  // The body's code decides, as all three replies are HTTP 200. Code 201 and code 400 fail with
  // differently built messages.
  struct Case {
    const char* name;
    Reply reply;
    std::string out;
    int status;
  } cases[] = {
      {"deleted", JsonReply(200, R"({"code":200})"), "deleted files\n", 0},
      {"code 201", JsonReply(200, R"({"code":201})"), "failed to delete files\nerror:\n", 1},
      {"refused", JsonReply(200, R"({"code":400,"error":"in use"})"),
       "delete files: delete files: bad request: in use\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("DELETE", path, c.reply);
    auto r = run({"files", "delete", "fw"});
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(output(r), c.out);
    auto sent = calls();
    EXPECT_EQ(sent.back().method, "DELETE");
    EXPECT_EQ(sent.back().path, path);
    EXPECT_EQ(sent.back().body, "");
  }
  auto none = run({"files", "delete", "nope"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(output(none), "no files with name nope\n");
  // Earlier rounds did send a DELETE, so looking at the last request shows that this run stopped
  // after its listing.
  EXPECT_NE(calls().back().method, "DELETE");
}

// A server that drops every connection: a GET (the banner's session check) as soon as its head
// has arrived, any other request after a little of its body.
class ClosingServer {
 public:
  ClosingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one; getsockname below reads
    // back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, once the socket listens and port_ is set. A client connecting before the first
    // accept waits in the listen queue. Connections are served one at a time.
    thread_ = std::thread([this] {
      while (true) {
        int peer = accept(fd_, nullptr, nullptr);
        // Taken when the destructor shuts the listening socket down, which ends the thread.
        if (peer < 0) return;
        std::string received;
        char buffer[16384];
        // The limit is checked between reads of up to 16384 bytes, so at most 116383 bytes are
        // taken before the connection is dropped.
        while (received.size() < 100000) {
          ssize_t n = read(peer, buffer, sizeof buffer);
          if (n <= 0) break;
          received.append(buffer, static_cast<size_t>(n));
          // A GET has no body, so after its blank line the client waits for an answer. Reading on
          // would leave both sides waiting for each other.
          if (received.starts_with("GET ") && received.find("\r\n\r\n") != std::string::npos) {
            break;
          }
        }
        close(peer);
      }
    });
  }
  ~ClosingServer() {
    // The order matters: shutdown wakes the blocked accept, join waits for the thread to leave,
    // and only then is the descriptor closed, so the thread never uses a closed or reused number.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(Files, ServerClosingMidUploadEndsTheCommandWithAClearError) {
  ClosingServer closing;
  // 8 MiB is 8388608 bytes, far beyond what the server reads, so the connection drops while most
  // of the body is still unsent.
  repo_.Write("big.bin", std::string(8 << 20, 'z'));
  // Replaces the fixture's login, so this run talks to the closing server and not to fake_.
  repo_.tmp().Write("home/.config/orvctl/auth",
                    R"({"access_token":"","refresh_token":"","user_token":"api-token",)"
                    R"("user_org":"Acme","api_url":")" +
                        closing.url() + R"("})");
  auto r = run({"files", "add", "fw", "big.bin"});
  EXPECT_EQ(r.exit_code, 1);
  // The command has to end by itself; being stopped by the runner's time limit would not count.
  EXPECT_FALSE(r.timed_out);
  std::string out = output(r);
  // Only the start of the message is fixed, since the system's reason for a dropped connection can
  // differ from run to run.
  EXPECT_TRUE(
      out.starts_with("Uploading file \"fw\" from \"big.bin\"\nfailed to add files: Post \"" +
                      closing.url() + "/v0/files\": "))
      << out;
  EXPECT_EQ(out.find("Successfully"), std::string::npos) << out;
  // The unfinished progress line was ended, so the error stands on a line of its own.
  EXPECT_TRUE(r.err.starts_with("\r")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  EXPECT_EQ(r.err.find("100.00%"), std::string::npos) << r.err;
}

TEST_F(Files, VerboseUploadShowsTheFileAsOneLine) {
  repo_.Write("fw.bin", "FIRMWARE-BYTES");
  fake_.On("POST", "/v0/files", JsonReply(201, R"({"code":201,"data":{"name":"fw"}})"));
  auto r = run({"-v", "files", "add", "fw", "fw.bin"}, "n\n");
  std::string out = output(r);
  EXPECT_NE(out.find("Request:\nPOST /v0/files HTTP/1.1\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Authorization: ****\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\n\r\n{\"name\":\"fw\"}\r\n--"), std::string::npos) << out;
  // The dump replaces the file's bytes with its name and size; "FIRMWARE-BYTES" is 14 characters
  // long. The data part before it is still shown in full.
  EXPECT_NE(out.find("<file \"fw.bin\", 14 bytes>\r\n--"), std::string::npos) << out;
  EXPECT_NE(out.find("Response:\nHTTP/1.1 201 Created\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("FIRMWARE-BYTES"), std::string::npos) << out;
  EXPECT_EQ(out.find("api-token"), std::string::npos) << out;
  // The shortening affects only the dump: the service must still receive the real content.
  EXPECT_EQ(calls().at(0).parts.at(1).content, "FIRMWARE-BYTES");
}

}  // namespace
}  // namespace orvctl::testing
