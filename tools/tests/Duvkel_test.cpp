// duvkel on documents and shape files made by the test: each command in each format, its exit code, and what it
// says on bad input; the JSON and CSV output read back and matched against the tables.
#include "DuvkelProgram.h"
#include "JsonReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex.h>
#include <string>
#include <vector>

namespace duvkeltest {

namespace {

// One run: the arguments (file names relative to the fixture folder), standard input ("@NAME": that fixture file),
// the exit code, and regular expressions (POSIX extended) that some line of each output must match, or that no line
// may match.
struct Case {
  // Becomes the gtest parameter name, so each name must be unique and made of letters, digits and
  // underscores.
  std::string name;
  std::vector<std::string> args;
  // The cases use 0 for done, 2 for a bad command line, 1 for a file that fails (cannot open, XML
  // error, a shape not built) and 3 for clash results.
  int exit = 0;
  // Each out or err pattern must match at least one line. A notOut or notErr pattern must match
  // none. "." matches any non-empty line, so as notErr it requires standard error to be empty or
  // blank.
  std::vector<std::string> out = {}, err = {}, notOut = {}, notErr = {};
  // An empty value gives the program an empty standard input. "@NAME" is replaced by that fixture
  // file's text before the run.
  std::string input = {};
};

// gtest uses this overload when it prints a parameter, so failure messages show the case name
// rather than the struct's bytes.
void PrintTo(const Case& iCase, std::ostream* os) { *os << iCase.name; }

// Whether a line matches the POSIX extended regular expression.
bool AnyLineMatches(const std::vector<std::string>& iLines, const std::string& iPattern) {
  // REG_NOSUB is used because only whether a line matches is needed, not where.
  regex_t pattern;
  if (regcomp(&pattern, iPattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    // A pattern that does not compile fails the test here. It then counts as "no match", so an
    // EXPECT_FALSE caller does not add a second failure.
    ADD_FAILURE() << "bad pattern " << iPattern;
    return false;
  }
  bool found = false;
  // Each line is matched alone, so ^ and $ anchor to one line. "^  Kind +flat$" cannot spill onto
  // the next line.
  for (const std::string& line : iLines)
    if (regexec(&pattern, line.c_str(), 0, nullptr, 0) == 0) found = true;
  // The compiled pattern is freed on every path that got past regcomp.
  regfree(&pattern);
  return found;
}

// Fields go in order: name, arguments, exit code, out, err, notOut, notErr, input. Any trailing
// field left out keeps its default. Arguments name fixture files relative to the folder, because
// the program runs inside it.
const std::vector<Case>& Cases() {
  // The counts follow from flat.xml. Its 5 products make 10 pairs, and 4 of them include Lost D,
  // which has no shape. The 5.000000 clash is the x overlap of Block A [0, 10] and Block, B [5,
  // 15]. That leaves 10 - 4 - 1 = 5 clear pairs. The 5.000000 contact is the gap from 15 to 20
  // between Block, B and Écrou C, reported only with --contacts 6, not without the option. Against
  // one product there are 4 pairs: 1 unchecked, 1 interference, 2 clear.
  static const std::vector<Case> cases = {
      // The program itself.
      {"version", {"--version"}, 0, {"^duvkel [0-9]+\\.[0-9]+\\.[0-9]+$"}, {}, {"/"}, {"."}},
      {"overview", {"help"}, 0, {"^Commands:$", "^  clash ", "^Exit codes: 0 done"}, {}, {}, {"."}},
      {"no_command", {}, 2, {}, {"^usage: duvkel COMMAND"}, {"."}},
      {"unknown_command", {"frobnicate"}, 2, {}, {"^duvkel: no command \"frobnicate\"$"}, {"."}},
      {"help_of_a_command",
       {"help", "clash"},
       0,
       {"^usage: duvkel clash ", "--contacts DISTANCE", "--html REPORT\\.html ", "--gltf DIR ", "^Example:$"}},
      {"help_option", {"index", "--help"}, 0, {"^usage: duvkel index "}, {}, {}, {"."}},
      {"help_of_no_command", {"help", "nope"}, 2, {}, {"no command \"nope\""}},
      {"unknown_option", {"index", "--bogus", "flat.xml"}, 2, {}, {"^duvkel index: unknown option --bogus$"}, {"."}},
      {"bad_format", {"index", "--format", "xml", "flat.xml"}, 2, {}, {"--format takes table, json or csv"}, {"."}},
      {"no_file", {"info"}, 2, {}, {"^duvkel info: a file is needed$", "^usage: duvkel info "}},
      {"option_without_value", {"clash", "flat.xml", "--shapes"}, 2, {}, {"--shapes needs a value"}},

      // info: kind, header, number of components.
      {"info_flat",
       {"info", "flat.xml"},
       0,
       {"^== flat\\.xml$", "^  Kind +flat$", "^  Server marker +SRV-T$", "^  Transaction +TX-T-1$",
        "^  Components +5$"},
       {},
       {},
       {"."}},
      {"info_grouped", {"info", "grouped.xml"}, 0, {"^  Kind +grouped$", "^  Groups +3$", "^  Components +3$"}},
      {"info_standard_input", {"info", "-"}, 0, {"^== <stdin>$", "^  Kind +grouped$"}, {}, {}, {"."}, "@grouped.xml"},
      {"info_dev_stdin", {"info", "/dev/stdin"}, 0, {"^== /dev/stdin$", "^  Components +5$"}, {}, {}, {}, "@flat.xml"},
      {"info_malformed",
       {"info", "malformed.xml"},
       1,
       {},
       {"^duvkel: error: malformed\\.xml:5:[0-9]+: XML error: .+"},
       {"Kind"}},
      {"info_then_missing",
       {"info", "flat.xml", "gone.xml"},
       1,
       {"^  Kind +flat$"},
       {"^duvkel: error: gone\\.xml: cannot open: No such file or directory$"}},

      // index: the records, flat or grouped as the document is.
      {"index_flat",
       {"index", "flat.xml"},
       0,
       {"^== flat\\.xml \\(flat\\)$", "^  Components: 5$", "^  Block, B +c-b +5\\.000, 0\\.000, 0\\.000 +Body box-b$",
        "^  Écrou C +c-c +20\\.000, 0\\.000, 0\\.000 +Body box-c$"},
       {},
       {},
       {"."}},
      {"index_grouped",
       {"index", "grouped.xml"},
       0,
       {"^== grouped\\.xml \\(grouped\\)$", "^  Components: 3 in 3 groups$", "^  Group \"Left\": 2 components$",
        "^  Group \"Right\": 1 component$", "^  Group \"None\": 0 components$",
        "^    Écrou C +c-c +20\\.000, 0\\.000, 0\\.000 +Body box-c$"},
       {},
       {"Components: 0$"},
       {"."}},
      {"index_standard_input",
       {"index", "-"},
       0,
       {"^== <stdin> \\(flat\\)$", "^  Components: 5$"},
       {},
       {},
       {},
       "@flat.xml"},
      {"index_non_ascii_path",
       {"index", "données/été.xml"},
       0,
       {"^== données/été\\.xml \\(flat\\)$", "^  Components: 5$"}},
      {"index_missing_non_ascii_path",
       {"index", "données/manquant.xml"},
       1,
       {},
       {"^duvkel: error: données/manquant\\.xml: cannot open: No such file or directory$"}},
      {"index_malformed",
       {"index", "malformed.xml"},
       1,
       {},
       {"^duvkel: error: malformed\\.xml:5:[0-9]+: XML error: .+"},
       {"."}},
      {"index_empty_input", {"index", "-"}, 1, {}, {"^duvkel: error: <stdin>(:[0-9]+:[0-9]+)?: "}, {"."}},
      {"index_csv",
       {"index", "--format", "csv", "grouped.xml"},
       0,
       {"^file,kind,group,alias,component_id,x,y,z,shapes$",
        "^grouped\\.xml,grouped,Left,\"Block, B\",c-b,5,0,0,Body box-b$"}},

      // import: the tree, where each shape came from, what could not be built.
      {"import",
       {"import", "flat.xml", "--shapes", "shapes"},
       1,
       {"^== Imported 5 products from flat\\.xml \\(1 thing not built\\)$",
        "^  Block, B +Block, B +c-b +Part +5\\.000, 0\\.000, 0\\.000 +identity +Body \\(box-b\\.OBJ\\)$",
        "^  Écrou C .*Body \\(box-c\\.ply\\)$", "^  Far E .*Body \\(box-d\\.off\\)$", "^  Lost D .* \\(none\\)$",
        "^  Not built: 1$",
        "^  component \"Lost D\" \\(ComponentUuid \"c-d\"\\): shape \"missing-shape\" .*"
        "could not be fetched from the shape repository"},
       {"^duvkel: error: flat\\.xml: 1 thing could not be built"},
       {"\\.run-|/tmp/"}},
      {"import_precedence",
       {"import", "precedence.xml", "--shapes", "shapes"},
       0,
       {"^  Dup .*Body \\(dup\\.wvt\\)$", "^  Mixed .*Body \\(mixed\\.Stl\\)$"},
       {},
       {"Not built"},
       {"."}},
      {"import_grouped",
       {"import", "grouped.xml", "--shapes", "shapes"},
       1,
       {},
       {"^duvkel: error: grouped\\.xml: a grouped exchange document: the import takes flat documents only$"},
       {"."}},
      {"import_without_shapes", {"import", "flat.xml"}, 2, {}, {"^duvkel import: --shapes DIR is needed$"}},
      {"import_shapes_not_a_folder",
       {"import", "flat.xml", "--shapes", "flat.xml"},
       1,
       {},
       {"^duvkel: error: flat\\.xml: not a directory"}},

      // clash: interferences, unchecked products, exit code 3 when there are any.
      {"clash",
       {"clash", "flat.xml", "--shapes", "shapes"},
       3,
       {"^== Clashes in flat\\.xml: every two of the 5 products \\(clashes\\)$",
        "^  Analysis \"Clash\\.1\": computed, 1 interference$",
        "^  clash +5\\.000000 +Block A +c-a +Block, B +c-b +\\(.*\\) along \\(.*\\)$",
        "^  Unchecked products \\(not compared, or not wholly\\): 1$", "^  Lost D +c-d +has no shape$",
        "^  Clear \\(5 of 10 pairs compared, 4 with an unchecked product\\): "},
       {},
       {"contact"}},
      {"clash_contacts",
       {"clash", "flat.xml", "--shapes", "shapes", "--contacts", "6"},
       3,
       {"^  Analysis \"Clash\\.1\": computed, 2 interferences$", "^  clash +5\\.000000 +Block A ",
        "^  contact +5\\.000000 +Block, B +c-b +Écrou C +c-c +\\(15\\.000, .*\\) to \\(20\\.000, .*\\)$"}},
      {"clash_against",
       {"clash", "flat.xml", "--shapes", "shapes", "--against", "Écrou C", "--contacts", "6"},
       3,
       {"^== Clashes in flat\\.xml: Écrou C against the other products \\(clashes, contacts within 6\\)$",
        "^  contact +5\\.000000 +Écrou C +c-c +Block, B ", "^  Clear \\(2 of 4 pairs compared, 1 with an unchecked "},
       {},
       {"^  clash "}},
      {"clash_against_by_id",
       {"clash", "flat.xml", "--shapes", "shapes", "--against", "c-a"},
       3,
       {"^  clash +5\\.000000 +Block A ", "^  Clear \\(2 of 4 pairs compared, 1 with an unchecked product\\): "}},
      {"clash_nothing_found",
       {"clash", "clear.xml", "--shapes", "shapes", "--contacts", "1"},
       0,
       {"^  Analysis \"Clash\\.1\": computed, 0 interferences$", "^  Unchecked products: none$",
        "^  Clear \\(1 of 1 pair compared\\): Block A / Far E$"},
       {},
       {},
       {"."}},
      {"clash_precedence",
       {"clash", "precedence.xml", "--shapes", "shapes"},
       0,
       {"^  Analysis \"Clash\\.1\": computed, 0 interferences$"}},
      {"clash_unknown_product",
       {"clash", "flat.xml", "--shapes", "shapes", "--against", "Nobody"},
       1,
       {},
       {"^duvkel: error: no imported product has the alias or component identifier \"Nobody\"$"}},
      {"clash_among_and_against",
       {"clash", "flat.xml", "--shapes", "shapes", "--among", "--against", "c-a"},
       2,
       {},
       {"--among and --against exclude each other"}},
      {"clash_bad_distance",
       {"clash", "flat.xml", "--shapes", "shapes", "--contacts", "-1"},
       2,
       {},
       {"--contacts takes a distance"}},
      {"clash_standard_input",
       {"clash", "-", "--shapes", "shapes"},
       3,
       {"^== Clashes in <stdin>: "},
       {},
       {},
       {},
       "@flat.xml"},
      {"clash_malformed",
       {"clash", "malformed.xml", "--shapes", "shapes"},
       1,
       {},
       {"^duvkel: error: malformed\\.xml:5:[0-9]+: XML error: "},
       {"."}},
      {"clash_csv",
       {"clash", "flat.xml", "--shapes", "shapes", "--format", "csv"},
       3,
       {"^kind,figure,alias1,pdm_id1,alias2,pdm_id2,x,y,z,dir_x,dir_y,dir_z,x1,y1,z1,x2,y2,z2,reason$",
        "^clash,5\\.000000,Block A,c-a,\"Block, B\",c-b,", "^unchecked,,Lost D,c-d,,,.*,has no shape$"}},
      {"clash_write_result",
       {"clash", "clear.xml", "--shapes", "shapes", "-o", "result.xml"},
       0,
       {"^  Written to result\\.xml \\(0 interferences, 0 unchecked\\)$"}},

      // clash --html and --gltf: what was written, the products without geometry, the paths that cannot be written.
      {"clash_html",
       {"clash", "flat.xml", "--shapes", "shapes", "--html", "report.html"},
       3,
       {"^  Report written to report\\.html \\(5 products, 1 interference\\)$",
        "^  Without geometry \\(not drawn\\): Lost D \\(c-d\\): has no shape$"},
       {},
       {"^  glTF"}},
      {"clash_html_unreadable_shape",
       {"clash", "pairs.xml", "--shapes", "shapes", "--html", "report.html"},
       3,
       {"^  Report written to report\\.html \\(7 products, 3 interferences\\)$",
        "^  Without geometry \\(not drawn\\): Broken \\(c-x\\): .*broken\\.stl.*: the file ends "}},
      {"clash_gltf",
       {"clash", "flat.xml", "--shapes", "shapes", "--contacts", "6", "--gltf", "scenes"},
       3,
       {"^  glTF: 1 clashing pair written to scenes: Block A--Block, B\\.glb$"},
       {},
       {"Report written", "Without geometry"}},
      {"clash_gltf_numbered",
       {"clash", "pairs.xml", "--shapes", "shapes", "--gltf", "scenes"},
       3,
       {"^  glTF: 3 clashing pairs written to scenes: 001-Pin_1--Sleeve\\.glb, 002-Pin_1--Sleeve\\.glb, "
        "003-Pin_1--Sleeve\\.glb$"}},
      {"clash_gltf_nothing_found",
       {"clash", "clear.xml", "--shapes", "shapes", "--gltf", "scenes", "--html", "report.html"},
       0,
       {"^  glTF: 0 clashing pairs written to scenes$", "^  Report written to report\\.html \\(2 products, 0 "}},
      {"clash_html_unwritable",
       {"clash", "flat.xml", "--shapes", "shapes", "--html", "flat.xml/report.html"},
       1,
       {},
       {"^duvkel: error: flat\\.xml/report\\.html: cannot write the HTML report$"}},
      {"clash_gltf_unwritable",
       {"clash", "flat.xml", "--shapes", "shapes", "--gltf", "flat.xml/scenes"},
       1,
       {},
       {"^duvkel: error: flat\\.xml/scenes: cannot make the glTF folder \\(.+\\)$"}},

      // export: import, then export again.
      {"export",
       {"export", "clear.xml", "--shapes", "shapes", "-o", "again.xml"},
       0,
       {"^Exported 2 products of clear\\.xml to again\\.xml$"},
       {},
       {},
       {"."}},
      {"export_without_output", {"export", "clear.xml", "--shapes", "shapes"}, 2, {}, {"-o OUT\\.xml is needed"}},

      // merge and filter take clash result documents only.
      {"merge_exchange_document",
       {"merge", "flat.xml", "clear.xml"},
       1,
       {},
       {"^duvkel: error: flat\\.xml: not a clash result document \\(a flat document\\)$"}},
      {"filter_without_ids", {"filter", "flat.xml"}, 2, {}, {"--pdm-id ID\\.\\.\\. is needed"}},
  };
  // The static vector is built once. ValuesIn copies its elements into the test parameters.
  return cases;
}

// The test body reads its case through GetParam, so the fixture class adds nothing.
class DuvkelCommand : public ::testing::TestWithParam<Case> {};

TEST_P(DuvkelCommand, ExitCodeAndOutput) {
  const Case& c = GetParam();
  // Every case writes all fixture files anew in the folder duvtest::ScratchDir answers. Files a
  // case writes, such as result.xml, report.html or scenes, stay in that case's folder.
  const Fixture fixture(duvtest::ScratchDir());
  std::string input = c.input;
  // "@flat.xml" becomes the text of flat.xml in this folder and is fed as standard input. Names
  // without "@" are passed on unchanged.
  if (!input.empty() && input[0] == '@') input = duvtest::ReadFile(fixture.Path(input.substr(1)));
  // Running inside the fixture folder is what lets the cases use relative names like "shapes" and
  // "données/été.xml".
  const ProgramRun run = RunProgram(c.args, fixture.folder, input);
  // Attaches both outputs to every failure below, so a pattern that misses shows what the program
  // actually printed.
  SCOPED_TRACE("stdout:\n" + run.out + "stderr:\n" + run.err);
  // EXPECT rather than ASSERT, so the pattern checks still run and report when the exit code is
  // off.
  EXPECT_EQ(c.exit, run.exitCode);
  // Each failing pattern is streamed after the check, so the message names which expression
  // missed.
  for (const std::string& pattern : c.out) EXPECT_TRUE(AnyLineMatches(run.OutLines(), pattern)) << pattern;
  for (const std::string& pattern : c.err) EXPECT_TRUE(AnyLineMatches(run.ErrLines(), pattern)) << pattern;
  for (const std::string& pattern : c.notOut) EXPECT_FALSE(AnyLineMatches(run.OutLines(), pattern)) << pattern;
  for (const std::string& pattern : c.notErr) EXPECT_FALSE(AnyLineMatches(run.ErrLines(), pattern)) << pattern;
}

// The lambda names each instance after Case::name, which gives names such as
// Cases/DuvkelCommand.ExitCodeAndOutput/clash_csv.
INSTANTIATE_TEST_SUITE_P(Cases, DuvkelCommand, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

}  // namespace duvkeltest
