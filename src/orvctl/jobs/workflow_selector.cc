/*
 * Fetches the user's projects with their workflows and narrows them down to a single workflow
 * record. Select drives it: the listing is stored in projects_, a lone workflow is taken at once,
 * and otherwise a missing project name is looked for through the workflow name and then the git
 * origin. With a workflow name the record is then looked up; without one the candidates are
 * printed and a typed number is parsed. The steps pass their result on through project_name_,
 * which may still be empty after detection, so the later steps handle that case. Questions are
 * skipped or turned into errors when env_.no_questions is set.
 */
#include "orvctl/jobs/workflow_selector.h"

#include <charconv>
#include <ostream>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/source/git_config.h"

namespace orvctl::jobs {

namespace {

using api::Kept;
using api::ProjectWorkflows;
using api::Workflow;

// A project is named, matched and shown by the URL of its source reference.
const std::string& projectName(const ProjectWorkflows& project) {
  return project.project.vcs_reference.url;
}

// A project may come without a workflow list at all; that counts as zero, so callers can compare
// counts without testing for null first.
std::size_t workflowCount(const ProjectWorkflows& project) {
  return project.workflows ? project.workflows->size() : 0;
}

// The decimal integer (with an optional sign) at the front of `text`; nullopt when there is
// none or it does not fit. `text` is advanced past it.
std::optional<std::int64_t> leadingInteger(std::string_view& text) {
  std::string_view digits = text;
  // std::from_chars takes a minus but no plus, so the plus is removed by hand. "+-5" has to be
  // refused here, or the rest would be read as -5.
  bool plus = digits.starts_with('+');
  if (plus) digits.remove_prefix(1);
  if (plus && digits.starts_with('-')) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return std::nullopt;
  // The distance is measured from the start of `text`, not of `digits`, so a removed plus is
  // counted too: "+2.1" advances by 2 and leaves ".1".
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The failure that a question with a default ends in when its read failed with `error`, or
// nullopt when the default is taken. Where nobody can answer, the end of input fails the
// question rather than starting something nobody chose; an over-long line fails it too. Anything
// else (an empty line, the end of input at a terminal) takes the default.
std::optional<Error> failedDefault(const base::Env& env, const Error& error,
                                   std::string_view question, std::string_view hint) {
  // nullopt means "go on with the default", so a caller must return the error when there is one
  // and may not treat nullopt as an answer that was read.
  if (base::IsOverlongAnswer(error)) return error;
  if (base::IsEndOfInput(error) && base::NobodyAnswers(env)) {
    return base::NoAnswer(env, question, hint);
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<ProjectWorkflows>> GetWorkflows(api::RunSession& session,
                                                   const base::Deadline& deadline,
                                                   const api::AuthToken& token, api::RawText raw) {
  api::Answer<std::vector<ProjectWorkflows>> answer;
  // Narrow applies the request timeout on top of the caller's deadline.
  auto status = api::Call(session, deadline.Narrow(base::kRequestTimeout),
                          {.url = token.PublicURL("workflows"), .token = token.token},
                          api::kServiceAnswer, answer, raw);
  if (!status) return FailWrap("get workflows", status.error());
  return std::move(answer.envelope.data);
}

// The session is held by reference and env_ refers to what session.env() returns, so the session
// must outlive the selector. The deadline, token and names are the selector's own.
Selector::Selector(api::RunSession& session, const base::Deadline& deadline, api::AuthToken token,
                   std::string project_name, std::string workflow_name, api::RawText raw)
    : session_(session),
      env_(session.env()),
      deadline_(deadline),
      token_(std::move(token)),
      project_name_(std::move(project_name)),
      workflow_name_(std::move(workflow_name)),
      raw_(raw) {}

// The order matters: the listing must be there before anything is matched, and the project must be
// settled before the workflow is looked up by name, because detection fills in project_name_.
Result<Kept<Workflow>> Selector::Select() {
  if (auto fetched = fetchProjects(); !fetched) return Fail(fetched.error());
  // One project with one workflow: nothing to choose. Names given must still match it: a job or
  // a secret meant for another workflow must not land in this one.
  if (projects_.size() == 1 && workflowCount(projects_[0]) == 1) {
    const Kept<Workflow>& only = (*projects_[0].workflows)[0];
    if (!project_name_.empty() && project_name_ != projectName(projects_[0])) {
      return Fail(fmt::format("project '{}' not found", project_name_));
    }
    if (!workflow_name_.empty() && workflow_name_ != only.name) {
      if (project_name_.empty()) {
        return Fail(fmt::format("workflow '{}' not found in any project", workflow_name_));
      }
      return Fail(
          fmt::format("workflow '{}' not found in project '{}'", workflow_name_, project_name_));
    }
    return only;
  }
  // Detection runs only without a given project name, so a name from the caller is never replaced
  // by a guess.
  if (project_name_.empty()) {
    if (auto detected = detectProject(); !detected) return Fail(detected.error());
  }
  if (!workflow_name_.empty()) return findWorkflowByName();
  return selectInteractively();
}

Status Selector::fetchProjects() {
  auto listed = GetWorkflows(session_, deadline_, token_, raw_);
  if (!listed) return FailWrap("failed to list workflows", listed.error());
  // Filtered in place: a long listing is not held twice.
  projects_ = std::move(*listed);
  // Presets go before the emptiness test, so a listing of nothing but presets fails here. After
  // success projects_ has at least one entry, which later code relies on when it takes the first
  // candidate.
  std::erase_if(projects_, [](const ProjectWorkflows& p) { return p.project.is_preset; });
  if (projects_.empty()) return Fail("no projects found, please integrate a repository first");
  return Ok();
}

// Success does not mean that a project was found: project_name_ may stay empty. Only a failed
// choice among several matching projects is an error.
Status Selector::detectProject() {
  if (!workflow_name_.empty()) {
    auto found = findProjectByWorkflowName();
    if (!found) return Fail(found.error());
    if (*found) return Ok();
  }
  detectProjectFromGit();
  return Ok();
}

// Returns true once project_name_ is set, false when no project has a workflow of that name, and
// an error when several have it and none could be chosen.
Result<bool> Selector::findProjectByWorkflowName() {
  std::vector<std::string> candidates;
  for (const auto& project : projects_) {
    if (!project.workflows) continue;
    for (const auto& workflow : *project.workflows) {
      if (workflow.name == workflow_name_) {
        candidates.push_back(projectName(project));
        // One match is enough. Without the break a project with two workflows of the same name
        // would be offered twice, and a lone match would raise a needless question.
        break;
      }
    }
  }
  if (candidates.empty()) return false;
  if (candidates.size() == 1) {
    project_name_ = candidates[0];
    return true;
  }
  auto picked = promptForProjectSelection(candidates);
  if (!picked) return Fail(picked.error());
  project_name_ = std::move(*picked);
  return true;
}

Result<std::string> Selector::promptForProjectSelection(
    const std::vector<std::string>& candidates) {
  if (!env_.no_questions.empty()) {
    return Fail(base::NoAnswer(env_, "Select a project", "name the project with -p"));
  }
  std::ostream& out = *env_.out;
  out << fmt::format("Multiple projects have the workflow '{}'\n", workflow_name_);
  out << "Select a project:\n";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    out << fmt::format(" {}. {}\n", i + 1, base::ShowControls(candidates[i]));
  }
  out << "Select a project (default - 1): " << std::flush;
  // Any answer that names no candidate takes the first; so does the end of input at a terminal.
  // Where nobody can answer, the project is not guessed.
  auto number = base::ReadNumber(env_);
  if (!number) {
    auto failed =
        failedDefault(env_, number.error(), "Select a project", "name the project with -p");
    if (failed) return Fail(*failed);
  }
  // The lower bound keeps 0 from becoming index -1. With three candidates, 2 returns
  // candidates[1], while 0 and 7 fall through to the first.
  if (number && *number >= 1 && static_cast<std::size_t>(*number) <= candidates.size()) {
    return candidates[static_cast<std::size_t>(*number) - 1];
  }
  return candidates[0];
}

void Selector::detectProjectFromGit() {
  // Not being in a repository, or having no origin, just means nothing is detected.
  auto url = source::ParseGitConfig(env_, "origin");
  if (!url) return;
  // "host:owner/repo.git" (scp-like form) is matched as "host/owner/repo.git".
  std::string name = *url;
  if (auto colon = name.find(':'); colon != std::string::npos) name[colon] = '/';
  for (const auto& project : projects_) {
    // The first project with the origin's URL ends the search whatever the user answers. After a
    // "no" project_name_ stays empty, and the choice goes on over all projects.
    if (projectName(project) != name) continue;
    if (confirmProjectSelection(*url)) project_name_ = projectName(project);
    return;
  }
}

bool Selector::confirmProjectSelection(std::string_view url) {
  // Declining is the plain course; a run that asks nothing declines without a word.
  if (!env_.no_questions.empty()) return false;
  *env_.out << fmt::format("Detected project: {}\nWould you like to use this project? (y/N): ",
                           base::ShowControls(url))
            << std::flush;
  auto answer = base::ReadWord(env_);
  // A failed read counts as "no", in line with the N shown as the default, so no project is taken
  // without a typed yes.
  if (!answer) return false;
  std::string lower = base::ToLower(*answer);
  return lower == "y" || lower == "yes";
}

// Names are compared exactly, including case. The first project with the right name decides: if it
// lacks the workflow, the search fails there and does not go on to others.
Result<Kept<Workflow>> Selector::findWorkflowByName() const {
  if (project_name_.empty()) {
    return Fail(fmt::format("workflow '{}' not found in any project", workflow_name_));
  }
  for (const auto& project : projects_) {
    if (projectName(project) != project_name_) continue;
    if (project.workflows) {
      for (const auto& workflow : *project.workflows) {
        if (workflow.name == workflow_name_) return workflow;
      }
    }
    return Fail(
        fmt::format("workflow '{}' not found in project '{}'", workflow_name_, project_name_));
  }
  return Fail(fmt::format("project '{}' not found", project_name_));
}

// Without a project name all projects are candidates, otherwise just the first match. The pointers
// lead into projects_ and become invalid if that vector is changed. A successful result is never
// empty, since fetchProjects refuses an empty listing.
Result<std::vector<const ProjectWorkflows*>> Selector::filterProjectsByName() const {
  std::vector<const ProjectWorkflows*> candidates;
  for (const auto& project : projects_) {
    if (project_name_.empty()) {
      candidates.push_back(&project);
    } else if (projectName(project) == project_name_) {
      candidates.push_back(&project);
      return candidates;
    }
  }
  if (candidates.empty()) return Fail(fmt::format("project '{}' not found", project_name_));
  return candidates;
}

// The numbers printed here are the ones parseWorkflowSelection reads back, so both must change
// together. A project without workflows still uses up its number: if the first of two has none,
// the second one's workflows start at 2.1.
void Selector::displayWorkflows(const std::vector<const ProjectWorkflows*>& candidates) const {
  std::ostream& out = *env_.out;
  out << "Available workflows:\n";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const ProjectWorkflows& project = *candidates[i];
    out << fmt::format("{}\n", base::ShowControls(projectName(project)));
    if (!project.workflows) continue;
    for (std::size_t j = 0; j < project.workflows->size(); ++j) {
      // Control characters are dealt with for display only; matching elsewhere uses the name as
      // received.
      std::string name = base::ShowControls((*project.workflows)[j].name);
      if (candidates.size() == 1) {
        out << fmt::format(" {}. {}\n", j + 1, name);
      } else {
        out << fmt::format(" {}.{}. {}\n", i + 1, j + 1, name);
      }
    }
  }
}

Result<Kept<Workflow>> Selector::promptForWorkflow(
    const std::vector<const ProjectWorkflows*>& candidates) const {
  // Checked before the question, so the user is not asked to choose from an empty list.
  bool any = false;
  for (const auto* project : candidates) any |= workflowCount(*project) > 0;
  if (!any) return Fail("no workflows found");
  *env_.out << "Select a workflow (defaults to first): " << std::flush;
  auto answer = base::ReadWord(env_);
  if (!answer) {
    auto failed =
        failedDefault(env_, answer.error(), "Select a workflow", "name the workflow with -w");
    if (failed) return Fail(*failed);
    // Some candidate has a workflow, but it need not be the first. The default means the first
    // project's first workflow and does not move on to the next project.
    if (workflowCount(*candidates[0]) == 0) return Fail("no workflows available");
    return (*candidates[0]->workflows)[0];
  }
  std::vector<std::size_t> counts;
  counts.reserve(candidates.size());
  // The counts keep the order of the candidates, so the project number in the pick also indexes
  // `candidates`.
  for (const auto* project : candidates) counts.push_back(workflowCount(*project));
  auto pick = parseWorkflowSelection(*answer, counts);
  if (!pick) return Fail(pick.error());
  // Both numbers were checked against the counts, so taking 1 off gives valid indexes, and a
  // project with a null workflow list cannot get here because its count is 0.
  const auto& project = *candidates[static_cast<std::size_t>(pick->project) - 1];
  return (*project.workflows)[static_cast<std::size_t>(pick->workflow) - 1];
}

Result<Kept<Workflow>> Selector::selectInteractively() const {
  // The filter comes before the test for questions, so an unknown project name is reported as such
  // even in a run that asks nothing.
  auto candidates = filterProjectsByName();
  if (!candidates) return Fail(candidates.error());
  if (!env_.no_questions.empty()) {
    return Fail(base::NoAnswer(env_, "Select a workflow", "name the workflow with -w"));
  }
  displayWorkflows(*candidates);
  return promptForWorkflow(*candidates);
}

Result<WorkflowPick> parseWorkflowSelection(std::string_view answer,
                                            const std::vector<std::size_t>& workflow_counts) {
  // With one candidate the project number is not typed, so 1 stays in place and passes the range
  // check below.
  WorkflowPick pick{.project = 1};
  std::string_view rest = answer;
  if (workflow_counts.size() == 1) {
    auto workflow = leadingInteger(rest);
    if (!workflow) return Fail("invalid selection, expected a number (e.g. 1)");
    pick.workflow = *workflow;
  } else {
    auto project = leadingInteger(rest);
    std::optional<std::int64_t> workflow;
    // The point must follow the project number directly. For "2.1" the first read gives 2 and
    // leaves ".1"; the point is dropped and the second read gives 1. For "2" or "2." `workflow`
    // stays empty and the format error follows.
    if (project && rest.starts_with('.')) {
      rest.remove_prefix(1);
      workflow = leadingInteger(rest);
    }
    if (!workflow) return Fail("invalid selection, expected format: project.workflow (e.g. 1.2)");
    pick.project = *project;
    pick.workflow = *workflow;
  }
  // The project number must be checked first, because the next step uses it as an index into the
  // counts.
  if (pick.project < 1 || static_cast<std::size_t>(pick.project) > workflow_counts.size()) {
    return Fail(fmt::format("invalid project number: {}", pick.project));
  }
  std::size_t count = workflow_counts[static_cast<std::size_t>(pick.project) - 1];
  if (pick.workflow < 1 || static_cast<std::size_t>(pick.workflow) > count) {
    return Fail(fmt::format("invalid workflow number: {}", pick.workflow));
  }
  return pick;
}

Result<Kept<Workflow>> SelectWorkflow(api::RunSession& session, const base::Deadline& deadline,
                                      std::string_view project_name, std::string_view workflow_name,
                                      const api::AuthToken& token, api::RawText raw) {
  Selector selector(session, deadline, token, std::string(project_name), std::string(workflow_name),
                    raw);
  return selector.Select();
}

}  // namespace orvctl::jobs
