#include "orvctl/base/url.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(SplitURL, Parts) {
  struct Case {
    const char* url;
    const char* scheme;
    bool has_userinfo;
    const char* userinfo;
    const char* host;
    const char* tail;
  } cases[] = {
      {"https://h.example/a?b#c", "https", false, "", "h.example", "/a?b#c"},
      {"https://u:p@w@h:8443", "https", true, "u:p@w", "h:8443", ""},
      {"http://@h?q", "http", true, "", "h", "?q"},
      {"https://[::1]:80/x", "https", false, "", "[::1]:80", "/x"},
      {"h.example/path", "", false, "", "h.example", "/path"},
      {"://h#f", "", false, "", "h", "#f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    URLParts parts = SplitURL(c.url);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.has_userinfo, c.has_userinfo);
    EXPECT_EQ(parts.userinfo, c.userinfo);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.tail, c.tail);
  }
}

TEST(SplitHostPort, Parts) {
  struct Case {
    const char* authority;
    const char* host;
    const char* port;
  } cases[] = {
      {"h.example", "h.example", ""},
      {"h.example:8443", "h.example", "8443"},
      {"h.example:", "h.example", ""},
      {"[::1]:80", "::1", "80"},
      {"[::1]", "::1", ""},
      {"[::1", "::1", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authority);
    HostPort parts = SplitHostPort(c.authority);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
  }
}

TEST(WithoutTrailingSlash, DropsOnlyTheEndingSlashes) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"https://h.example", "https://h.example"},
      {"https://h.example/", "https://h.example"},
      {"http://127.0.0.1:8080/api//", "http://127.0.0.1:8080/api"},
      {"https://h.example/a/b", "https://h.example/a/b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(WithoutTrailingSlash(c.url), c.want);
  }
}

TEST(EscapePathSegment, KeepsOnlyWhatCannotEndOrLeaveTheSegment) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"acme", "acme"},
      {"Ab-9._~$&+:=@", "Ab-9._~$&+:=@"},
      {"a/b?c#d e", "a%2Fb%3Fc%23d%20e"},
      {"acme/../../../admin?steal=", "acme%2F..%2F..%2F..%2Fadmin%3Fsteal="},
      {"100%;,", "100%25%3B%2C"},
      {"\u00e4\x01\n", "%C3%A4%01%0A"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapePathSegment(c.in), c.want);
  }
}

TEST(ValidScheme, LettersDigitsAndPlusMinusDot) {
  for (const char* ok : {"https", "git+ssh", "a.b-c1"}) EXPECT_TRUE(ValidScheme(ok)) << ok;
  for (const char* bad : {"", "ht tp", "h_t", "é"}) EXPECT_FALSE(ValidScheme(bad)) << bad;
}

TEST(RedactURL, HidesUserInformationAndQueryValues) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://ghp_token@github.com/o/r.git", "https://xxxxx@github.com/o/r.git"},
      {"https://user:s3cret@host/o/r.git", "https://xxxxx@host/o/r.git"},
      {"HTTP://u:p@h:8080/x", "HTTP://xxxxx@h:8080/x"},
      {"https://h/r.git?private_token=abc&x=&flag#frag",
       "https://h/r.git?private_token=xxxxx&x=&flag#frag"},
      {"https://h/p#a?b=c", "https://h/p#a?b=c"},
      {"ssh://git:pw@host/o/r.git", "ssh://git:xxxxx@host/o/r.git"},
      {"ssh://git@host/o/r.git", "ssh://git@host/o/r.git"},
      {"git@github.com:o/r.git", "git@github.com:o/r.git"},
      {"/srv/git/r.git", "/srv/git/r.git"},
      {"https://h.example/plain", "https://h.example/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(RedactURL(c.url), c.shown);
  }
}

}  // namespace
}  // namespace orvctl::base
