#include "tools/docgen/man_page.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "orvctl/base/strings.h"
#include "orvctl/cli/main.h"
#include "orvctl/jobs/job_status.h"

#include "tools/docgen/command_nodes.h"

namespace orvctl::docgen {

namespace {

// "\fB\-p\fR, \fB\-\-path\fR=\fISTRING\fR"
std::string FlagTerm(const cli::Flag& flag) {
  std::string term;
  if (flag.short_name != 0) {
    term += fmt::format("\\fB\\-{}\\fR, ", RoffText(std::string(1, flag.short_name)));
  }
  term += fmt::format("\\fB\\-\\-{}\\fR", RoffText(flag.name));
  if (TakesValue(flag)) term += fmt::format("=\\fI{}\\fR", RoffText(cli::Placeholder(flag.kind)));
  return term;
}

void AppendFlags(std::string& out, const std::vector<const cli::Flag*>& flags) {
  for (const cli::Flag* flag : flags) {
    out += ".TP\n" + FlagTerm(*flag) + "\n";
    out += RoffText(base::TrimSpace(cli::FlagHelpText(*flag))) + "\n";
  }
}

void AppendCommand(std::string& out, const CommandNode& node) {
  const cli::Command& command = *node.command;
  std::string title =
      node.key + (command.children.empty() ? cli::ArgsSummary(command) : std::string(" <command>"));
  out += ".SS " + RoffText(title) + "\n";
  out += RoffText(base::TrimSpace(command.help)) + "\n";
  if (!command.aliases.empty()) {
    out += ".PP\n" + RoffText(fmt::format("Aliases: {}", fmt::join(command.aliases, ", "))) + "\n";
  }
  if (!command.children.empty()) {
    out += ".PP\nSub-commands:\n";
    for (size_t i = 0; i < command.children.size(); ++i) {
      const auto& child = command.children[i];
      out += ".TP\n.B " + RoffText(child.name) + "\n" + RoffText(base::TrimSpace(child.help));
      if (static_cast<int>(i) == command.default_child) out += " (default)";
      out += "\n";
    }
    if (command.default_child >= 0) {
      const auto& child = command.children[static_cast<size_t>(command.default_child)];
      out += ".PP\n" +
             RoffText(fmt::format("Without a sub-command, {0} runs; flags of {0} may follow {1} "
                                  "directly.",
                                  child.name, command.name)) +
             "\n";
    }
  }
  if (!command.args.empty()) {
    out += ".PP\nArguments:\n";
    for (const auto& arg : command.args) {
      std::string term = "<" + arg.name + ">";
      if (base::TakesEveryWord(arg.kind)) term += " ...";
      out += ".TP\n.I " + RoffText(term) + "\n";
      std::string help(base::TrimSpace(arg.help));
      help += arg.required ? " (required)" : " (optional)";
      out += RoffText(help) + "\n";
    }
  }
  if (!command.flags.empty()) {
    out += ".PP\nFlags:\n";
    std::vector<const cli::Flag*> own;
    own.reserve(command.flags.size());
    for (const auto& flag : command.flags) own.push_back(&flag);
    AppendFlags(out, own);
  }
}

// The section on waiting for the lab: how the status words of the service are read.
std::string labStatuses() {
  std::string out = R"(.SH WAITING FOR THE LAB
\fBjob \-\-wait\fR and \fBresults\fR read the result of a job request from the workflow
listing, which shows one job request per workflow (running, else queued, else the latest); there
is no way to ask for one job request by its identifier.
\fBjob \-\-wait\fR takes the first job request that differs from the one shown before the post
and carries the workflow and the binaries posted for its own, and polls until it has finished.
The status words of the service are sorted by this table, without regard to case and surrounding
blanks:
)";
  using jobs::StatusClass;
  for (StatusClass status : {StatusClass::kWaiting, StatusClass::kRunning, StatusClass::kPassed,
                             StatusClass::kFailed, StatusClass::kError}) {
    std::vector<std::string_view> words;
    for (const auto& entry : jobs::kStatusWords) {
      if (entry.status == status) words.push_back(entry.word);
    }
    out += ".TP\n.B " + RoffText(jobs::StatusClassName(status)) + "\n" +
           RoffText(fmt::format("{}", fmt::join(words, ", "))) + "\n";
  }
  out += R"(.TP
.B unknown
any other word, and the empty text
.PP
A job request has finished when its own status is passed, failed or error, or when it has jobs
and each of them has such a status or an end time.
It failed when its status or a job's is failed or error; it passed when every job passed (or,
without jobs, its own status is passed); anything else is an unknown result, never a pass.
)";
  return out;
}

}  // namespace

