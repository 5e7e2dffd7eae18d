#include "orvctl/files/files_cmd.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/files/files_api.h"
#include "orvctl/service/authorization.h"
#include "orvctl/service/json.h"
#include "orvctl/service/request.h"
#include "orvctl/workspace/initialized.h"
#include "orvctl/workspace/storage_config.h"

namespace orvctl::files {

namespace {

std::string noFilesWithName(std::string_view name) {
  return fmt::format("no files with name {}", name);
}

// The identifier of the last set named `name` exactly.
Result<std::string> findFilesByName(const base::Env& env, bool verbose,
                                    const service::AuthToken& token, std::string_view name) {
  auto list = GetFilesList(env, base::Deadline::None(), verbose, token);
  if (!list) return FailWrap("failed to fetch files list", list.error());
  if (list->code != 200) {
    return Fail(service::AnswerError(list->code,
                                     fmt::format("failed to fetch files list: {}", list->error)));
  }
  std::optional<std::string> id;
  for (const auto& files : list->files) {
    if (files.name == name) id = files.id.String();
  }
  if (!id) return Fail(noFilesWithName(name));
  return *id;
}

Result<service::AuthToken> authorize(const base::Env& env) {
  return service::GetAuthorizationToken(env, base::Deadline::In(base::kRequestTimeout));
}

// The first set named `name` exactly, or nullptr.
const service::Files* firstNamed(const std::vector<service::Files>& list, std::string_view name) {
  for (const auto& files : list) {
    if (files.name == name) return &files;
  }
  return nullptr;
}

Status printFileByName(const base::Env& env, const std::vector<service::Files>& list,
                       std::string_view name) {
  const service::Files* files = firstNamed(list, name);
  if (files == nullptr) return Fail(noFilesWithName(name));
  *env.out << fmt::format("files:\n{}", base::ShowControls(files->String()));
  return Ok();
}

// `value` as one indented JSON document and a line end on standard output.
template <class T>
Status printJson(const base::Env& env, const T& value) {
  auto text = service::EncodeJson(value, 2);
  if (!text) return FailWrap("failed to encode JSON", text.error());
  *env.out << *text << "\n";
  env.out->flush();
  return Ok();
}

// `get --json`: the list, or the first set named `name`, as the service's records.
Status printFilesJson(const base::Env& env, const std::vector<service::Files>& list,
                      std::string_view name) {
  if (name.empty()) return printJson(env, list);
  const service::Files* files = firstNamed(list, name);
  if (files == nullptr) return Fail(noFilesWithName(name));
  return printJson(env, *files);
}

void printFilesList(const base::Env& env, const std::vector<service::Files>& list) {
  *env.out << "List of Files:\n";
  for (size_t i = 0; i < list.size(); ++i) {
    *env.out << fmt::format("{}.{}", i, base::ShowControls(list[i].String()));
  }
}

}  // namespace

Status FilesCmd::BeforeResolve(const base::Env& env) {
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return workspace::checkIfDirectoryIsInitialized(env, *cwd);
}

Status addFilesCmd::Run(const base::Env& env, bool verbose) const {
  if (config && no_config) return Fail("--config and --no-config cannot be given together");
  auto token = authorize(env);
  if (!token) return Fail(token.error());
  auto added = AddFiles(env, base::Deadline::None(), verbose, name, path, *token);
  if (!added) return FailWrap("failed to add files", added.error());
  if (added->code != 201) {
    return Fail(service::AnswerError(
        added->code, fmt::format("failed to move files to server: {}", added->error)));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("Successfully moved files to server\nFiles:\n{}",
                                 base::ShowControls(added->data.String())));
  if (no_config) return Ok();
  if (!config) {
    *env.out << "\nDo you want to create the configuration for this file? (y/N): ";
    env.out->flush();
    // "No" is the plain course: where nobody can answer, the uploaded set stays a success. A
    // line cut short by the end of input still fails, as at a terminal.
    if (base::NobodyAnswers(env) && base::InputEnded(env)) {
      *env.out << "\n";
      env.out->flush();
      return Ok();
    }
    auto answer = base::ReadWholeLine(env);
    if (!answer) return FailWrap("failed to read input", answer.error());
    if (!base::IsYes(*answer)) return Ok();
  }
  auto created = workspace::CreateStorageConfiguration(env, name);
  if (!created) return FailWrap("failed to create configuration", created.error());
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("Configuration created in: {}\n", created->string()));
  return Ok();
}

Status getFilesCmd::Run(const base::Env& env, bool verbose) const {
  // With --json, standard output holds the document alone: dumps go to standard error.
  base::Env quiet = env;
  if (json) quiet.out = env.err;
  auto token = authorize(quiet);
  if (!token) return Fail(token.error());
  auto list = GetFilesList(quiet, base::Deadline::None(), verbose, *token);
  if (!list) return FailWrap("failed to fetch files list", list.error());
  if (list->code != 200) {
    return Fail(
        service::AnswerError(list->code, fmt::format("failed to get files list: {}", list->error)));
  }
  if (json) return printFilesJson(env, list->files, name);
  Status printed = Ok();
  if (list->files.empty()) {
    *env.out << "no files";
    // A set asked for by name is not there: a script must see that in the status.
    if (!name.empty()) printed = Fail(Error("no files", ErrorKind::kReported));
  } else if (!name.empty()) {
    printed = printFileByName(env, list->files, name);
  } else {
    printFilesList(env, list->files);
  }
  env.out->flush();
  return printed;
}

Status updateFilesCmd::Run(const base::Env& env, bool verbose) const {
  auto token = authorize(env);
  if (!token) return Fail(token.error());
  auto id = findFilesByName(env, verbose, *token, files_name);
  if (!id) return Fail(id.error());
  auto updated = UpdateFiles(env, base::Deadline::None(), verbose, *id, name, path, *token);
  if (!updated) {
    return Fail(Error(fmt::format("failed to update files:{}", updated.error().message()),
                      updated.error()));
  }
  if (updated->code != 200) {
    return Fail(service::AnswerError(
        updated->code, fmt::format("failed to update files\nerror: {}", updated->error)));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("successfully updated files\nFiles:\n{}",
                                 base::ShowControls(updated->data.String())));
  return Ok();
}

Status deleteFilesCmd::Run(const base::Env& env, bool verbose) const {
  auto token = authorize(env);
  if (!token) return Fail(token.error());
  auto id = findFilesByName(env, verbose, *token, files_name);
  if (!id) return Fail(id.error());
  auto deleted = DeleteFiles(env, base::Deadline::None(), verbose, *id, *token);
  if (!deleted) return FailWrap("delete files", deleted.error());
  if (deleted->code != 200) {
    return Fail(service::AnswerError(
        deleted->code, fmt::format("failed to delete files\nerror:{}", deleted->error)));
  }
  base::PrintColored(env, base::Color::kGreen, "deleted files");
  return Ok();
}

}  // namespace orvctl::files
