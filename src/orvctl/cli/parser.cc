/*
 * Turns the command-line words into a path down the command tree and writes typed values into the
 * variables bound to its flags and arguments. Parser takes tokens from the front of a queue,
 * checks each value when it meets it and keeps its text; at the end, on every outcome, it resets
 * the path's variables to their defaults and then applies the kept values. The rest renders help
 * and error text from the same tree. Results hold pointers into the Program, which must outlive
 * them and stay unchanged.
 */
#include "orvctl/cli/parser.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <filesystem>
#include <optional>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/cli/main.h"

namespace orvctl::cli {

namespace {

using Path = std::vector<const Command*>;

// A given value, checked while tracing and applied after the pre-checks.
struct GivenFlag {
  // Points into the program's tree, so it stays valid when the parser's path is replaced.
  const Flag* flag;
  std::string value;
};
struct GivenArg {
  const Arg* arg;
  std::string value;
};

// Case is ignored, so "YES" is true. An empty value fails, and the error quotes the text as typed.
Result<bool> ParseBool(std::string_view text) {
  std::string lower = base::ToLower(text);
  if (lower == "true" || lower == "1" || lower == "yes") return true;
  if (lower == "false" || lower == "0" || lower == "no") return false;
  return Fail(
      fmt::format("bool value must be true, 1, yes, false, 0 or no but got {}", base::Quote(text)));
}

Result<std::int64_t> ParseInt64(std::string_view text) {
  std::int64_t value = 0;
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but no plus, so "+5" needs its sign removed first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be compared too: "12x"
  // would otherwise pass as 12. A number too large for 64 bits fails through `ec`.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return Fail(fmt::format("expected a valid {} bit int but got {}", 64, base::Quote(text)));
  }
  return value;
}

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c", and "a=" gives an empty
// value.
Result<std::pair<std::string, std::string>> ParseMapWord(std::string_view word) {
  size_t eq = word.find('=');
  if (eq == std::string_view::npos) {
    return Fail(fmt::format("expected \"<key>=<value>\" but got {}", base::Quote(word)));
  }
  return std::pair<std::string, std::string>(std::string(word.substr(0, eq)),
                                             std::string(word.substr(eq + 1)));
}

// Makes a relative path absolute against the run's working directory: in /w, "a/../b/" becomes
// "/w/b". A lone "-" and absolute paths come back exactly as typed.
Result<std::string> ExpandPath(const base::Env& env, std::string_view text) {
  if (text == "-") return std::string(text);
  std::filesystem::path path(text);
  if (path.is_absolute()) return std::string(text);
  // A lone "~" stays a relative name here; only "~/..." is below the home directory.
  if (base::IsHomePath(text) && text != "~") {
    path = base::ExpandHome(env.Getenv("HOME"), text);
  } else {
    auto cwd = env.working_dir();
    if (!cwd) return Fail(cwd.error());
    path = *cwd / path;
  }
  // The normalising is purely textual: links are not followed and the path need not exist. The
  // loop after it drops trailing slashes but leaves a bare "/".
  std::string normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The variable of type T that `target` names, or nullptr.
template <class T>
T* slot(const Binding& target) {
  // get_if gives null when the binding holds another type, so callers can try a type without
  // knowing which one is bound.
  auto* held = std::get_if<T*>(&target);
  return held ? *held : nullptr;
}

// Converts first and stores afterwards, so a value that fails to convert leaves the variable
// untouched. Without a variable of the matching type it still converts and reports errors, which
// is what CheckValue relies on.
Status Apply(const base::Env& env, ValueKind kind, const Binding& target, std::string_view value) {
  switch (kind) {
    case ValueKind::kBool: {
      auto b = ParseBool(value);
      if (!b) return Fail(b.error());
      if (auto* to = slot<bool>(target)) *to = *b;
      return Ok();
    }
    case ValueKind::kInt64: {
      auto i = ParseInt64(value);
      if (!i) return Fail(i.error());
      if (auto* to = slot<std::int64_t>(target)) *to = *i;
      return Ok();
    }
    case ValueKind::kString:
      if (auto* to = slot<std::string>(target)) *to = std::string(value);
      return Ok();
    case ValueKind::kPath: {
      auto p = ExpandPath(env, value);
      if (!p) return Fail(p.error());
      if (auto* to = slot<std::string>(target)) *to = *p;
      return Ok();
    }
    case ValueKind::kStringList:
      // Items are appended, so a flag given twice adds up: "a,b" and then "c" leave three items.
      if (auto* to = slot<std::vector<std::string>>(target)) {
        for (auto& item : base::Split(value, ',')) to->push_back(std::move(item));
      }
      return Ok();
    case ValueKind::kPathList: {
      auto p = ExpandPath(env, value);
      if (!p) return Fail(p.error());
      // Each value is one path; unlike the string list, it is not split at commas.
      if (auto* to = slot<std::vector<std::string>>(target)) to->push_back(*p);
      return Ok();
    }
    case ValueKind::kMap: {
      auto kv = ParseMapWord(value);
      if (!kv) return Fail(kv.error());
      // A repeated key keeps the value given last.
      if (auto* to = slot<std::map<std::string, std::string>>(target)) {
        (*to)[kv->first] = kv->second;
      }
      return Ok();
    }
  }
  return Ok();
}

// Checks that `value` converts to the kind; the real variables get it only after the
// pre-checks.
Status CheckValue(const base::Env& env, ValueKind kind, std::string_view value) {
  // A default Binding names no variable, so this runs the same conversion as the later Apply and
  // the two cannot disagree about what is valid.
  return Apply(env, kind, Binding(), value);
}

// Clears the variable before applying the default, since Apply appends to lists and maps and would
// otherwise add to what was there. Only the line matching the bound type has an effect. An empty
// default leaves the zero value.
void ResetToDefault(const base::Env& env, ValueKind kind, const Binding& target,
                    const std::string& default_value) {
  if (auto* b = slot<bool>(target)) *b = false;
  if (auto* i = slot<std::int64_t>(target)) *i = 0;
  if (auto* text = slot<std::string>(target)) text->clear();
  if (auto* list = slot<std::vector<std::string>>(target)) list->clear();
  if (auto* map = slot<std::map<std::string, std::string>>(target)) map->clear();
  // Defaults are written by us and always convert.
  if (!default_value.empty()) (void)Apply(env, kind, target, default_value);
}

std::string FlagName(const Flag& flag) { return "--" + flag.name; }

std::string ArgUsage(const Arg& arg) {
  std::string text = "<" + arg.name + ">";
  if (TakesEveryWord(arg.kind)) text += " ...";
  return text;
}

std::string CommandTitle(const Command& command) {
  std::string title = command.name;
  if (!command.aliases.empty()) {
    title += " (";
    for (size_t i = 0; i < command.aliases.size(); ++i) {
      if (i > 0) title += ", ";
      title += command.aliases[i];
    }
    title += ")";
  }
  return title;
}

// Starts at 1 because the first entry is the root, whose place in the usage line is taken by the
// program's name. Uses the commands' names even where an alias was typed.
std::string PathText(const Path& path) {
  std::string text;
  for (size_t i = 1; i < path.size(); ++i) {
    if (i > 1) text += " ";
    text += path[i]->name;
  }
  return text;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Measures the widest left cell first, then pads to it. A row with both cells empty is a blank
// line.
void AppendRows(std::string& out, const Rows& rows) {
  size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  for (const auto& [left, right] : rows) {
    if (left.empty() && right.empty()) {
      out += "\n";
      continue;
    }
    out += "  " + left;
    // The widest cell gets four blanks after it; with a width of 10, a cell of 6 gets 10 - 6 + 4 =
    // 8.
    if (!right.empty()) out += std::string(width - left.size() + 4, ' ') + right;
    out += "\n";
  }
}

Rows FlagRows(const std::vector<const Flag*>& flags) {
  Rows rows;
  for (const Flag* flag : flags) {
    // Four blanks fill the place of "-x, " so that the long names line up.
    std::string left = flag->short_name ? fmt::format("-{}, ", flag->short_name) : "    ";
    left += "--" + flag->name;
    if (flag->kind != ValueKind::kBool) left += "=" + Placeholder(flag->kind);
    rows.emplace_back(std::move(left), FlagHelpText(*flag));
  }
  return rows;
}

// Global flags first (help and the root's), then each level's own, separated by blank lines.
void AppendFlags(std::string& out, const Path& path) {
  out += "Flags:\n";
  Rows rows;
  // The help flag belongs to no command, so it is put in front of the root's own flags here.
  std::vector<const Flag*> level{&HelpFlag()};
  for (size_t i = 0; i < path.size(); ++i) {
    for (const auto& flag : path[i]->flags) level.push_back(&flag);
    // A level without flags is skipped before the separator is added, so it leaves no double blank
    // line.
    if (level.empty()) continue;
    if (!rows.empty()) rows.emplace_back("", "");
    Rows more = FlagRows(level);
    rows.insert(rows.end(), more.begin(), more.end());
    level.clear();
  }
  AppendRows(out, rows);
}

// Rows for the commands below `parent`, group subcommands expanded.
void CollectCommandRows(const Command& parent, const std::string& prefix,
                        std::vector<std::pair<std::string, Rows>>& sections, bool use_groups) {
  for (const auto& child : parent.children) {
    std::string section = use_groups ? child.group : "Commands:";
    // A linear search rather than a map keeps the sections in the order their first command
    // appears.
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const auto& s) { return s.first == section; });
    if (it == sections.end()) {
      sections.emplace_back(section, Rows{});
      // Appending may move the vector's storage, so the iterator is taken afresh.
      it = sections.end() - 1;
    }
    std::string title = prefix + CommandTitle(child);
    if (child.children.empty()) {
      it->second.emplace_back(title + ArgsSummary(child), child.help);
    } else {
      for (size_t i = 0; i < child.children.size(); ++i) {
        const auto& sub = child.children[i];
        std::string help = sub.help;
        // The comparison is signed because a negative `default_child` means there is none.
        if (static_cast<int>(i) == child.default_child) help += " (default)";
        it->second.emplace_back(title + " " + CommandTitle(sub) + ArgsSummary(sub), help);
      }
    }
  }
}

void AppendCommands(std::string& out, const Command& parent, bool use_groups) {
  std::vector<std::pair<std::string, Rows>> sections;
  CollectCommandRows(parent, "", sections, use_groups);
  // One alignment for all sections, so the help column lines up across groups.
  Rows all;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) all.emplace_back("", "");
    // The \x01 in front marks a heading among the rows. It keeps the heading out of the width
    // measured below and is cut off when printing.
    all.emplace_back("\x01" + sections[i].first, "");
    all.insert(all.end(), sections[i].second.begin(), sections[i].second.end());
  }
  size_t width = 0;
  for (const auto& [left, right] : all) {
    if (!left.empty() && left[0] != '\x01') width = std::max(width, left.size());
  }
  for (const auto& [left, right] : all) {
    if (left.empty()) {
      out += "\n";
    } else if (left[0] == '\x01') {
      out += left.substr(1) + "\n";
    } else {
      out += fmt::format("  {}{}{}\n", left, std::string(width - left.size() + 4, ' '), right);
    }
  }
}