std::string RoffText(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      case '-':
        out += "\\-";
        break;
      case '"':
        out += "\\(dq";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ManPage(const cli::Program& program, const ManPageSettings& settings) {
  std::vector<CommandNode> nodes = CommandNodes(program);
  const std::string name = RoffText(program.name);
  std::string out = ".\\\" Generated from the command tree of orvctl; do not edit.\n";
  out += fmt::format(".TH {} 1 \"\" \"{} {}\" \"User Commands\"\n", RoffText(program.name), name,
                     RoffText(settings.version));
  // No hyphenation and a ragged right margin: flag names and paths stay whole.
  out += ".nh\n.ad l\n";

  out += ".SH NAME\n" + name + " \\- " + RoffText(program.description) + "\n";

  out += ".SH SYNOPSIS\n.B " + name + "\n.RI [ flags ]\n.I command\n.RI [ arguments ]\n";

  out += R"(.SH DESCRIPTION
.B orvctl
is the command\-line client of Orvane, the hosted continuous\-integration service that runs
firmware tests on devices under test in a lab.
Run it inside a git working copy of the firmware sources: the test descriptions live in the
directory
.I .orvane
at the root of the working copy.
Every run begins with a banner line that names the logged\-in user and the repository's remote
and commit.
.PP
Questions read one answer line (at most 64 KiB) from standard input.
When standard input is not a terminal and ends before a question that would take a default is
answered, nothing is started on a guess: the command fails and names the flag that gives the
answer (\fB\-w\fR, \fB\-p\fR, \fB\-\-yes\fR, \fB\-\-remote\-url\fR); an empty line still takes
the default.
.PP
Commands are reached by name or by alias.
Every command accepts these flags, before or after its name:
)";
  AppendFlags(out, nodes.front().flags);
  for (size_t i = 1; i < nodes.size(); ++i) AppendCommand(out, nodes[i]);

  out += ".SH EXIT STATUS\n";
  out += fmt::format(R"(.TP
.B {}
The command did what was asked, or declined to when told so (answering \fBn\fR to the
confirmation of \fBsync\fR); help asked for with \fB\-\-help\fR also ends with it.
)",
                     cli::kSuccessStatus);
  out += fmt::format(R"(.TP
.B {}
The command failed: it printed its error (in red, on standard output; on standard error with
\fB\-\-json\fR), or \fBvalidate\fR found an invalid or unreadable document.
The same status ends a run whose pre\-check failed, for example \fBvalidate\fR outside a
workspace or \fBinit\fR outside a git working copy; help and error are then printed as for a
command\-line error.
)",
                     cli::kFailureStatus);
  out += fmt::format(R"(.TP
.B {}
The command failed for want of a usable login: nobody is logged in, the refresh of the login
was refused, or the service answered 401.
Log in (or set \fBORVCTL_TOKEN\fR) and try again.
)",
                     cli::kNoLoginStatus);
  out += fmt::format(R"(.TP
.B {}
A command\-line error: an unknown command or flag, a value that does not convert, a missing
argument, or no command at all.
The help of the command reached goes to standard output, the error to standard error.
)",
                     cli::kUsageErrorStatus);
  out += fmt::format(R"(.TP
.B {}
The schema set built into the program cannot be compiled (a broken build); the program prints
the message and stops before it runs any command.
)",
                     cli::kStartupErrorStatus);
  out += fmt::format(R"(.TP
.B {}
A wait for the lab (\fB\-\-wait\fR) could not know the result: the job request finished with a
status word that tells neither a pass nor a failure, or two job requests fit the one posted.
.TP
.B {}
The time of a wait for the lab (\fB\-\-timeout\fR) ran out before the job request finished; it
goes on in the lab.
.TP
.BR {} ", " {}
\fBSIGINT\fR or \fBSIGTERM\fR ended a wait for the lab; the job request goes on in the lab
(there is no way to cancel it from here).
)",
                     cli::kUnknownResultStatus, cli::kTimedOutStatus, cli::kInterruptedStatus,
                     cli::kTerminatedStatus);

  out += labStatuses();

  out += R"(.SH ENVIRONMENT
