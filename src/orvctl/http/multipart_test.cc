/*
 * Exercises the multipart body writer by reading it to the end and comparing the bytes with a body
 * spelled out by hand. The expected texts take the boundary from the writer itself, since it
 * differs from writer to writer. Other tests check that the outline and the dump leave the body
 * unread, that errors of a reader or part source reach the caller, and that the announced length
 * equals the bytes delivered. The file reader's refusal of pipes and directories is tested here as
 * well.
 */
#include "orvctl/http/multipart.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvctl/http/body_readers.h"
#include "orvctl/http/dump.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace orvctl::http {
namespace {

using orvctl::testing::ScriptedEnv;

// Reads until a call delivers 0 bytes. The chunk must be greater than zero, because a read into an
// empty buffer also delivers 0 and would look like the end.
std::string drain(base::BodyReader& reader, size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  while (true) {
    auto n = reader.Read(std::span<char>(buffer.data(), buffer.size()));
    EXPECT_TRUE(n.has_value());
    // EXPECT_TRUE does not stop the test, so a failed read has to leave the loop here; the text
    // read so far is returned.
    if (!n || *n == 0) return out;
    out.append(buffer.data(), *n);
  }
}

TEST(Multipart, WritesPartsThenTheClosingBoundary) {
  ScriptedEnv t;
  // One byte at a time stops at each position of the body, 7 bytes cut across the borders between
  // headers and contents, and 4096 takes the whole body in a single read.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(chunk);
    MultipartWriter writer(t.env);
    const std::string b = writer.Boundary();
    EXPECT_EQ(b.size(), 60u);
    EXPECT_EQ(writer.FormDataContentType(), "multipart/form-data; boundary=" + b);
    writer.AddField("data", R"({"name":"fw"})");
    // Quotes and a line end in the file name check the escaping: they must arrive as
    // backslash-quote and %0A, inside the one header line.
    writer.AddFile("file", "my \"fw\"\n.bin", std::make_shared<StringReader>("BIN"));
    EXPECT_EQ(drain(writer, chunk),
              fmt::format("--{0}\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n"
                          R"({{"name":"fw"}})"
                          "\r\n--{0}\r\nContent-Disposition: form-data; name=\"file\"; "
                          "filename=\"my \\\"fw\\\"%0A.bin\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\nBIN\r\n--{0}--\r\n",
                          b));
  }
}

TEST(Multipart, BoundariesComeFromTheRandomSource) {
  ScriptedEnv t;
  // A boundary uses up four values of 16 digits each, so eight values are enough for two writers.
  t.random_values = {1, 2, 3, 4, 5, 6, 7, 8};
  MultipartWriter first(t.env), second(t.env);
  EXPECT_NE(first.Boundary(), second.Boundary());
  MultipartWriter empty(t.env);
  // Without parts the body is just the closing boundary, with no line end in front of it.
  EXPECT_EQ(drain(empty, 100), "--" + empty.Boundary() + "--\r\n");
}

TEST(Multipart, OutlineShowsFieldsAndNamesFilesWithoutReadingThem) {
  ScriptedEnv t;
  MultipartWriter writer(t.env);
  const std::string b = writer.Boundary();
  writer.AddField("data", R"({"name":"fw","password":"pw"})");
  // The path does not exist, so reading this part would fail; the outline must manage with the
  // name and the size given here.
  writer.AddFile("file", "fw.bin", std::make_shared<FileReader>("/nonexistent/fw.bin"), 1536);
  // The name holds an escape character. The part's header keeps it as the raw byte, as it is sent,
  // while the line standing for the content shows it as \x1b.
  writer.AddFile("extra", "a\x1b[2Jb", std::make_shared<StringReader>("never shown"));
  std::string head_data = "--" + b + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n";
  std::string head_file = "\r\n--" + b +
                          "\r\nContent-Disposition: form-data; name=\"file\"; "
                          "filename=\"fw.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  std::string head_extra =
      "\r\n--" + b +
      "\r\nContent-Disposition: form-data; name=\"extra\"; "
      "filename=\"a\x1b[2Jb\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  auto bracket = [](const std::string& value) { return "<" + value + ">"; };
  EXPECT_EQ(writer.Outline(bracket), head_data + R"(<{"name":"fw","password":"pw"}>)" + head_file +
                                         "<file \"fw.bin\", 1536 bytes>" + head_extra +
                                         "<file \"a\\x1b[2Jb\", size unknown>\r\n--" + b +
                                         "--\r\n");

  // The dump masks the field's secrets and keeps the request's own headers.
  base::HttpRequest request{.method = "PUT", .url = "http://h/v0/files/1"};
  request.headers = {{"Content-Type", writer.FormDataContentType()}, {"Authorization", "tok"}};
  // The writer lives on the stack, so the shared pointer gets a deleter that does nothing; the
  // default one would delete an object that was not allocated with new.
  request.stream = std::shared_ptr<base::BodyReader>(&writer, [](base::BodyReader*) {});
  EXPECT_EQ(RenderMultipartRequest(request, writer),
            "PUT /v0/files/1 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Type: " +
                writer.FormDataContentType() + "\r\nAuthorization: ****\r\n\r\n" +
                writer.Outline([](const std::string&) {
                  return std::string(R"({"name":"fw","password":"****"})");
                }));

  // Neither read anything: the body still starts with the first part.
  std::string buffer(8, '\0');
  auto n = writer.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_TRUE(n.has_value());
  // Eight bytes are the two dashes and the first six digits of the boundary, which shows that the
  // read position is still at the start.
  EXPECT_EQ(buffer, "--" + b.substr(0, 6));
}