// Searches from the deepest command upwards, so a subcommand's flag hides one of the same name
// above it. An empty `long_name` means the search goes by letter.
const Flag* FindFlag(const Path& path, std::string_view long_name, char short_name) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (const auto& flag : (*it)->flags) {
      if (!long_name.empty() ? flag.name == long_name : flag.short_name == short_name) {
        return &flag;
      }
    }
  }
  return nullptr;
}

// Looks a flag up on the path; flags of a default subcommand select that subcommand, so that
// "integration --public" means "integration add --public".
const Flag* ResolveFlag(Path& path, std::string_view long_name, char short_name) {
  if (const Flag* flag = FindFlag(path, long_name, short_name)) return flag;
  // Works on a copy, so a flag that is not found leaves the caller's path as it was.
  Path extended = path;
  while (extended.back()->default_child >= 0) {
    extended.push_back(
        &extended.back()->children[static_cast<size_t>(extended.back()->default_child)]);
    if (const Flag* flag = FindFlag(extended, long_name, short_name)) {
      // The path is now the one down to the subcommand that owns the flag, so later words are read
      // as that subcommand's arguments.
      path = std::move(extended);
      return flag;
    }
  }
  return nullptr;
}

const Command* FindChild(const Command& node, std::string_view word) {
  for (const auto& child : node.children) {
    if (child.name == word) return &child;
    for (const auto& alias : child.aliases) {
      if (alias == word) return &child;
    }
  }
  return nullptr;
}

