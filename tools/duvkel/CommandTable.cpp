// The commands of duvkel with their options and help, and the running of one command line.
#include "CommandTable.h"

#include "Commands.h"
#include "ToolSupport.h"

#include <iostream>
#include <new>

namespace duvtool {

namespace {

// Shared by import, clash and export, which all need the shape folder.
const OptionSpec kShapes{"shapes", '\0', OptionSpec::Value, "DIR",
                         "the folder of the shape files: shape ID is ID.wvt, or ID.stl, ID.obj, ID.ply, ID.off"};

}  // namespace

// The static local is built once on first call. The references and pointers FindCommand hands out
// stay valid for the rest of the program.
const std::vector<CommandSpec>& AllCommands() {
  // Entries follow CommandSpec's field order. info and index take one or more files, import, clash
  // and export exactly one, merge at least two, and sample none or one. export and sample set
  // formats false, so they get no --format.
  static const std::vector<CommandSpec> commands = {
      {"info",
       "[OPTIONS] FILE...",
       "Tell what each document is: kind, header, number of components.",
       "Kinds: flat or grouped exchange document, clash result document, error document, other.\n"
       "Each document is read once; \"-\" reads standard input.",
       {},
       1,
       -1,
       true,
       RunInfo,
       "duvkel info samples/flat.xml samples/grouped.xml"},
      {"index",
       "[OPTIONS] FILE...",
       "List the components of exchange documents as the index parsing records them.",
       "Flat and grouped documents are told apart by their content. \"-\" reads standard input.",
       {},
       1,
       -1,
       true,
       RunIndex,
       "duvkel index --format json samples/grouped.xml"},
      {"import",
       "[OPTIONS] FILE --shapes DIR",
       "Import a flat exchange document into a new product document and show what it built.",
       "Shows every product (identifiers, type, placement, shapes and the files they came from), their\n"
       "parameters, and what could not be built (a shape not found, a position that is not a number).\n"
       "Exit code 1 when something could not be built.",
       {kShapes},
       1,
       1,
       true,
       RunImport,
       "duvkel import session.xml --shapes shapes/"},
      {"clash",
       "[OPTIONS] FILE --shapes DIR [--among | --against ALIAS-OR-ID...]",
       "Import a flat exchange document and compute its clashes.",
       "Shows each interference (kind, figure, both products, location) and the products that could not be\n"
       "checked. Exit code 3 when interferences or unchecked products are found, 0 when none.\n"
       "--html writes one self-contained page: the interferences as a table and every product placed in a 3D\n"
       "view. --gltf writes DIR/ALIAS1--ALIAS2.glb for each clashing pair (kind clash), its two products as\n"
       "named nodes; names two pairs share are numbered (001-...). A product whose shapes cannot be read is\n"
       "listed as without geometry.",
       {kShapes,
        {"among", '\0', OptionSpec::Flag, "", "every product against every other (the default)"},
        {"against", '\0', OptionSpec::Values, "ALIAS-OR-ID",
         "the products of that alias or component id, each against every other product"},
        {"contacts", '\0', OptionSpec::Value, "DISTANCE",
         "report contacts too: products apart by at most DISTANCE (0: touching)"},
        {"containment", '\0', OptionSpec::Flag, "", "report a product lying wholly inside another (containment)"},
        {"out", 'o', OptionSpec::Value, "RESULT.xml", "write the clash result document"},
        {"html", '\0', OptionSpec::Value, "REPORT.html", "write the clash report (table and 3D view) as one HTML file"},
        {"gltf", '\0', OptionSpec::Value, "DIR", "write each clashing pair as DIR/PAIR.glb (made when missing)"}},
       1,
       1,
       true,
       RunClash,
       "duvkel clash session.xml --shapes shapes/ --contacts 0.5 -o result.xml"},
      {"export",
       "[OPTIONS] FILE --shapes DIR -o OUT.xml",
       "Import a flat exchange document, then export the imported products again.",
       "The exported document names each shape by the identifier it was imported with.",
       {kShapes, {"out", 'o', OptionSpec::Value, "OUT.xml", "the exchange document to write"}},
       1,
       1,
       false,
       RunExport,
       "duvkel export session.xml --shapes shapes/ -o again.xml"},
      {"merge",
       "[OPTIONS] RESULT.xml RESULT.xml... [-o OUT.xml]",
       "Merge clash result documents into one.",
       "The interferences of the later documents follow those of the first, their unchecked products after\n"
       "everything (each once); the counts are made again.",
       {{"out", 'o', OptionSpec::Value, "OUT.xml", "write the merged clash result document"}},
       2,
       -1,
       true,
       RunMerge,
       "duvkel merge a.xml b.xml -o merged.xml"},
      {"filter",
       "[OPTIONS] RESULT.xml --pdm-id ID... [-o OUT.xml]",
       "Remove from a clash result document the interferences of the products named.",
       "An interference goes when either product's PDM identifier is listed; the others are kept and marked\n"
       "with the process mode \"DAREVAD5\". Unchecked products stay listed.",
       {{"pdm-id", '\0', OptionSpec::Values, "ID", "PDM identifiers of the products whose interferences go"},
        {"out", 'o', OptionSpec::Value, "OUT.xml", "write the filtered clash result document"}},
       1,
       1,
       true,
       RunFilter,
       "duvkel filter result.xml --pdm-id PDM-4711-03 -o filtered.xml"},
      {"sample",
       "[OPTIONS] [DIR]",
       "Run the main job on the bundled samples (or those in DIR).",
       "Indexes DIR/flat.xml and DIR/grouped.xml, builds the sample session from DIR/shapes, exports it to\n"
       "OUT/session.xml and indexes it, imports it (shapes stored in OUT/wvt-repository) and computes its\n"
       "clashes into OUT/clash-result.xml (its report OUT/clash-report.html) and OUT/clash-result-against.xml,\n"
       "through the commands above.\n"
       "DIR defaults to the samples installed with the program (share/DUVKelXMLExportUtils/samples).",
       {{"out", 'o', OptionSpec::Value, "OUT", "the output directory (default: duvkel-sample-output)"}},
       0,
       1,
       false,
       RunSample,
       "duvkel sample --out /tmp/sample"},
  };
  return commands;
}

const CommandSpec* FindCommand(const std::string& iName) {
  // A linear search by exact name; an unknown name gives nullptr.
  for (const CommandSpec& command : AllCommands())
    if (command.name == iName) return &command;
  return nullptr;
}

int RunCommand(const CommandSpec& iCommand, const std::vector<std::string>& iArguments) {
  // Help is handled before parsing, so "--help" succeeds even among arguments that would fail to
  // parse.
  if (AsksForHelp(iArguments)) {
    PrintCommandHelp(std::cout, iCommand);
    return kExitDone;
  }
  Invocation invocation;
  try {
    invocation = ParseArguments(iCommand, iArguments);
  } catch (const UsageError& e) {
    // A parse error prints the message, the usage line and a hint at the command's help, then
    // exits with kExitUsage.
    std::cerr << "duvkel " << iCommand.name << ": " << e.message << '\n'
              << UsageLine(iCommand) << "\n(duvkel help " << iCommand.name << " tells more)\n";
    return kExitUsage;
  }
  // Progress is made only after parsing, because --quiet comes from the parsed invocation.
  Progress progress(invocation.quiet);
  try {
    // The command's own exit code is returned as is, for example 3 when clash finds interferences.
    return iCommand.run(invocation, progress);
  } catch (const UsageError& e) {
    // Progress is cleared before the usage text goes to standard error. A usage error raised while
    // running gets no help hint.
    progress.Clear();
    std::cerr << "duvkel " << iCommand.name << ": " << e.message << '\n' << UsageLine(iCommand) << '\n';
    return kExitUsage;
  } catch (const JobError& e) {
    // JobError, DUVError and out-of-memory are reported and end with kExitFailed. Any other
    // exception leaves RunCommand.
    ReportError(e.message, progress);
  } catch (const DUVError& e) {
    ReportError(e.what(), progress);
  } catch (const std::bad_alloc&) {
    ReportError("out of memory", progress);
  }
  return kExitFailed;
}

}  // namespace duvtool
