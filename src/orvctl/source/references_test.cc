#include "orvctl/source/references.h"

#include <gtest/gtest.h>

namespace orvctl::source {
namespace {

TEST(References, JsonBytes) {
  EXPECT_EQ(api::DumpJson(EncodeReference(GithubReference{.organization = "o", .repository = "r"})),
            R"({"organization":"o","repository":"r","installation":0})");
  EXPECT_EQ(
      api::DumpJson(EncodeReference(
          GitlabReference{.instance = "gitlab-host", .organization = "g", .repository = "s/p"})),
      R"({"instance":"gitlab-host","organization":"g","repository":"s/p","project_id":0,"token":""})");
  EXPECT_EQ(
      api::DumpJson(EncodeReference(GitlabReference{.instance = "i",
                                                    .organization = "g",
                                                    .repository = "p",
                                                    .token = "t",
                                                    .http = true,
                                                    .port = 8080})),
      R"({"instance":"i","organization":"g","repository":"p","project_id":0,"token":"t","http":true,"port":8080})");
  EXPECT_EQ(api::DumpJson(EncodeReference(GerritReference{.Instance = "h", .project = "a/b"})),
            R"({"host":"h","project":"a/b"})");
  EXPECT_EQ(
      api::DumpJson(EncodeReference(GerritReference{.Instance = "h",
                                                    .project = "p",
                                                    .username = "u",
                                                    .password = "pw",
                                                    .http = true,
                                                    .port = 29418})),
      R"({"host":"h","project":"p","username":"u","password":"pw","http":true,"port":29418})");
}

TEST(References, ReadBackRules) {
  auto github = DecodeGithubReference(R"({"organization":"o","repository":"r","installation":7})");
  ASSERT_TRUE(github.has_value());
  EXPECT_EQ(github->installation, 7);
  auto gitlab = DecodeGitlabReference(
      R"({"instance":"i","organization":"g","repository":"p","token":"t","http":true,"port":1})");
  ASSERT_TRUE(gitlab.has_value());
  EXPECT_TRUE(gitlab->http);
  auto gerrit = DecodeGerritReference(R"({"host":"h","project":"p","username":"u"})");
  ASSERT_TRUE(gerrit.has_value());
  EXPECT_EQ(gerrit->username, "u");

  auto error = [](const auto& result) {
    return result.has_value() ? std::string("(no error)") : result.error().message();
  };
  struct Case {
    std::string got;
    const char* message;
  } cases[] = {
      {error(DecodeGithubReference(R"({"repository":"r"})")),
       "cannot unmarshal string organization into a github reference"},
      {error(DecodeGithubReference(R"({"organization":"o","repository":""})")),
       "cannot unmarshal string repository into a github reference"},
      {error(DecodeGitlabReference(R"({"organization":"g","repository":"p"})")),
       "cannot unmarshal instance field instance into a gitlab reference"},
      {error(DecodeGitlabReference(R"({"instance":"i","repository":"p"})")),
       "cannot unmarshal organization field organization into a gitlab reference"},
      {error(DecodeGitlabReference(R"({"instance":"i","organization":"g"})")),
       "cannot unmarshal repository field repository into a gitlab reference"},
      {error(DecodeGerritReference(R"({"project":"p"})")),
       "cannot unmarshal string host into a gerrit reference"},
      {error(DecodeGerritReference(R"({"host":"h"})")),
       "cannot unmarshal string project into a gerrit reference"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.message);
  // Malformed text and wrong types fail with the reader's own message.
  EXPECT_FALSE(DecodeGerritReference("{").has_value());
  EXPECT_FALSE(DecodeGithubReference(R"({"organization":1,"repository":"r"})").has_value());
}

TEST(References, GerritInstanceURL) {
  struct Case {
    GerritReference ref;
    const char* url;
  } cases[] = {
      {{.Instance = "h"}, "https://h"},
      {{.Instance = "h", .http = true, .port = 8080}, "http://h:8080"},
      {{.Instance = "h", .username = "u", .password = "p:w"}, "https://u:p:w@h"},
      {{.Instance = "h", .username = "u"}, "https://h"},
      {{.Instance = "h", .password = "p", .port = 1}, "https://h:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ref.InstanceURL(), c.url);
}

}  // namespace
}  // namespace orvctl::source