// "-" alone and the empty string are values, while "--" counts as a flag here.
bool LooksLikeFlag(std::string_view token) {
  if (token.size() < 2 || token[0] != '-') return false;
  // Negative numbers are values, not flags.
  return !(token[1] >= '0' && token[1] <= '9');
}

std::string ExpectedOneOf(const Command& node) {
  std::vector<std::string> names;
  names.reserve(node.children.size());
  for (const auto& child : node.children) names.push_back(base::Quote(child.name));
  // With six or more commands, five names are shown and "..." stands for the rest.
  if (names.size() > 5) {
    names.resize(5);
    names.push_back("...");
  }
  if (names.size() == 1) return "expected " + names[0];
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += ",  ";
    joined += names[i];
  }
  return "expected one of " + joined;
}

// One parse: walks the tokens down the command tree collecting the given values, then sets the
// defaults and the values given, and checks that the command is complete. It prints nothing and
// runs nothing.
class Parser {
 public:
  // The path starts with the root and never shrinks, so its back() is valid throughout.
  Parser(const base::Env& env, const Program& program, const std::vector<std::string>& args)
      : env_(env), program_(program), path_{&program.root}, tokens_(args.begin(), args.end()) {}

  ParseResult Run() {
    while (!tokens_.empty()) {
      std::string token = tokens_.front();
      tokens_.pop_front();
      // The first bad token ends the walk, but values read before it are still applied by finish.
      if (auto ok = step(token); !ok) return finish(ParseStatus::kUsageError, ok.error().message());
    }
    // Help is looked at after the last token: it wins over missing arguments, but an unknown flag
    // anywhere is still a usage error.
    if (help_) return finish(ParseStatus::kHelp, "");
    enterDefaultChildren();
    // An incomplete command still returns kRun, with the complaint in `error`, so that the caller
    // can run the pre-checks first and report this afterwards.
    std::string incomplete;
    if (auto ok = checkComplete(); !ok) incomplete = ok.error().message();
    return finish(ParseStatus::kRun, std::move(incomplete));
  }

