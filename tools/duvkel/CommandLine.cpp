// Parsing of a command's arguments and its help text.
#include "CommandLine.h"

#include "ToolSupport.h"

namespace duvtool {

std::string Invocation::Value(const std::string& iOption) const {
  const auto it = _values.find(iOption);
  // A flag records an empty value list, so Value gives "" for a flag that was given and for an
  // absent option alike.
  return it == _values.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> Invocation::Values(const std::string& iOption) const {
  const auto it = _values.find(iOption);
  return it == _values.end() ? std::vector<std::string>() : it->second;
}

std::vector<OptionSpec> CommonOptions(const CommandSpec& iCommand) {
  // The common options follow the command's own, both in parsing and in help. --format is offered
  // only when the command's formats field is set.
  std::vector<OptionSpec> options;
  if (iCommand.formats)
    options.push_back({"format", '\0', OptionSpec::Value, "table|json|csv",
                       "output format (default: table): JSON is one document per run, CSV has a header row"});
  options.push_back({"quiet", 'q', OptionSpec::Flag, "", "no progress on standard error"});
  options.push_back({"help", 'h', OptionSpec::Flag, "", "this help"});
  return options;
}

bool AsksForHelp(const std::vector<std::string>& iArguments) {
  // Runs on the raw arguments before any parsing, so -h prints help even when the other arguments
  // would be rejected. After "--", "-h" is an operand.
  for (const std::string& argument : iArguments) {
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}

Invocation ParseArguments(const CommandSpec& iCommand, const std::vector<std::string>& iArguments) {
  std::vector<OptionSpec> options = iCommand.options;
  const std::vector<OptionSpec> common = CommonOptions(iCommand);
  options.insert(options.end(), common.begin(), common.end());
  // Returns the first match, so a command option named like a common one takes precedence.
  const auto byLong = [&](const std::string& iName) -> const OptionSpec* {
    for (const OptionSpec& option : options)
      if (option.name == iName) return &option;
    return nullptr;
  };
  const auto byShort = [&](char iName) -> const OptionSpec* {
    // The shortName test keeps '\0' (no short name) from ever matching.
    for (const OptionSpec& option : options)
      if (option.shortName && option.shortName == iName) return &option;
    return nullptr;
  };

  Invocation invocation;
  invocation.command = iCommand.name;
  bool optionsEnded = false;
  for (size_t i = 0; i < iArguments.size(); ++i) {
    const std::string& argument = iArguments[i];
    // Operands are words after "--", a lone "-" (standard input), empty words, and words not
    // starting with '-'.
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      invocation.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    std::string shown = argument, inlineValue;
    bool hasInlineValue = false;
    // Splits at the first '=': "--out=a=b.xml" gives name "out" and value "a=b.xml". Error
    // messages show only "--out".
    if (argument.compare(0, 2, "--") == 0) {
      const size_t equals = argument.find('=');
      const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (equals != std::string::npos) {
        hasInlineValue = true;
        inlineValue = argument.substr(equals + 1);
        shown = "--" + name;
      }
      option = byLong(name);
    } else if (argument.size() == 2) {
      option = byShort(argument[1]);
    }
    if (!option) throw UsageError{"unknown option " + shown};
    // The map entry is created before the arity test, so Has sees a flag even though it stores no
    // value.
    std::vector<std::string>& values = invocation._values[option->name];
    if (option->arity == OptionSpec::Flag) {
      if (hasInlineValue) throw UsageError{shown + " takes no value"};
      continue;
    }
    // An inline value is one value even for a Values option.
    if (hasInlineValue) {
      values.push_back(inlineValue);
    } else if (option->arity == OptionSpec::Value) {
      // A Value option takes the next word even when it starts with '-', so "--contacts -1" reads
      // -1.
      if (i + 1 >= iArguments.size()) throw UsageError{shown + " needs a value (" + option->valueName + ")"};
      values.push_back(iArguments[++i]);
    } else {
      const size_t first = values.size();
      // A Values option takes words up to the next one starting with '-': "--against A B -o r.xml"
      // gives A and B. A repeated option appends to the same list.
      while (i + 1 < iArguments.size() && (iArguments[i + 1].empty() || iArguments[i + 1][0] != '-'))
        values.push_back(iArguments[++i]);
      if (values.size() == first) throw UsageError{shown + " needs at least one value (" + option->valueName + ")"};
    }
  }

  // --format is checked only after every argument is read, using its last value.
  if (invocation.Has("format") && !ParseFormat(invocation.Value("format"), invocation.format))
    throw UsageError{"--format takes table, json or csv, not \"" + invocation.Value("format") + "\""};
  invocation.quiet = invocation.Has("quiet");
  const int operands = static_cast<int>(invocation.operands.size());
  if (operands < iCommand.minOperands)
    throw UsageError{iCommand.minOperands == 1 ? "a file is needed" : "more files are needed"};
  // maxOperands -1 sets no limit. The error names the first operand past the limit.
  if (iCommand.maxOperands >= 0 && operands > iCommand.maxOperands)
    throw UsageError{"unexpected argument \"" + invocation.operands[static_cast<size_t>(iCommand.maxOperands)] + "\""};
  return invocation;
}

std::string UsageLine(const CommandSpec& iCommand) {
  return "usage: duvkel " + iCommand.name + (iCommand.synopsis.empty() ? "" : " " + iCommand.synopsis);
}

void PrintCommandHelp(std::ostream& os, const CommandSpec& iCommand) {
  os << UsageLine(iCommand) << "\n\n" << iCommand.summary << "\n";
  if (!iCommand.description.empty()) os << "\n" << iCommand.description << "\n";
  std::vector<OptionSpec> options = iCommand.options;
  const std::vector<OptionSpec> common = CommonOptions(iCommand);
  options.insert(options.end(), common.begin(), common.end());
  os << "\nOptions:\n";
  Table table({"", ""});
  for (const OptionSpec& option : options) {
    // Options without a short name get four spaces, so their long names line up after "-x, ".
    std::string names = option.shortName ? std::string("-") + option.shortName + ", " : std::string("    ");
    names += "--" + option.name;
    if (option.arity != OptionSpec::Flag) names += " " + option.valueName;
    if (option.arity == OptionSpec::Values) names += "...";
    table.Add({names, option.help});
  }
  table.Print(os, "  ", false);
  if (!iCommand.example.empty()) os << "\nExample:\n  " << iCommand.example << "\n";
}

}  // namespace duvtool
