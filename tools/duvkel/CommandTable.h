// The commands of duvkel and the running of one of them on its arguments, as the program's main and the sample
// job do it.
#ifndef DUVKEL_TOOL_COMMAND_TABLE_H
#define DUVKEL_TOOL_COMMAND_TABLE_H

#include "CommandLine.h"

#include <string>
#include <vector>

namespace duvtool {

const std::vector<CommandSpec>& AllCommands();
// The command of that name, or null.
const CommandSpec* FindCommand(const std::string& iName);

// Runs the command on the arguments after its name: its help for -h/--help, the usage message (exit code 2) for a
// bad command line, else the command, whose errors are reported on standard error. Answers the exit code.
int RunCommand(const CommandSpec& iCommand, const std::vector<std::string>& iArguments);

}  // namespace duvtool

#endif
