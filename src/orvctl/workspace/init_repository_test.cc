/*
 * Runs InitRepository against temporary directories, nearly all of them git repositories, and
 * compares what lands on disk with literals kept here, down to the bytes of the template
 * documents. A test points a ScriptedEnv at its working directory, makes the call, then looks at
 * the result through listTree, modeOf and ReadFile. Failure cases check the message and also what
 * is left on disk, since a half-made workspace would block the next run. Expected modes depend on
 * the process-wide umask, so the tests that check modes pin it with Umask first.
 */
#include "orvctl/workspace/init_repository.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvctl/base/strings.h"
#include "orvctl/schema/validate_schema.h"
#include "tests/support/git_fixture.h"

namespace orvctl::workspace {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ReadFile;
using testing::ScriptedEnv;

// Every entry below `dir`, relative, with "/" after directories.
std::vector<std::string> listTree(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string relative = fs::relative(entry.path(), dir).string();
    if (entry.is_directory()) relative += "/";
    entries.push_back(relative);
  }
  // The iterator visits entries in no specified order. Sorting by bytes makes the result
  // comparable with ==: README.md comes before the lower-case names, and "duts/" before
  // "duts/dut-fw/" because a prefix sorts first.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. A failed
// stat leaves the zeroed struct, so a missing path reads as mode 0 and fails the comparisons
// below.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Sets the file-creation mask for one test and restores it afterwards.
class Umask {
 public:
  // umask returns the previous mask as it sets the new one; that value is what the destructor puts
  // back, even when an ASSERT leaves the test early.
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// Must stay in listTree's sorted order, so post.yaml precedes pre.yaml. The trailing "/" also
// matters: the mode check in the first test uses it to tell directories from files.
const std::vector<std::string> kFullTree = {
    "README.md",
    "duts/",
    "duts/dut-fw/",
    "duts/dut-fw/dut.yaml",
    "duts/dut-fw/post.yaml",
    "duts/dut-fw/pre.yaml",
    "storage/",
    "workflows/",
    "workflows/workflow-fw/",
    "workflows/workflow-fw/tests/",
    "workflows/workflow-fw/tests/test.yaml",
    "workflows/workflow-fw/workflow.yaml",
};

TEST(InitRepository, CreatesTheLayoutAtTheRootFromASubdirectory) {
  // With 022 a directory requested as 0777 becomes 0755. Files are expected as 0600, which this
  // mask does not alter; a file requested as 0666 would show up as 0644.
  Umask mask(022);
  GitRepo repo;
  fs::create_directories(repo.root() / "src" / "board");
  ScriptedEnv fake(repo.root() / "src" / "board");
  auto root = InitRepository(fake.env, "fw", false, false);
  ASSERT_TRUE(root.has_value()) << root.error().message();
  EXPECT_EQ(*root, repo.root());
  fs::path workspace = repo.root() / ".orvane";
  EXPECT_EQ(listTree(workspace), kFullTree);
  EXPECT_FALSE(fs::exists(repo.root() / "src" / "board" / ".orvane"));

  std::string readme = ReadFile(workspace / "README.md");
  EXPECT_TRUE(
      readme.starts_with("# Orvane\n\nFor detailed information on Orvane, please refer to "
                         "the [official documentation](https://"))
      << readme;
  // The text ends right after the link, with no final newline. The two newlines counted next are
  // the one ending the heading and the one of the blank line.
  EXPECT_TRUE(base::EndsWith(readme, ").")) << "no line end after the link: " << readme;
  EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'), 2);
  EXPECT_EQ(ReadFile(workspace / "workflows/workflow-fw/workflow.yaml"),
            "# Example Workflow Configuration for fw\n"
            "name: fw\n"
            "description: \"This is a sample workflow configuration\"\n"
            "runs-on: dut-example-label\n");
  EXPECT_EQ(ReadFile(workspace / "workflows/workflow-fw/tests/test.yaml"),
            "# Example Test Configuration for fw\n"
            "name: Example Test\n"
            "description: This is a sample test configuration\n"
            "\n"
            "binary-not-required: true\n"
            "\n"
            "stages:\n"
            "- name: Example Stage\n"
            "  steps:\n"
            "  - cmd: cmd\n"
            "    name: Example Step\n"
            "    transport:\n"
            "      proto: local\n"
            "    parameters:\n"
            "      executable: echo\n"
            "      args: [\"Hello, World!\"]\n");
  EXPECT_EQ(ReadFile(workspace / "duts/dut-fw/dut.yaml"),
            "# Example Device-under-Test Configuration for fw\n"
            "name: Example-DUT\n"
            "label: dut-example-label\n"
            "attributes:\n"
            "  Host: \"dut-01.example.com\"\n"
            "  Flasher: \"flasher-01.example.com\"\n");
  // The comparison is exact, so the space before "#" and the lack of one after it belong to the
  // expected text; tidying either here alone breaks the test.
  EXPECT_EQ(ReadFile(workspace / "duts/dut-fw/pre.yaml"),
            " #Example Pre-Stage for a device\n"
            "pre-stage:\n"
            "  - cmd: cmd\n"
            "    name: Prepare the DUT\n"
            "    transport:\n"
            "      proto: local\n"
            "    parameters:\n"
            "      executable: echo\n"
            "      args: [\"Hello from the Prestage. Templating works here!\"]\n");
  EXPECT_EQ(ReadFile(workspace / "duts/dut-fw/post.yaml"),
            "# Example Post-Stage for a device\n"
            "post-stage:\n"
            "  - cmd: cmd\n"
            "    name: Clean up the DUT\n"
            "    transport:\n"
            "      proto: local\n"
            "    parameters:\n"
            "      executable: echo\n"
            "      args: [\"Hello from the Poststage. Templating works here as well!\"]\n");

  for (const auto& entry : kFullTree) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(modeOf(workspace / entry), base::EndsWith(entry, "/") ? 0755u : 0600u);
  }
  EXPECT_EQ(modeOf(workspace), 0755u);
}

// A stricter mask narrows directories, 0777 & ~077 = 0700, while files stay 0600 because they
// carry no group or other bits to clear.
TEST(InitRepository, ModesFollowTheUmask) {
  Umask mask(077);
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  ASSERT_TRUE(InitRepository(fake.env, "fw", false, false).has_value());
  EXPECT_EQ(modeOf(repo.root() / ".orvane" / "duts"), 0700u);
  EXPECT_EQ(modeOf(repo.root() / ".orvane" / "README.md"), 0600u);
}

TEST(InitRepository, NoTemplates) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  ASSERT_TRUE(InitRepository(fake.env, "fw", true, false).has_value());
  // Without templates the README and the named folders are still made, but the workflow's "tests/"
  // folder is absent along with the YAML documents.
  EXPECT_EQ(listTree(repo.root() / ".orvane"),
            (std::vector<std::string>{"README.md", "duts/", "duts/dut-fw/", "storage/",
                                      "workflows/", "workflows/workflow-fw/"}));
}

