#include "orvctl/http/body_readers.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace orvctl::http {
namespace {

namespace fs = std::filesystem;

// Reads `reader` to its end or its first failure; returns the bytes read and the failure text.
std::pair<std::string, std::string> drain(FileReader& reader) {
  std::string content;
  char buffer[3];
  while (true) {
    auto read = reader.Read(buffer);
    if (!read) return {content, read.error().message()};
    if (*read == 0) return {content, ""};
    content.append(buffer, *read);
  }
}

TEST(FileReader, AFileThatShrinksWhileReadFails) {
  testing::TempDir dir;
  fs::path path = dir.Write("fw.bin", "0123456789");
  FileReader whole(path);
  EXPECT_EQ(drain(whole), std::make_pair(std::string("0123456789"), std::string()));

  FileReader cut(path);
  ASSERT_TRUE(cut.Open().has_value());
  fs::resize_file(path, 4);
  EXPECT_EQ(drain(cut),
            std::make_pair(std::string("0123"),
                           "read " + path.string() + ": the file ended after 4 of its 10 bytes"));

  // Growing is no fault of the body: the file is sent as it is read.
  FileReader grown(path);
  ASSERT_TRUE(grown.Open().has_value());
  dir.Write("fw.bin", "0123456789ab");
  EXPECT_EQ(drain(grown), std::make_pair(std::string("0123456789ab"), std::string()));
}

}  // namespace
}  // namespace orvctl::http