.TP
.B ORVCTL_TOKEN
An API token used in place of the stored login, as after \fBlogin \-\-token\fR; it is never
written to disk.
When it hides a stored login, one line on standard error says so.
A token holding a control character is refused.
.TP
.B ORVCTL_API
The API base URL used with \fBORVCTL_TOKEN\fR (default: as for \fBlogin \-\-api\fR).
Without \fBORVCTL_TOKEN\fR it may only name the URL of the stored login (a trailing slash
aside): the stored tokens go to no other service, and such a run fails with status 4.
.TP
.B NO_COLOR
When set and not empty, nothing is coloured.
Colour is also off when standard output is not a terminal.
.TP
.B TERM
When \(dqdumb\(dq, nothing is coloured.
.TP
.B XDG_CONFIG_HOME
When set and not empty, the base directory of the auth file (see \fBFILES\fR).
.TP
.B HOME
The base directory of the auth file when \fBXDG_CONFIG_HOME\fR is unset or empty; a path
given to \fBvalidate\fR that starts with \(dq~/\(dq is taken below it.
.TP
.B GIT_TOKEN
The token (or password) for fetching from a remote over HTTPS; without it, user name and
token are asked for on the terminal.
Programs that orvctl starts (\fBxdg\-open\fR) inherit neither it nor \fBORVCTL_TOKEN\fR.
.TP
.B GITLAB_USERNAME
The user name sent with \fBGIT_TOKEN\fR to a host whose name contains \(dqgitlab\(dq
(default \(dqtoken\(dq).
.TP
.B GERRIT_USERNAME
The user name sent with \fBGIT_TOKEN\fR to a host whose name contains \(dqgerrit\(dq
(default \(dqtoken\(dq).
.TP
.BR HTTP_PROXY ", " http_proxy
The proxy for a service URL that begins with \(dqhttp://\(dq; the upper-case name wins when
both are set, and is ignored while \fBREQUEST_METHOD\fR is set (a CGI program).
.TP
.BR HTTPS_PROXY ", " https_proxy
The proxy for a service URL that begins with \(dqhttps://\(dq.
.TP
.BR ALL_PROXY ", " all_proxy
The proxy for service URLs that the variables above do not cover.
.TP
.BR NO_PROXY ", " no_proxy
Comma-separated host names (and domains) reached without a proxy; \(dq*\(dq for all.
The uploads of \fBfiles add\fR and \fBfiles update\fR always go direct, whatever the proxy
variables say.
.TP
.B SSL_CERT_FILE
A PEM file of the certificate authorities to trust for HTTPS, in place of the system's
(for requests to the service and for the fetch of \fBsync\fR's pushed check), for example
those of a company's TLS-inspecting proxy.
Certificates are always verified.
.TP
.B SSL_CERT_DIR
The same as a directory of certificates named by their subject hash (see
\fBopenssl-rehash\fR(1)).
)";

  out += R"(.SH FILES
.TP
.I $XDG_CONFIG_HOME/.config/orvctl/auth
The login written by \fBlogin\fR: the tokens, the API base URL and the organisation, readable
by the user only.
Without \fBXDG_CONFIG_HOME\fR it is \fI$HOME/.config/orvctl/auth\fR.
.TP
.I .orvane/
The workspace at the root of the git working copy: workflows, DUTs and storage configurations.
.TP
.I /usr/share/orvctl/json\-schemas/
The JSON schemas of the workspace documents, for editors that check YAML while it is typed
(below the installation prefix: /usr for the Debian package).
The program carries its own copy and does not read these files.
)";

  out += ".SH SEE ALSO\n.BR git (1)\n.PP\n" + RoffText(settings.docs_url) + "\n";
  return out;
}

}  // namespace orvctl::docgen