// The raw name goes into the paths, while document text gets the HTML-escaped form: "a&b" names
// the folder workflow-a&b but appears inside as "a&amp;b".
TEST(InitRepository, EscapesTheNameInDocumentsOnly) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  ASSERT_TRUE(InitRepository(fake.env, "a&b", false, false).has_value());
  fs::path workspace = repo.root() / ".orvane";
  EXPECT_TRUE(fs::is_directory(workspace / "workflows" / "workflow-a&b"));
  EXPECT_TRUE(fs::is_directory(workspace / "duts" / "dut-a&b"));
  auto lines = base::Split(ReadFile(workspace / "workflows/workflow-a&b/workflow.yaml"), '\n');
  EXPECT_EQ(lines[1], "name: a&amp;b");
  // 58 bytes cover the comment line up to the escaped name (53), its newline (1) and "name" (4),
  // which shows that the escape is applied in the comment as well.
  EXPECT_EQ(ReadFile(workspace / "duts/dut-a&b/dut.yaml").substr(0, 58),
            "# Example Device-under-Test Configuration for a&amp;b\nname");
}

TEST(InitRepository, GeneratesANameWhenNoneIsGiven) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  // The draws index the word lists of generateName in order: adjective 3 is "atomic", noun 12 is
  // "cipher".
  fake.random_values = {3, 12};
  ASSERT_TRUE(InitRepository(fake.env, "", false, false).has_value());
  fs::path workspace = repo.root() / ".orvane";
  EXPECT_TRUE(fs::is_directory(workspace / "workflows" / "workflow-atomic-cipher"));
  EXPECT_TRUE(fs::is_directory(workspace / "duts" / "dut-atomic-cipher"));
  auto lines =
      base::Split(ReadFile(workspace / "workflows/workflow-atomic-cipher/workflow.yaml"), '\n');
  EXPECT_EQ(lines[1], "name: atomic-cipher");
}

