#include "orvctl/source/check_projects.h"

#include <gtest/gtest.h>

namespace orvctl::source {
namespace {

api::Project project(std::string url, bool preset = false, std::uint8_t id = 1) {
  api::Project p;
  p.id = base::Ulid({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, id});
  p.is_preset = preset;
  p.vcs_reference.url = std::move(url);
  return p;
}

TEST(CheckProjects, Matching) {
  struct Case {
    const char* source;
    std::vector<api::Project> projects;
    int want;  // index of the matching project, -1 for none
  } cases[] = {
      {"git@github.com:Acme/FW.git", {project("https://github.com/acme/fw")}, 0},
      {"ssh://git@gitlab.example:2222/g/p.git", {project("https://gitlab.example:8443/G/P")}, 0},
      {"https://u:pw@host/a/b", {project("host:a/b")}, 0},
      // The short form keeps its provider word: it does not name the GitHub host.
      {"github:acme/fw", {project("https://github.com/acme/fw")}, -1},
      {"github:acme/fw", {project("github:ACME/fw")}, 0},
      // Presets are never matched; the first match wins.
      {"https://h/a/b",
       {project("https://h/a/b", true), project("https://h/x/y"), project("ssh://h/a/b", false, 3),
        project("https://h/a/b", false, 4)},
       2},
      // Unicode simple case folding.
      {"https://h/ÄRGER/ſtraße", {project("https://h/ärger/STRAßE")}, 0},
      {"https://h/a/b", {}, -1},
      {"https://h/a/b", {project("https://h/a/b", true)}, -1},
      // A preset's URL is never parsed.
      {"https://h/a/b", {project("broken", true), project("https://h/a/b")}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto found = CheckProjects(c.source, c.projects);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    if (c.want < 0) {
      EXPECT_FALSE(found->has_value());
    } else {
      ASSERT_TRUE(found->has_value());
      EXPECT_EQ(**found, c.projects[c.want]);
    }
  }
}

TEST(CheckProjects, Failures) {
  auto bad_source = CheckProjects("nohost", {project("https://h/a/b")});
  ASSERT_FALSE(bad_source.has_value());
  EXPECT_EQ(bad_source.error().message(),
            "failed to parse git information: invalid format nohost, example-format: "
            "github.com:owner/repository");
  // An unsplittable URL ends the check even when a later project would match.
  auto bad_url = CheckProjects("https://h/a/b", {project("broken"), project("https://h/a/b")});
  ASSERT_FALSE(bad_url.has_value());
  EXPECT_EQ(bad_url.error().message(),
            "failed to parse project URL broken: invalid format broken, example-format: "
            "github.com:owner/repository");
}

}  // namespace
}  // namespace orvctl::source
