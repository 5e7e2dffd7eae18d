#include "orvctl/sync/backlink.h"

#include <gtest/gtest.h>

#include "orvctl/sync/sync_request.h"

namespace orvctl::sync {
namespace {

TEST(CreateBacklink, Providers) {
  struct Case {
    const char* provider;
    const char* url;
    const char* want;
  } cases[] = {
      {"github", "https://github.com/a/b", "https://github.com/a/b/commit/H"},
      {"gitlab", "https://gitlab.com/g/s/p", "https://gitlab.com/g/s/p/-/commit/H"},
      {"gerrit", "https://review.example/platform/firmware",
       "https://review.example/platform/plugins/gitiles/firmware/+/H"},
      // A trailing "/" keeps the URL whole; the last element still names the project.
      {"gerrit", "https://review.example/platform/firmware/",
       "https://review.example/platform/firmware//plugins/gitiles/firmware/+/H"},
      {"gerrit", "firmware", "firmware/plugins/gitiles/firmware/+/H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto link = createBacklink({.provider = c.provider, .url = c.url}, "H");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, c.want);
  }
  for (const char* provider : {"", "GitHub", "bitbucket"}) {
    auto link = createBacklink({.provider = provider, .url = "https://x/a/b"}, "H");
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error().message(), std::string("unsupported VCS provider: ") + provider);
  }
}

TEST(EncodeSyncQuery, OnlyNonEmptyMembersSortedAndFormEncoded) {
  EXPECT_EQ(EncodeSyncQuery({}), "");
  EXPECT_EQ(EncodeSyncQuery({.commit_message = "a b\n~é+"}), "commit_message=a+b%0A~%C3%A9%2B");
  EXPECT_EQ(EncodeSyncQuery({.commit_message = "m", .commit_hash = "h", .backlink = "x/y?z"}),
            "backlink=x%2Fy%3Fz&commit_hash=h&commit_message=m");
}

}  // namespace
}  // namespace orvctl::sync