TEST(InitRepository, ExistingWorkspace) {
  GitRepo repo;
  repo.Write(".orvane/mine.txt", "keep me");
  ScriptedEnv fake(repo.root());
  auto again = InitRepository(fake.env, "fw", false, false);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(),
            "failed to initialize base directory: directory .orvane already exists");
  // The refusal must leave the user's file as the only entry, with nothing added beside it.
  EXPECT_EQ(listTree(repo.root() / ".orvane"), (std::vector<std::string>{"mine.txt"}));

  repo.Write(".orvane/workflows/old/workflow.yaml", "old");
  auto forced = InitRepository(fake.env, "fw", false, true);
  ASSERT_TRUE(forced.has_value()) << forced.error().message();
  // Equality with the full tree also proves that force dropped both mine.txt and workflows/old
  // rather than merging into them.
  EXPECT_EQ(listTree(repo.root() / ".orvane"), kFullTree);
}

// A plain file in the workspace's place is refused with the same message as a directory and keeps
// its content.
TEST(InitRepository, ExistingFileNamedOrvane) {
  GitRepo repo;
  repo.Write(".orvane", "a file");
  ScriptedEnv fake(repo.root());
  auto result = InitRepository(fake.env, "fw", false, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "failed to initialize base directory: directory .orvane already exists");
  EXPECT_EQ(ReadFile(repo.root() / ".orvane"), "a file");
}

