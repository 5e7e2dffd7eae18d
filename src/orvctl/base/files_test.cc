/*
 * Exercises the path, error text, bounded read and append helpers, the last two on real files and
 * a FIFO in a temporary directory. Failures are compared as whole messages, so the operation word,
 * the path and the lower-case reason are all part of what must hold. Reads use a small bound, so
 * sizes on either side of it are cheap to build.
 */
#include "orvctl/base/files.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace orvctl::base {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(BaseName, LastElementOfAPath) {
  struct Case {
    std::string_view path, want;
  } cases[] = {
      {"fw.bin", "fw.bin"},
      {"out/fw.bin", "fw.bin"},
      {"json-schemas/teststeps/cmd.json", "cmd.json"},
      {"/abs/dir/", "dir"},
      {"dir//", "dir"},
      {"/", "/"},
      {"///", "/"},
      {"", "."},
      {"./a b.tar.gz", "a b.tar.gz"},
      {".orvane", ".orvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BaseName(c.path), c.want);
  }
}

TEST(SystemError, ReasonInLowerCase) {
  EXPECT_EQ(SystemError("open", "/x/a.yaml", EACCES).message(),
            "open /x/a.yaml: permission denied");
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
}

TEST(ReadBoundedFile, ReadsOnlySmallRegularFiles) {
  TempDir dir;
  // 16 bytes equal the bound and 17 pass it by one: the size test is `>`, so only the second is
  // too large.
  auto exact = dir.Write("exact", std::string(16, 'x'));
  auto over = dir.Write("over", std::string(17, 'x'));
  auto empty = dir.Write("empty", "");
  fs::create_directory(dir.path() / "sub");
  auto fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  auto read = ReadBoundedFile(exact, 16);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->content, std::string(16, 'x'));
  EXPECT_FALSE(read->missing || read->too_large);

  read = ReadBoundedFile(over, 16);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->too_large);
  EXPECT_EQ(read->content, "");

  read = ReadBoundedFile(empty, 16);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->content, "");

  // A missing file is a success with `missing` set, which keeps it apart from a file that could
  // not be opened.
  read = ReadBoundedFile(dir.path() / "none", 16);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->missing);

  // /proc files announce a size of 0 and hold more: the bound still holds.
  read = ReadBoundedFile("/proc/self/status", 8);
  // With an announced size of 0 the first read asks for one byte and the next for 65536; the check
  // after each read then finds more than 8.
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->too_large);

  struct Case {
    fs::path path;
    std::string message;
  } failures[] = {
      // Opening a FIFO without a writer would wait forever.
      {fifo, "read " + fifo.string() + ": not a regular file"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {dir.path() / "sub", "read " + (dir.path() / "sub").string() + ": is a directory"},
      {exact / "below", "open " + (exact / "below").string() + ": not a directory"},
  };
  // The last case uses a regular file as a directory: that gives ENOTDIR, not ENOENT, so it fails
  // instead of counting as missing.
  for (const auto& c : failures) {
    SCOPED_TRACE(c.path);
    auto failed = ReadBoundedFile(c.path, 16);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), c.message);
  }
}

TEST(AppendFile, CreatesThenAppends) {
  TempDir tmp;
  fs::path file = tmp.path() / "summary.md";
  ASSERT_TRUE(AppendFile(file, "one\n").has_value());
  ASSERT_TRUE(AppendFile(file, "two\n").has_value());
  auto read = ReadBoundedFile(file, 100);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->content, "one\ntwo\n");
  // O_CREAT makes the file but not its parent, so the absent directory makes open fail.
  auto missing = AppendFile(tmp.path() / "no" / "such.md", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "open " + (tmp.path() / "no" / "such.md").string() + ": no such file or directory");
}

}  // namespace
}  // namespace orvctl::base