 private:
  // The values of the path reached are set, its defaults first, whatever the outcome: the
  // command's records then say what was asked, also of a run that ends in help or an error.
  ParseResult finish(ParseStatus status, std::string error) {
    resetToDefaults();
    applyGivenValues();
    ParseResult result{.status = status, .path = path_, .error = std::move(error)};
    if (status != ParseStatus::kRun) result.help = HelpFor(program_, path_);
    return result;
  }

  // One token: "--", a long flag, a group of short flags, or a positional word.
  Status step(const std::string& token) {
    // After "--", even "--help" is an ordinary word.
    if (only_positional_) return positional(token);
    if (token == "--") {
      only_positional_ = true;
      return Ok();
    }
    if (token.starts_with("--")) return longFlag(token.substr(2));
    if (LooksLikeFlag(token)) return shortFlags(token);
    return positional(token);
  }

  // "--name", "--name=value" or "--name value".
  Status longFlag(std::string name) {
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      // The value is copied out before the name is cut, and the cut is at the first "=", so
      // "--x=a=b" gives "a=b".
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "help") {
      help_ = true;
      return Ok();
    }
    const Flag* flag = ResolveFlag(path_, name, 0);
    if (flag == nullptr) return Fail("unknown flag --" + name);
    return given(*flag, std::move(value));
  }

  // One or more short flags: "-v", "-vf", "-tTOKEN", "-t TOKEN". A flag with a value takes the
  // rest of the token, or the next token when nothing follows it.
  Status shortFlags(const std::string& token) {
    // In "-vFjson", `v` is a bool and the loop goes on; `F` takes a value, so it consumes "json"
    // and ends the token.
    for (size_t j = 1; j < token.size(); ++j) {
      char letter = token[j];
      if (letter == 'h') {
        help_ = true;
        continue;
      }
      const Flag* flag = ResolveFlag(path_, "", letter);
      if (flag == nullptr) return Fail(fmt::format("unknown flag -{}", letter));
      if (flag->kind == ValueKind::kBool) {
        if (auto ok = given(*flag, std::nullopt); !ok) return ok;
        continue;
      }
      std::string rest = token.substr(j + 1);
      return given(*flag, rest.empty() ? std::nullopt : std::optional<std::string>(rest));
    }
    return Ok();
  }

  // Records `flag` with `value`: a bool flag without one is true, another flag without one takes
  // the next token. The value is checked now and applied after the pre-checks.
  Status given(const Flag& flag, std::optional<std::string> value) {
    std::string shown = FlagName(flag);
    // A bool flag never takes the next token: in "-v false", the word "false" is read as a
    // positional one.
    if (!value && flag.kind == ValueKind::kBool) value = "true";
    if (!value) {
      auto taken = takeValue(flag, shown);
      if (!taken) return Fail(taken.error());
      value = std::move(*taken);
    }
    // Checking at once lets the error name the flag as the prefix and stops the walk at the first
    // bad value.
    if (auto ok = CheckValue(env_, flag.kind, *value); !ok) return FailWrap(shown, ok.error());
    given_flags_.push_back({&flag, std::move(*value)});
    return Ok();
  }

  // The value of a flag that was not given with "=": the next token.
  Result<std::string> takeValue(const Flag& flag, const std::string& shown) {
    if (tokens_.empty()) {
      return Fail(fmt::format("{}: expected {} value but got EOL", shown, Placeholder(flag.kind)));
    }
    // Refusing flag-like tokens catches a forgotten value instead of swallowing the next flag. "-"
    // and "-5" pass; a value such as "-x" has to be joined with "=".
    if (LooksLikeFlag(tokens_.front())) {
      return Fail(fmt::format("{}: expected {} value but got {} (flag); perhaps try {}={}?", shown,
                              Placeholder(flag.kind), base::Quote(tokens_.front()), FlagName(flag),
                              base::Quote(tokens_.front())));
    }
    std::string value = tokens_.front();
    tokens_.pop_front();
    return value;
  }

  // A positional word: a command, or an argument of the command reached.
  Status positional(const std::string& token) {
    const Command& node = *path_.back();
    if (!node.children.empty()) {
      // A subcommand's name wins over reading the word as an argument of the default subcommand.
      if (const Command* child = FindChild(node, token)) {
        enter(child);
        return Ok();
      }
      if (node.default_child >= 0) {
        enter(&node.children[static_cast<size_t>(node.default_child)]);
        // The word goes back to be read again by the default subcommand. This ends because each
        // round goes one level deeper.
        tokens_.push_front(token);
        return Ok();
      }
      return Fail("unexpected argument " + token);
    }
    if (next_arg_ >= node.args.size()) return Fail("unexpected argument " + token);
    const Arg& arg = node.args[next_arg_];
    if (auto ok = CheckValue(env_, arg.kind, token); !ok) {
      return Fail(fmt::format("<{}>: {}", arg.name, ok.error().message()));
    }
    given_args_.push_back({&arg, token});
    // An argument that takes every word stays current, so it receives the following words as well.
    if (!TakesEveryWord(arg.kind)) ++next_arg_;
    return Ok();
  }

  void enter(const Command* child) {
    path_.push_back(child);
    next_arg_ = 0;
  }

  // A group with a default subcommand runs it also when nothing follows.
  void enterDefaultChildren() {
    // Leaves `next_arg_` alone: a command with children takes no arguments itself, so the index is
    // still 0 on arrival.
    while (!path_.back()->children.empty() && path_.back()->default_child >= 0) {
      path_.push_back(&path_.back()->children[static_cast<size_t>(path_.back()->default_child)]);
    }
  }

  // Covers the commands on the path; variables bound elsewhere in the tree keep their values.
  void resetToDefaults() {
    for (const Command* node : path_) {
      for (const auto& flag : node->flags) {
        ResetToDefault(env_, flag.kind, flag.target, flag.default_value);
      }
      for (const auto& arg : node->args) {
        ResetToDefault(env_, arg.kind, arg.target, arg.default_value);
      }
    }
  }

  // Values were checked when given, so applying them cannot fail.
  void applyGivenValues() {
    // Applied in the order given, so a single-valued flag given twice ends with the last value.
    for (const auto& flag : given_flags_) {
      (void)Apply(env_, flag.flag->kind, flag.flag->target, flag.value);
    }
    // Words given to a list replace its default.
    std::vector<const Arg*> started;
    // With a default of one path and the words "a b", the first word clears the list and adds a;
    // `started` then keeps b from clearing it again.
    for (const auto& arg : given_args_) {
      if (arg.arg->kind == ValueKind::kPathList &&
          std::find(started.begin(), started.end(), arg.arg) == started.end()) {
        if (auto* list = slot<std::vector<std::string>>(arg.arg->target)) list->clear();
        started.push_back(arg.arg);
      }
      (void)Apply(env_, arg.arg->kind, arg.arg->target, arg.value);
    }
  }

  // A leaf command with every required argument.
  Status checkComplete() const {
    const Command& selected = *path_.back();
    // Default subcommands have been entered by now, so a command that still has children needs one
    // named.
    if (!selected.children.empty()) return Fail(ExpectedOneOf(selected));
    std::string missing;
    for (size_t i = next_arg_; i < selected.args.size(); ++i) {
      if (!selected.args[i].required) continue;
      if (!missing.empty()) missing += " ";
      missing += "<" + selected.args[i].name + ">";
    }
    if (!missing.empty()) return Fail("missing positional arguments " + missing);
    return Ok();
  }

  const base::Env& env_;
  const Program& program_;
  Path path_;
  // A deque because words are taken from the front and sometimes put back there.
  std::deque<std::string> tokens_;
  std::vector<GivenFlag> given_flags_;
  std::vector<GivenArg> given_args_;
  // Index into the arguments of the last command on the path, the one the next word goes to.
  size_t next_arg_ = 0;
  bool help_ = false;
  bool only_positional_ = false;
};

}  // namespace

