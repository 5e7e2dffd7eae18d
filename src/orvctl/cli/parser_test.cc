/*
 * Checks how command lines are parsed, using a small command tree whose flags and arguments write
 * into a plain struct of values. The fixture rebuilds both before each parse, so a test reads the
 * outcome from the returned result and the bound values from the struct, with nothing left over
 * from an earlier command line. Two tests walk tables of messages and of paths, another follows
 * values and defaults through several command lines, and the last checks the layout of the error
 * line without the fixture.
 */
#include "orvctl/cli/parser.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"

namespace orvctl::cli {
namespace {

using base::Arg;
using base::BoolFlag;
using base::IntFlag;
using base::TextArg;
using base::TextFlag;

// The values a small tree of the program's shapes binds: a group with a default subcommand, a
// group without one, a command with a key=value map, and one with paths.
struct Values {
  bool verbose = false;
  bool is_public = false;
  std::int64_t port = 0;
  std::string api;
  std::string token;
  std::string key;
  std::string value;
  std::map<std::string, std::string> binaries;
  std::vector<std::string> tests;
  std::vector<std::string> paths;
  std::string format;
};

// The tree keeps pointers into `v`, so `v` must outlive the returned program and stay at the same
// address. `integration` names its child 0, `add`, as the default, while `secrets` names none; the
// two groups therefore behave differently when no subcommand is given.
Program testProgram(Values& v) {
  // Parsing must not run a command, so each action here is a stub that returns a failure.
  auto never = [] { return Status(Fail("must not run")); };
  Program program{.name = "orvctl", .description = "test tree"};
  program.root.flags = {BoolFlag("verbosity", 'v', "Verbose output", &v.verbose)};
  program.root.children = {
      {.name = "login",
       .help = "Log in.",
       .group = "System",
       .flags = {TextFlag("token", 't', "Token", &v.token),
                 TextFlag("api", 'a', "API", &v.api, "https://default:443")},
       .args = {TextArg("email", "E-mail", false, nullptr)},
       .run = never},
      {.name = "integration",
       .aliases = {"int"},
       .help = "Projects.",
       .group = "Repo Actions",
       .children = {{.name = "add",
                     .help = "Add.",
                     .flags = {BoolFlag("public", 'p', "Public", &v.is_public),
                               IntFlag("port", 'P', "Port", &v.port)},
                     .run = never},
                    {.name = "delete", .help = "Delete.", .run = never}},
       .default_child = 0},
      {.name = "job",
       .help = "Job.",
       .group = "Repo Actions",
       .flags = {{.name = "partial-tests",
                  .short_name = 't',
                  .help = "Tests",
                  .kind = ValueKind::kStringList,
                  .target = &v.tests}},
       .args = {{.name = "binaries",
                 .help = "Binaries",
                 .kind = ValueKind::kMap,
                 .target = &v.binaries}},
       .run = never},
      {.name = "validate",
       .aliases = {"v"},
       .help = "Validate.",
       .group = "Repo Actions",
       .flags = {TextFlag("format", 'F', "Format", &v.format, "text")},
       .args = {{.name = "path",
                 .help = "Path",
                 .kind = ValueKind::kPathList,
                 .default_value = ".",
                 .target = &v.paths}},
       .run = never},
      {.name = "secrets",
       .help = "Secrets.",
       .group = "Secrets",
       .children = {{.name = "update",
                     .help = "Update.",
                     .args = {TextArg("key", "Key", true, &v.key),
                              TextArg("value", "Value", false, &v.value)},
                     .run = never},
                    {.name = "get", .help = "Get.", .run = never}}},
  };
  return program;
}

class ParseTest : public ::testing::Test {
 protected:
  // The `path` of the result points to commands inside `program_`, which the next call replaces.
  // Read it before calling Run again.
  ParseResult Run(const std::vector<std::string>& args) {
    // Assigning in place clears old values without moving the struct the tree points into. Parse
    // sets only the variables of the path it reaches, so the others would otherwise keep what an
    // earlier case gave them.
    values_ = Values{};
    program_ = testProgram(values_);
    return Parse(fake_.env, program_, args);
  }

