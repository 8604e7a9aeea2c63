// duvkel: the library on the command line, one command per job (git-style):
//
//   duvkel info FILE...                     kind, header and size of each document
//   duvkel index FILE...                    the components of exchange documents (flat or grouped)
//   duvkel import FILE --shapes DIR         the product tree an import builds, and what it could not build
//   duvkel clash FILE --shapes DIR [...]    import, then the clash computation
//   duvkel export FILE --shapes DIR -o OUT  import, then export again
//   duvkel merge RESULT... [-o OUT]         clash result documents merged into one
//   duvkel filter RESULT --pdm-id ID...     a clash result without the clashes of the products named
//   duvkel sample [DIR] [--out OUT]         the main job on the bundled samples
//
// Exit codes: 0 done, 1 bad input or a failed step, 2 bad usage, 3 (clash) interferences or unchecked products.
#include "CommandTable.h"
#include "ToolSupport.h"

#include <iostream>
#include <string>
#include <vector>

#ifndef DUVKEL_VERSION
#define DUVKEL_VERSION "unknown"
#endif

namespace {

using duvtool::AllCommands;
using duvtool::CommandSpec;
using duvtool::FindCommand;

void PrintOverview(std::ostream& os) {
  os << "usage: duvkel COMMAND [OPTIONS] [ARGUMENTS]\n"
     << "       duvkel help [COMMAND] | duvkel COMMAND --help | duvkel --version\n\n"
     << "Commands:\n";
  duvtool::Table table({"", ""});
  for (const CommandSpec& command : AllCommands()) table.Add({command.name, command.summary});
  table.Print(os, "  ", false);
  os << "\nExit codes: 0 done; 1 bad input or a failed step; 2 bad usage; 3 (clash) interferences or unchecked\n"
     << "products found.\n";
}

int Help(const std::vector<std::string>& iTopics) {
  if (iTopics.empty()) {
    PrintOverview(std::cout);
    return duvtool::kExitDone;
  }
  const CommandSpec* command = FindCommand(iTopics[0]);
  if (!command || iTopics.size() > 1) {
    std::cerr << "duvkel help: no command \"" << iTopics[0] << "\"\n";
    PrintOverview(std::cerr);
    return duvtool::kExitUsage;
  }
  duvtool::PrintCommandHelp(std::cout, *command);
  return duvtool::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintOverview(std::cerr);
    return duvtool::kExitUsage;
  }
  const std::string& first = args[0];
  if (first == "--version") {
    std::cout << "duvkel " << DUVKEL_VERSION << '\n';
    return duvtool::kExitDone;
  }
  if (first == "help" || first == "-h" || first == "--help")
    return Help(std::vector<std::string>(args.begin() + 1, args.end()));
  const CommandSpec* command = FindCommand(first);
  if (!command) {
    std::cerr << "duvkel: no command \"" << first << "\"\n";
    PrintOverview(std::cerr);
    return duvtool::kExitUsage;
  }
  return duvtool::RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
}
