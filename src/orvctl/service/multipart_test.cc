/*
 * Checks the multipart writer byte by byte: framing and escaping, boundaries, reader errors and
 * the announced length. Most tests add parts, pull the body out through drain and compare it with
 * the expected text or size.
 */
#include "orvctl/service/multipart.h"

#include <gtest/gtest.h>

#include "orvctl/service/body_readers.h"
#include "tests/support/fake_env.h"

namespace orvctl::service {
namespace {

using orvctl::testing::ScriptedEnv;

// Reads at most `chunk` bytes at a time until 0 or an error. EXPECT is used because gtest's ASSERT
// cannot return from a non-void function.
std::string drain(base::BodyReader& reader, size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  while (true) {
    auto n = reader.Read(std::span<char>(buffer.data(), buffer.size()));
    EXPECT_TRUE(n.has_value());
    if (!n || *n == 0) return out;
    out.append(buffer.data(), *n);
  }
}

TEST(Multipart, WritesPartsThenTheClosingBoundary) {
  ScriptedEnv t;
  // One byte at a time splits the body at every possible place; 4096 is larger than the whole
  // body.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(chunk);
    MultipartWriter writer(t.env);
    const std::string b = writer.Boundary();
    EXPECT_EQ(b.size(), 60u);
    EXPECT_EQ(writer.FormDataContentType(), "multipart/form-data; boundary=" + b);
    writer.AddField("data", R"({"name":"fw"})");
    // In the header the quotes become \" and the line feed becomes %0A, so the name cannot end its
    // header line.
    writer.AddFile("file", "my \"fw\"\n.bin", std::make_shared<StringReader>("BIN"));
    EXPECT_EQ(drain(writer, chunk),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n" +
                  R"({"name":"fw"})" + "\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"file\"; "
                  "filename=\"my \\\"fw\\\"%0A.bin\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nBIN\r\n--" +
                  b + "--\r\n");
  }
}

TEST(Multipart, BoundariesComeFromTheRandomSource) {
  ScriptedEnv t;
  t.random_values = {1, 2, 3, 4, 5, 6, 7, 8};
  MultipartWriter first(t.env), second(t.env);
  EXPECT_NE(first.Boundary(), second.Boundary());
  MultipartWriter empty(t.env);
  EXPECT_EQ(drain(empty, 100), "--" + empty.Boundary() + "--\r\n");
}

TEST(Multipart, ReaderErrorsPassThrough) {
  ScriptedEnv t;
  MultipartWriter writer(t.env);
  writer.AddFile("file", "x", std::make_shared<FileReader>("/nonexistent/x"));
  std::string buffer(4096, '\0');
  // The part's headers may come out before the file is touched, so reading goes on until the error
  // appears.
  Result<std::size_t> n = writer.Read(std::span<char>(buffer.data(), buffer.size()));
  while (n && *n > 0) n = writer.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().message(), "open /nonexistent/x: No such file or directory");
}

TEST(Multipart, LengthMatchesTheBytesWritten) {
  ScriptedEnv t;
  MultipartWriter empty(t.env);
  EXPECT_EQ(empty.Length(), drain(empty, 100).size());

  MultipartWriter sized(t.env);
  sized.AddField("key", "value");
  sized.AddFile("a", "a.bin", std::make_shared<StringReader>("12345"), 5);
  // A size of 0 is a known size, unlike a size left out.
  sized.AddFile("b", "b.bin", std::make_shared<StringReader>(""), 0);
  // Taken before drain, because Length is meant to be called before the first Read.
  auto length = sized.Length();
  EXPECT_EQ(length, drain(sized, 3).size());

  MultipartWriter unsized(t.env);
  unsized.AddFile("a", "a.bin", std::make_shared<StringReader>("12345"));
  // A single part without a size makes the whole length unknown.
  EXPECT_EQ(unsized.Length(), std::nullopt);
}

}  // namespace
}  // namespace orvctl::service