  // The working directory and HOME against which the path test's expected results are worked out.
  orvctl::testing::ScriptedEnv fake_{"/work/repo", {{"HOME", "/home/dev"}}};
  // Declared before `program_`, which points into it, so that it is destroyed after it.
  Values values_;
  Program program_;
};

// The error text is compared for kRun too, because an incomplete line such as `secrets` still
// counts as runnable and carries its message along. In the last row `-p` selects the default
// `add`, and `-5` is taken as the value of `-P` although it starts with a dash.
TEST_F(ParseTest, OutcomesAndMessages) {
  struct Case {
    std::vector<std::string> args;
    ParseStatus status;
    std::string error;  // the message, empty when none
  } cases[] = {
      {{"integration", "add", "--port", "x"},
       ParseStatus::kUsageError,
       "--port: expected a valid 64 bit int but got \"x\""},
      {{"int", "--public=maybe"},
       ParseStatus::kUsageError,
       "--public: bool value must be true, 1, yes, false, 0 or no but got \"maybe\""},
      {{"job", "nokey"},
       ParseStatus::kUsageError,
       "<binaries>: expected \"<key>=<value>\" but got \"nokey\""},
      {{"login", "-e"}, ParseStatus::kUsageError, "unknown flag -e"},
      {{"login", "--nope"}, ParseStatus::kUsageError, "unknown flag --nope"},
      {{"bogus"}, ParseStatus::kUsageError, "unexpected argument bogus"},
      {{"login", "a", "b"}, ParseStatus::kUsageError, "unexpected argument b"},
      {{"login", "--api"}, ParseStatus::kUsageError, "--api: expected STRING value but got EOL"},
      // Incomplete command lines are told once the pre-checks have passed.
      {{"secrets"}, ParseStatus::kRun, "expected one of \"update\",  \"get\""},
      {{"secrets", "update"}, ParseStatus::kRun, "missing positional arguments <key>"},
      {{},
       ParseStatus::kRun,
       "expected one of \"login\",  \"integration\",  \"job\",  "
       "\"validate\",  \"secrets\""},
      // The value may be left for standard input; the key may not.
      {{"secrets", "update", "k"}, ParseStatus::kRun, ""},
      {{"login", "--help"}, ParseStatus::kHelp, ""},
      {{"int", "-p", "-P", "-5"}, ParseStatus::kRun, ""},
  };
  for (const auto& c : cases) {
    // Names the failing command line, since all cases share the same expectations below.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = Run(c.args);
    EXPECT_EQ(parsed.status, c.status);
    EXPECT_EQ(parsed.error, c.error);
    // Help is there to print exactly when the outcome prints it; nothing is printed here.
    EXPECT_EQ(parsed.help.empty(), c.status == ParseStatus::kRun);
    // The fake streams live as long as the fixture and are not cleared between cases, so stray
    // output from one case also fails those after it.
    EXPECT_EQ(fake_.out.str(), "");
    EXPECT_EQ(fake_.err.str(), "");
  }
}

TEST_F(ParseTest, AppliesValuesAndDefaults) {
  // `Data=x=y;z` is split at its first `=` only, leaving `x=y;z` as the value. The list flag
  // splits `a,b` at the comma and, when repeated under its long name, appends `c` instead of
  // starting over. `-v` belongs to the root and is still accepted after the subcommand's own
  // words.
  auto job =
      Run({"job", "Binary=./a.rom", "Data=x=y;z", "-t", "a,b", "--partial-tests", "c", "-v"});
  ASSERT_EQ(job.status, ParseStatus::kRun);
  EXPECT_EQ(job.path.back()->name, "job");
  EXPECT_TRUE(values_.verbose);
  EXPECT_EQ(values_.binaries,
            (std::map<std::string, std::string>{{"Binary", "./a.rom"}, {"Data", "x=y;z"}}));
  EXPECT_EQ(values_.tests, (std::vector<std::string>{"a", "b", "c"}));

  // Flags of a default subcommand select it.
  auto add = Run({"int", "-p"});
  ASSERT_EQ(add.status, ParseStatus::kRun);
  EXPECT_EQ(add.path.back()->name, "add");
  EXPECT_TRUE(values_.is_public);

  // Covers values joined to their flag: after `=` for a long name, directly after the letter for a
  // short one.
  ASSERT_EQ(Run({"login", "--api=http://x", "-tT0K"}).status, ParseStatus::kRun);
  EXPECT_EQ(values_.api, "http://x");
  EXPECT_EQ(values_.token, "T0K");
  // Run has emptied `api` by now, so the expected text can only come from the flag's default.
  ASSERT_EQ(Run({"login"}).status, ParseStatus::kRun);
  EXPECT_EQ(values_.api, "https://default:443");

  // The values given so far are set also when the words end in help or an error, so that the
  // command reached can say what its output will be.
  EXPECT_EQ(Run({"validate", "-Fjson", "--bogus"}).status, ParseStatus::kUsageError);
  // The default is `text`, so `json` shows that the value given before the unknown flag replaced
  // it despite the error.
  EXPECT_EQ(values_.format, "json");
  EXPECT_EQ(Run({"validate", "-F", "junit", "-h"}).status, ParseStatus::kHelp);
  EXPECT_EQ(values_.format, "junit");
}

// The default `.` is resolved like a typed path and gives the working directory. A trailing slash
// is dropped, `..` is folded and `~` becomes HOME, while a lone `-` stays as it is. In the last
// row a flag stands between the paths without ending the list.
TEST_F(ParseTest, ValidatePathIsMadeAbsolute) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  } cases[] = {
      {{"validate"}, {"/work/repo"}},
      {{"v", "sub/dir/"}, {"/work/repo/sub/dir"}},
      {{"v", "~/ws"}, {"/home/dev/ws"}},
      {{"v", "/abs/path"}, {"/abs/path"}},
      {{"v", "-"}, {"-"}},
      {{"v", "../other"}, {"/work/other"}},
      // Any number, in the order given, the default left out.
      {{"v", "b.yaml", "--format", "json", "a.yml", "/x"},
       {"/work/repo/b.yaml", "/work/repo/a.yml", "/x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(Run(c.args).status, ParseStatus::kRun);
    EXPECT_EQ(values_.paths, c.paths);
  }
}

// Further lines are indented by 15 spaces, the width of `orvctl: error: `, so they line up under
// the first. However many line ends the message has at its end, one is printed.
TEST(ErrorLine, MultiLineMessagesAreIndented) {
  Program program{.name = "orvctl"};
  EXPECT_EQ(ErrorLine(program, "first\nsecond\n"), "orvctl: error: first\n               second\n");
  EXPECT_EQ(ErrorLine(program, "one\n\n"), "orvctl: error: one\n");
}

}  // namespace
}  // namespace orvctl::cli