// Has no bound variable: the parser recognises "--help" and "-h" itself, before looking flags up.
// Being static, it can be pointed to from the help rows.
const Flag& HelpFlag() {
  static const Flag kHelpFlag{.name = "help",
                              .short_name = 'h',
                              .help = "Show context-sensitive help.",
                              .kind = ValueKind::kBool};
  return kHelpFlag;
}

std::string FlagHelpText(const Flag& flag) {
  std::string text = flag.help;
  // A default of "0" is left out like an empty one, and bool flags show none.
  if (flag.kind != ValueKind::kBool && !flag.default_value.empty() && flag.default_value != "0") {
    text += fmt::format(" (default: {})", flag.default_value);
  }
  return text;
}

std::string Placeholder(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt64:
      return "INT";
    case ValueKind::kStringList:
      return "VALUE,...";
    case ValueKind::kPath:
    case ValueKind::kPathList:
      return "PATH";
    default:
      return "STRING";
  }
}

// "login [<email> [<password>]]", "files add <name> <path>".
std::string ArgsSummary(const Command& command) {
  // Optional arguments open a bracket each, and the brackets are closed together at the end: two
  // of them give " [<a> [<b>" and then "]]". Required ones come first, whatever the order of
  // declaration.
  std::string required;
  std::string optional;
  int open = 0;
  for (const auto& arg : command.args) {
    if (arg.required) {
      required += " " + ArgUsage(arg);
    } else {
      optional += " [" + ArgUsage(arg);
      ++open;
    }
  }
  return required + optional + std::string(static_cast<size_t>(open), ']');
}

