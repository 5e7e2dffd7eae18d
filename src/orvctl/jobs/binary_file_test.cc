/*
 * Tests a file reader that must deliver exactly the size seen at opening. Real files in a
 * temporary directory are opened, in some tests resized behind the reader's back, and then read to
 * the end. Opening is also tried on paths that have to be refused, with the full error message
 * compared.
 */
#include "orvctl/jobs/binary_file.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace orvctl::jobs {
namespace {

namespace fs = std::filesystem;

// Reads `file` to its end; the error message when a read fails.
Result<std::string> drain(BinaryFile& file, std::size_t chunk = 3) {
  std::string out;
  std::string buffer(chunk, '\0');
  while (true) {
    auto n = file.Read(std::span<char>(buffer.data(), buffer.size()));
    if (!n) return Fail(n.error());
    if (*n == 0) return out;
    out.append(buffer.data(), *n);
  }
}

TEST(BinaryFile, DeliversExactlyItsSize) {
  testing::TempDir dir;
  fs::path path = dir.Write("fw.rom", "0123456789");
  auto file = BinaryFile::Open(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ((*file)->size(), 10u);
  // Chunks of 3 split the ten bytes into 3, 3, 3 and 1; the next read finds the end and returns 0.
  EXPECT_EQ(drain(**file).value(), "0123456789");
}

TEST(BinaryFile, ChangedSizeFails) {
  testing::TempDir dir;
  fs::path path = dir.Write("fw.rom", "0123456789");

  auto shrunk = BinaryFile::Open(path);
  ASSERT_TRUE(shrunk.has_value());
  // The reader has recorded 10 bytes by now. It delivers 3 and then 1, and the next read meets the
  // end of the file at 4.
  fs::resize_file(path, 4);
  auto short_read = drain(**shrunk);
  ASSERT_FALSE(short_read.has_value());
  EXPECT_EQ(short_read.error().message(),
            "file was not copied into the multipart correctly, only 4 of 10 have been copied");

  auto grown = BinaryFile::Open(path);
  ASSERT_TRUE(grown.has_value());
  // This reader was opened on the 4 bytes left above, and the append makes them 8. After 4 bytes
  // one more is probed for and found, hence 5 of 4.
  std::ofstream(path, std::ios::app) << "more";
  auto long_read = drain(**grown);
  ASSERT_FALSE(long_read.has_value());
  EXPECT_EQ(long_read.error().message(),
            "file was not copied into the multipart correctly, only 5 of 4 have been copied");
}

TEST(BinaryFile, RefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "sub");
  fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path locked = dir.Write("locked.rom", "x");
  fs::permissions(locked, fs::perms::none);

  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir.path() / "sub", "read " + (dir.path() / "sub").string() + ": is a directory"},
      // A FIFO without a writer is refused at once instead of blocking.
      {fifo, "open " + fifo.string() + ": not a regular file"},
      {dir.path() / "none",
       "open " + (dir.path() / "none").string() + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto file = BinaryFile::Open(c.path);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().message(), c.error);
  }
  // Root may read a file whatever its permission bits say, so the refusal can be expected just for
  // other users.
  if (geteuid() != 0) {
    auto file = BinaryFile::Open(locked);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().message(), "open " + locked.string() + ": permission denied");
  }
}

}  // namespace
}  // namespace orvctl::jobs