// Force has to remove the link itself, not what it points to. The file behind the link survives,
// and a path that is no longer a link takes its place.
TEST(InitRepository, ForceDoesNotFollowALinkedWorkspace) {
  GitRepo repo;
  repo.tmp().Write("elsewhere/precious.txt", "keep");
  fs::create_directory_symlink(repo.tmp().path() / "elsewhere", repo.root() / ".orvane");
  ScriptedEnv fake(repo.root());
  auto result = InitRepository(fake.env, "fw", false, true);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(ReadFile(repo.tmp().path() / "elsewhere" / "precious.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(repo.root() / ".orvane"));
}

TEST(InitRepository, Failures) {
  {
    SCOPED_TRACE("outside a working copy");
    testing::TempDir dir;
    ScriptedEnv fake(dir.path());
    auto result = InitRepository(fake.env, "fw", false, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("failed to detect git repository: "));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  {
    SCOPED_TRACE("a name with a separator");
    GitRepo repo;
    ScriptedEnv fake(repo.root());
    // Used in a path, this name would climb out of its folder, so the separator is refused and no
    // workspace is left behind.
    auto result = InitRepository(fake.env, "../../x", false, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "invalid workflow name \"../../x\": it must not contain \"/\"");
    EXPECT_FALSE(fs::exists(repo.root() / ".orvane"));
  }
}

// Left plain, "123", "true", "null" and "~" would not be read as strings, "[a]" would be a list, "
// #" would start a comment and ": " a mapping. In the last case the backslash is doubled for the
// YAML quotes, while the inner quotes become &#34; and so cannot end the string early. "a&b" is
// escaped but needs no quotes.
TEST(InitRepository, NamesThatYamlReadsOtherwiseAreQuoted) {
  struct Case {
    std::string name;
    std::string line;  // line 2 of workflow.yaml
  } cases[] = {
      {"fw-1", "name: fw-1"},     {"a&b", "name: a&amp;b"},
      {"123", "name: \"123\""},   {"true", "name: \"true\""},
      {"null", "name: \"null\""}, {"~", "name: \"~\""},
      {"[a]", "name: \"[a]\""},   {"a #b", "name: \"a #b\""},
      {"x: y", "name: \"x: y\""}, {"back\\slash: \"q\"", "name: \"back\\\\slash: &#34;q&#34;\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh repository for each name, because a second unforced run in the same one would fail
    // on the existing workspace.
    GitRepo repo;
    ScriptedEnv fake(repo.root());
    auto result = InitRepository(fake.env, c.name, false, false);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::string text =
        ReadFile(repo.root() / ".orvane/workflows" / ("workflow-" + c.name) / "workflow.yaml");
    // Index 1 is the "name:" line; index 0 is the heading comment, which also carries the name.
    EXPECT_EQ(base::Split(text, '\n')[1], c.line);
    // The document is still a valid workflow.
    EXPECT_TRUE(schema::ValidateSchema(text, schema::Schema::WorkflowSchema).has_value()) << text;
  }
}

// A line break in a name would let it add its own key to the document, as "x\nname: injected"
// tries. The bytes C2 85 decode to U+0085 and E2 80 A8 to U+2028, both refused as controls; a lone
// FF and the cut-off E2 80 fail as UTF-8 instead. The NUL case passes its length, since a plain
// literal would end before the NUL.
TEST(InitRepository, RefusesNamesThatBreakTheDocuments) {
  const std::string control = "it must not contain control characters";
  struct Case {
    std::string name;
    std::string fault;
  } cases[] = {
      {"x\nname: injected", control},
      {"tab\there", control},
      {std::string("nul\0", 4), control},
      {"del\x7f", control},
      {"c1\xC2\x85", control},
      {"line\xE2\x80\xA8sep", control},
      {"bad\xFFutf8", "it is not valid UTF-8"},
      {"cut\xE2\x80", "it is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::Quote(c.name));
    GitRepo repo;
    ScriptedEnv fake(repo.root());
    auto result = InitRepository(fake.env, c.name, false, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "invalid workflow name " + base::Quote(c.name) + ": " + c.fault);
    EXPECT_FALSE(fs::exists(repo.root() / ".orvane"));
  }
}

TEST(InitRepository, AFailedRunRemovesWhatItCreated) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  // Longer than any file name the file system takes: the workflow directory cannot be made.
  std::string long_name(300, 'n');
  auto failed = InitRepository(fake.env, long_name, false, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("failed to create workflow directory: mkdir "))
      << failed.error().message();
  // The name holds only letters, so it passes the name check and the run fails at mkdir, with
  // .orvane already made. Removing just the part that failed would not be enough.
  EXPECT_FALSE(fs::exists(repo.root() / ".orvane"));

  // The next run starts afresh instead of finding a half workspace.
  auto next = InitRepository(fake.env, "fw", false, false);
  ASSERT_TRUE(next.has_value()) << next.error().message();
  EXPECT_EQ(listTree(repo.root() / ".orvane"), kFullTree);

  // A refused run leaves an existing workspace alone.
  auto refused = InitRepository(fake.env, long_name, false, false);
  ASSERT_FALSE(refused.has_value());
  // The same name that triggered the cleanup above now meets a finished workspace. Cleanup has to
  // be limited to what the run itself created, or this tree would be gone.
  EXPECT_EQ(listTree(repo.root() / ".orvane"), kFullTree);
}

}  // namespace
}  // namespace orvctl::workspace