TEST(Multipart, FileReaderRefusesWhatIsNoRegularFile) {
  orvctl::testing::TempDir dir;
  auto fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO nobody writes to must not wait for a writer.
  FileReader pipe(fifo);
  auto opened = pipe.Open();
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), "open " + fifo.string() + ": not a regular file");

  // This reader gets no Open call first, so the error has to come out of Read itself.
  FileReader directory(dir.path());
  std::string buffer(16, '\0');
  auto read = directory.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "read " + dir.path().string() + ": is a directory");
}

TEST(Multipart, ReaderErrorsPassThrough) {
  ScriptedEnv t;
  MultipartWriter writer(t.env);
  writer.AddFile("file", "x", std::make_shared<FileReader>("/nonexistent/x"));
  std::string buffer(4096, '\0');
  // The part's headers fit into the buffer with room to spare, so this first call already reaches
  // the file. The loop below would also accept a reader that delivers the headers first and fails
  // on a later call.
  Result<std::size_t> n = writer.Read(std::span<char>(buffer.data(), buffer.size()));
  while (n && *n > 0) n = writer.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().message(), "open /nonexistent/x: no such file or directory");
}

TEST(Multipart, PartsFromASourceWhileReading) {
  ScriptedEnv t;
  MultipartWriter writer(t.env);
  const std::string b = writer.Boundary();
  int calls = 0;
  writer.SetPartSource([&calls](MultipartWriter& w) -> Result<bool> {
    // Calls 1 and 2 add one field each and call 3 ends the body, so the counter must stand at
    // exactly 3 afterwards: once it has returned false, the source is not asked again.
    if (++calls > 2) return false;
    w.AddField("n", std::to_string(calls));
    return true;
  });
  // A whole buffer is filled across parts.
  std::string buffer(4096, '\0');
  auto n = writer.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(buffer.substr(0, *n),
            "--" + b + "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n1\r\n--" + b +
                "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n2\r\n--" + b + "--\r\n");
  EXPECT_EQ(calls, 3);

  MultipartWriter failing(t.env);
  // No part was added beforehand, so the first read turns to the source at once and its error is
  // the result.
  failing.SetPartSource([](MultipartWriter&) -> Result<bool> { return Fail("walk failed"); });
  auto failed = failing.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "walk failed");
}

TEST(Multipart, LengthMatchesTheBytesWritten) {
  ScriptedEnv t;
  MultipartWriter empty(t.env);
  // The length is 66: two dashes, 60 digits, two dashes and the line end. Reading does not change
  // the sum, so the order in which the two arguments are evaluated does not matter.
  EXPECT_EQ(empty.Length(), drain(empty, 100).size());

  MultipartWriter sized(t.env);
  sized.AddField("key", "value");
  sized.AddFile("a", "a.bin", std::make_shared<StringReader>("12345"), 5);
  // An empty file of known size adds its headers but no content, and must not end the body early.
  sized.AddFile("b", "b.bin", std::make_shared<StringReader>(""), 0);
  auto length = sized.Length();
  EXPECT_EQ(length, drain(sized, 3).size());

  MultipartWriter unsized(t.env);
  unsized.AddFile("a", "a.bin", std::make_shared<StringReader>("12345"));
  EXPECT_EQ(unsized.Length(), std::nullopt);
}

}  // namespace
}  // namespace orvctl::http
