// The command line of duvkel: each command's options, the parsing of its arguments, and its help text.
#ifndef DUVKEL_TOOL_COMMAND_LINE_H
#define DUVKEL_TOOL_COMMAND_LINE_H

#include "Output.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace duvtool {

struct CommandSpec;
class Progress;

// One option of a command.
struct OptionSpec {
  enum Arity {
    Flag,   // no value
    Value,  // one value: "--name VALUE" or "--name=VALUE"; the last one given counts
    Values  // one or more: "--name V1 V2 ..." (the words up to the next option), or the option repeated
  };
  std::string name;  // long name, without "--"
  char shortName;    // '\0' for none
  Arity arity;
  std::string valueName;  // as the help shows the value
  std::string help;
};

// What the command line asked of one command.
struct Invocation {
  std::string command;
  std::vector<std::string> operands;
  Format format = Format::Table;
  bool quiet = false;

  bool Has(const std::string& iOption) const { return _values.count(iOption) != 0; }
  // The last value given for the option ("" when absent).
  std::string Value(const std::string& iOption) const;
  // Every value given for the option, in order.
  std::vector<std::string> Values(const std::string& iOption) const;

private:
  friend Invocation ParseArguments(const CommandSpec&, const std::vector<std::string>&);
  std::map<std::string, std::vector<std::string>> _values;
};

// One command: its name, operands and options as the help shows them, and what runs it (answers the exit code).
struct CommandSpec {
  std::string name;
  std::string synopsis;     // the operands and options after the command's name
  std::string summary;      // one line
  std::string description;  // a paragraph (lines already broken)
  std::vector<OptionSpec> options;
  int minOperands;
  int maxOperands;  // -1: any number
  bool formats;     // takes --format
  int (*run)(const Invocation&, Progress&);
  std::string example;  // one example command line
};

// The options every command takes (--help, --quiet, and --format where the command has formats).
std::vector<OptionSpec> CommonOptions(const CommandSpec& iCommand);

// The arguments after the command's name, parsed; UsageError for an unknown option, a missing value, a bad
// --format value or a wrong number of operands. "--" ends the options.
Invocation ParseArguments(const CommandSpec& iCommand, const std::vector<std::string>& iArguments);

// Whether the arguments ask for help (-h or --help before any "--").
bool AsksForHelp(const std::vector<std::string>& iArguments);

// "usage: duvkel NAME SYNOPSIS".
std::string UsageLine(const CommandSpec& iCommand);
// The command's full help: usage, description, options, example.
void PrintCommandHelp(std::ostream& os, const CommandSpec& iCommand);

}  // namespace duvtool

#endif
