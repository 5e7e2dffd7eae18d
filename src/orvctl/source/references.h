#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/api/json.h"
#include "orvctl/base/error.h"

// The reference forms the service takes for each source-control provider. They are written in
// the order of their fields; reading one back checks that its required members are not empty.
namespace orvctl::source {

struct GithubReference {
  std::string organization;
  std::string repository;
  std::int64_t installation = 0;  // GitHub App installation id; always written

  // "github:<organization>/<repository>".
  std::string CanonicalSource() const;
};

struct GitlabReference {
  std::string instance;
  std::string organization;
  std::string repository;
  std::int64_t project_id = 0;  // always written
  std::string token;            // always written
  bool http = false;            // omitted when false
  std::int64_t port = 0;        // omitted when 0

  // "<instance>:<organization>/<repository>".
  std::string CanonicalSource() const;
};

struct GerritReference {
  std::string Instance;  // written as "host"
  std::string project;
  std::string username;   // omitted when empty
  std::string password;   // omitted when empty
  bool http = false;      // omitted when false
  std::int64_t port = 0;  // omitted when 0

  // "<host>:<project>".
  std::string CanonicalSource() const;
  // "<scheme>://[<username>:<password>@]<host>[:<port>]", the scheme "http" when `http` is set;
  // the credentials only when both are set. Nothing is escaped.
  std::string InstanceURL() const;
};

// The JSON objects of the references, members in field order.
api::Json EncodeReference(const GithubReference& ref);
api::Json EncodeReference(const GitlabReference& ref);
api::Json EncodeReference(const GerritReference& ref);

// Reads a reference from JSON text. Fails with the JSON reader's message for malformed text or
// a member of the wrong type, and for an empty required member with
// "cannot unmarshal <what> into a <provider> reference", <what> being "string organization",
// "string repository" (GitHub), "instance field instance", "organization field organization",
// "repository field repository" (GitLab), "string host" or "string project" (Gerrit).
Result<GithubReference> DecodeGithubReference(std::string_view text);
Result<GitlabReference> DecodeGitlabReference(std::string_view text);
Result<GerritReference> DecodeGerritReference(std::string_view text);

}  // namespace orvctl::source