std::string ProgramHelp(const Program& program) {
  std::string out = fmt::format("Usage: {}{}\n\n", program.name, " <command> [flags]");
  out += program.description + "\n\n";
  // Headings come from each command's group here, while CommandHelp puts its subcommands under a
  // single "Commands:".
  AppendCommands(out, program.root, /*use_groups=*/true);
  out += "\n";
  AppendFlags(out, {&program.root});
  out += "\n";
  out += fmt::format(
      "Exit status: {} done, {} failed, {} not logged in (log in and try again), {} command-line "
      "error; waiting for the lab: {} result unknown, {} timed out, {} and {} interrupted "
      "(SIGINT, SIGTERM).\n\n",
      kSuccessStatus, kFailureStatus, kNoLoginStatus, kUsageErrorStatus, kUnknownResultStatus,
      kTimedOutStatus, kInterruptedStatus, kTerminatedStatus);
  out +=
      fmt::format("Run \"{} <command> --help\" for more information on a command.\n", program.name);
  return out;
}

std::string CommandHelp(const Program& program, const std::vector<const Command*>& path) {
  const Command& command = *path.back();
  std::string usage = PathText(path);
  if (!command.children.empty()) {
    usage += " <command>";
  } else {
    usage += ArgsSummary(command);
  }
  std::string out = fmt::format("Usage: {} {}\n\n", program.name, usage + " [flags]");
  out += command.help + "\n";
  if (!command.aliases.empty()) {
    out += fmt::format("\nAliases: {}\n", fmt::join(command.aliases, ", "));
  }
  if (!command.children.empty()) {
    out += "\n";
    AppendCommands(out, command, /*use_groups=*/false);
  }
  if (!command.args.empty()) {
    out += "\nArguments:\n";
    Rows rows;
    for (const auto& arg : command.args) {
      std::string left = arg.required ? ArgUsage(arg) : "[" + ArgUsage(arg) + "]";
      rows.emplace_back(left, arg.help);
    }
    AppendRows(out, rows);
  }
  out += "\n";
  // The whole path is passed, so flags inherited from the root and the groups are listed too.
  AppendFlags(out, path);
  return out;
}

ParseResult Parse(const base::Env& env, const Program& program,
                  const std::vector<std::string>& args) {
  return Parser(env, program, args).Run();
}

std::string HelpFor(const Program& program, const std::vector<const Command*>& path) {
  // A path that holds just the root means no command was reached, so the program's own help is
  // shown.
  if (path.size() <= 1) return ProgramHelp(program);
  return CommandHelp(program, path);
}

std::string ErrorLine(const Program& program, std::string_view message) {
  std::string prefix = program.name + ": error: ";
  std::string text(message);
  // Trailing line ends and blanks are trimmed so that the result ends in exactly one newline.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  // Further lines are indented to start below the first line's text; for "orvctl: error: " that is
  // 15 blanks.
  text = base::ReplaceAll(text, "\n", "\n" + std::string(prefix.size(), ' '));
  return prefix + text + "\n";
}

}  // namespace orvctl::cli
