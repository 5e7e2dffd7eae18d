/*
 * Pins the exact text of a multipart dump, where a field appears in full and a file part only as
 * its name and size.
 */
#include "orvctl/service/multipart_dump.h"

#include <gtest/gtest.h>

namespace orvctl::service {
namespace {

TEST(MultipartDump, FileContentBecomesOneLine) {
  MultipartPartDescription parts[] = {
      {.name = "note", .value = "hello"},
      {.name = "Binary", .filename = "fw.rom", .size = 1048576},
  };
  // The size is printed as described; no file is opened.
  EXPECT_EQ(RenderMultipartDump("B", parts),
            "--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"Binary\"; filename=\"fw.rom\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n"
            "[content of \"fw.rom\": 1048576 bytes]\r\n--B--\r\n");
  // Without parts, only the closing boundary remains.
  EXPECT_EQ(RenderMultipartDump("B", {}), "--B--\r\n");
}

}  // namespace
}  // namespace orvctl::service
