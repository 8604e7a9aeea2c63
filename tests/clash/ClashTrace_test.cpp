// The trace file of clash instance generation, read back line by line.
#include "ClashSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace clashtest;

namespace {

using duvtest::Concat;
using duvtest::Lines;

// Rule line of 41 dashes that frames every banner and every index heading of the list form; trace
// lines are compared verbatim, so its length matters.
const std::string kDashes(41, '-');

// The pieces of the traces of clash instance generation.
Lines Banner(const std::string& iTitle) { return {kDashes, iTitle, kDashes}; }
// Written only by the list form: the outer entry point, then the inner generation; the single form
// starts directly with the clash collection lines.
const Lines kEnterList = {"->DUVKelXMLExpImp::CreateClashInstance()", "->DUVKelXMLExpImp::GenerateClashInstance()"};
// The failure test expects exactly these three lines before the error line, so "retrieved" is
// written before the collection is checked.
const Lines kGetClashes = {"About to Get TechnologicalObject", "About to Get DUVIAClahes out of Technological Object",
                           "Clashes has been retrieved"};
// Set-up shared by both forms; Concat joins the line lists in the order given.
const Lines kSetUp = Concat(
    {kGetClashes, {"About to Add My New Clash", "About to Get Settings Repository", "About to Get List Factory"}});
// Written once per computation; an index of the list form whose second list is empty skips both
// lines.
const Lines kCompute = {"About to Compute Clash", "About to Filter clash results"};
const Lines kExport = {"About to Export Results"};
// Written at the end of every single run and after every index of the list form, even one that
// computed nothing.
const Lines kDeleteSpec = {"About to Delete Clash Spec", "About to Delete Liste1", "About to Delete Liste2"};
// The padding spaces are part of the line and are compared as written.
const Lines kLaunch = Banner("            Launch of computation         ");
// From the end of the computation of every index to the serialisation of the merged result.
const Lines kMergeAndWrite = Concat(
    {Banner("            End of computation         "),
     Banner("            MergeXML         "),
     Banner("         End of  MergeXML         "),
     {"About to Reset Settings", "<-DUVKelXMLExpImp::GenerateClashInstance()", "About to Write XML Clash Results"}});
// Last line of a list run that ends normally or fails only when the result is written; a failed
// generation ends with the failure line instead.
const Lines kLeaveList = {"<-DUVKelXMLExpImp::CreateClashInstance()"};

// The start of index i of the list form, up to its clash specification.
Lines IndexStart(int i) {
  // Heading of index i, with i in decimal, e.g. IndexStart(1) contains "product modified in
  // session number:1"; the per-index set-up follows the second dash line and, unlike the single
  // form, includes the add confirmation and the list fill lines.
  return Concat({{kDashes, "product modified in session number:" + std::to_string(i),
                  "             AGAINST                 ", "products impacted bt the modification", kDashes},
                 {"Add My New Clash Done", "About to Create List1", "About to fill List1", "About to Create List2",
                  "About to fill List2", "About to Set Clash Spec"}});
}

// Two-list overload; the result document and text are local and dropped, so only the returned code
// and the trace are checked.
HRESULT RunSingle(Session& ioSession, const DUVListValDUVBaseUnknown_var& iList1,
                  const DUVListValDUVBaseUnknown_var& iList2) {
  DUVUnicodeString text;
  DOM_Document result;
  return DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, iList1, iList2, result, text,
                                              DUVListValDUVUnicodeString());
}

// Several second lists: an empty vector is passed as a null array with count 0 rather than
// whatever data() gives; the merged text lands in oBuffer.text.
HRESULT RunList(Session& ioSession, const DUVListValDUVBaseUnknown_var& iList1,
                std::vector<DUVListValDUVBaseUnknown_var*> iArray, MallocText& oBuffer) {
  DUVListValDUVBaseUnknown_var** array = iArray.empty() ? nullptr : iArray.data();
  DUVUnicodeString text;
  return DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, iList1, array, static_cast<int>(iArray.size()),
                                              oBuffer.text, text, DUVListValDUVUnicodeString());
}

TEST(ClashTrace, SingleFormNamesEveryStepAndTheProductsOfEachInterferenceTwice) {
  Settings settings;
  Session session;
  Trace trace;
  // A is expected to clash with both B and C, so two interferences are reported.
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})});
  DUVListValDUVBaseUnknown_var list2 =
      ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)}), session.Product("C", "P-C", {Cube(0, 1, 0, 2)})});
  ASSERT_EQ(S_OK, RunSingle(session, list1, list2));
  // Each interference names both products and the naming is written twice, giving 8 lines in the
  // order A,B,A,C,A,B,A,C.
  Lines names;
  for (int pass = 0; pass < 2; ++pass)
    for (const char* second : {"B", "C"})
      names.insert(names.end(), {"nom produit1:A", std::string("nom produit1:") + second});
  // The single form has no banners and no fill lines; the reset line sits between the export and
  // the deletion of the specification.
  const Lines expected = Concat({kSetUp,
                                 {"About to Create List1", "About to Create List2", "About to Set Clash Spec"},
                                 kCompute,
                                 names,
                                 kExport,
                                 {"About to Reset Settings"},
                                 kDeleteSpec});
  EXPECT_EQ(expected, trace.Take());

  // An empty second list: no second list is made, but its lines are written.
  DUVListValDUVBaseUnknown_var empty;
  // list2 now serves as first list and the second is a default-constructed, empty var.
  ASSERT_EQ(S_OK, RunSingle(session, list2, empty));
  const std::vector<std::string> lines = trace.Take();
  // The lines for the second list are written once each though nothing is created; A is in neither
  // list, so its name line must not appear.
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "About to Create List2"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "About to Delete Liste2"));
  EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "nom produit1:A"));
}

TEST(ClashTrace, ListFormFramesEveryIndex) {
  Settings settings;
  Session session;
  DUVListValDUVBaseUnknown_var modified =
      ListOf({session.Product("M1", "P-1", {Cube(0, 0, 0, 2)}), session.Product("M2", "P-2", {Cube(10, 0, 0, 2)})});
  // none is declared in the same statement and stays empty, giving index 1 an empty second list.
  DUVListValDUVBaseUnknown_var impacted = ListOf({session.Product("X", "P-X", {Cube(1, 0, 0, 2)})}), none;
  Trace trace;
  MallocText buffer;
  ASSERT_EQ(S_OK, RunList(session, modified, {&impacted, &none}, buffer));
  // Index 0 finds the clash; index 1 has an empty second list and computes nothing.
  const Lines expected = Concat({kEnterList, kSetUp, kLaunch, IndexStart(0), kCompute, kExport, kDeleteSpec,
                                 IndexStart(1), kDeleteSpec, kMergeAndWrite, kLeaveList});
  // Each Take yields only the lines since the previous Take, so the second run below starts again
  // at kEnterList.
  EXPECT_EQ(expected, trace.Take());

  // No index: the banners alone, then the blank result.
  MallocText blank;
  // No second list at all: a null array with count 0 still succeeds.
  ASSERT_EQ(S_OK, RunList(session, modified, {}, blank));
  // Without indices nothing is merged, so the null-node line comes between the write line and the
  // exit line.
  const Lines noIndex =
      Concat({kEnterList, kSetUp, kLaunch, kMergeAndWrite, {"oNodeToPublish points to NULL"}, kLeaveList});
  EXPECT_EQ(noIndex, trace.Take());
}

TEST(ClashTrace, FailuresAreNamed) {
  FaultGuard guard;
  Settings settings;
  Session session;
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})});
  DUVListValDUVBaseUnknown_var list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
  Trace trace;

  // The clash collection is reported retrieved just before it is found missing.
  session.Clashes()->RemoveInterface<DUVIAClashes>();
  // The run stops at the missing interface: no specification, computation or deletion lines follow
  // the error line.
  EXPECT_EQ(E_FAIL, RunSingle(session, list1, list2));
  EXPECT_EQ(Concat({kGetClashes, {"!!!! Cannot retrieve DUVIAClashes"}}), trace.Take());

  // The list form then fails without its exit line.
  MallocText buffer;
  EXPECT_EQ(E_FAIL, RunList(session, list1, {&list2}, buffer));
  const std::vector<std::string> lines = trace.Take();
  // At least four lines so that the checks counted from the end stay in range.
  ASSERT_GE(lines.size(), 4u);
  // The error line, then the inner exit line, then the failure line: the outer exit line is never
  // reached.
  EXPECT_EQ("!!!! Cannot retrieve DUVIAClashes", lines[lines.size() - 3]);
  EXPECT_EQ("<-DUVKelXMLExpImp::GenerateClashInstance()", lines[lines.size() - 2]);
  EXPECT_EQ("!!!ERRROR, Generate Clash Instance has failed!", lines.back());
  // Restored before the next scenario so that only the armed fault makes it fail.
  session.Clashes()->RestoreInterface(DUVIAClashes::ClassId());

  // A clash that cannot be added, in the list form: the next index is tried.
  DUVFaultInjection::Arm("DUVIAClashes::AddClash", DUVFaultMode::Fail);
  // Both indices fail to add; two confirmation lines and two error lines show that index 1 is
  // still tried after index 0 fails, while the run as a whole reports E_FAIL.
  EXPECT_EQ(E_FAIL, RunList(session, list1, {&list2, &list2}, buffer));
  const std::vector<std::string> added = trace.Take();
  EXPECT_EQ(2, std::count(added.begin(), added.end(), "Add My New Clash Done"));
  EXPECT_EQ(2, std::count(added.begin(), added.end(), "!!!! Cannot add DUVIClash New Clash Object"));
  // Cleared so the following calls are not hit by the same fault.
  DUVFaultInjection::Clear();

  // A raised error, caught.
  DUVFaultInjection::Arm("DUVIAClash::Compute", DUVFaultMode::Raise);
  // A raised error inside the computation is caught and turned into E_FAIL instead of leaving the
  // call.
  EXPECT_EQ(E_FAIL, RunSingle(session, list1, list2));
  const std::vector<std::string> caught = trace.Take();
  ASSERT_FALSE(caught.empty());
  // Nothing follows the caught error: no filtering, export or deletion lines.
  EXPECT_EQ("About to Compute Clash", caught[caught.size() - 2]);
  EXPECT_EQ("!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance", caught.back());
  DUVFaultInjection::Clear();

  // The serialisation of the merged result fails: no buffer, the writer's code, the exit line still written.
  DUVFaultInjection::Arm("DUVXMLParser::WriteXML", DUVFaultMode::Fail);
  MallocText unwritten;
  // The writer's failure is returned and the buffer is left null.
  EXPECT_EQ(E_FAIL, RunList(session, list1, {&list2}, unwritten));
  EXPECT_EQ(nullptr, unwritten.text);
  const std::vector<std::string> notWritten = trace.Take();
  ASSERT_GE(notWritten.size(), 3u);
  EXPECT_EQ("About to Write XML Clash Results", notWritten[notWritten.size() - 3]);
  EXPECT_EQ("DUVXMLParser::WriteXML has returnd E_FAIL", notWritten[notWritten.size() - 2]);
  EXPECT_EQ("<-DUVKelXMLExpImp::CreateClashInstance()", notWritten.back());
  DUVFaultInjection::Clear();

  // No "Knowledge" repository.
  DUVSettingRepository::Drop("Knowledge");
  // A missing repository is logged but is not fatal: the run still returns S_OK.
  EXPECT_EQ(S_OK, RunSingle(session, list1, list2));
  const std::vector<std::string> knowledge = trace.Take();
  ASSERT_GE(knowledge.size(), 6u);
  // Indices 0 to 2 are the clash collection lines and 3 is the add line, so the repository lines
  // sit at 4 and 5.
  EXPECT_EQ("About to Get Settings Repository", knowledge[4]);
  EXPECT_EQ("!!!!Cannot Get Knowledge Rpository Settings", knowledge[5]);
  EXPECT_TRUE(session.Clean());
}

TEST(ClashTrace, AliasesArePrintedAsTextNeverAsFormats) {
  Settings settings;
  Session session;
  Trace trace;
  // Conversion directives in the alias must come out as the same characters; read as a format,
  // they would change or break the line.
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("%n%s%s%n", "P-A", {Cube(0, 0, 0, 2)})});
  // A lone trailing '%' must also be written unchanged.
  DUVListValDUVBaseUnknown_var list2 = ListOf({session.Product("100%", "P-B", {Cube(1, 0, 0, 2)})});
  ASSERT_EQ(S_OK, RunSingle(session, list1, list2));
  const std::vector<std::string> lines = trace.Take();
  // One interference named twice, as in the first test, so each alias appears twice.
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "nom produit1:%n%s%s%n"));
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "nom produit1:100%"));
}

TEST(ClashTrace, NoTraceFileNoTrace) {
  Settings settings;
  Session session;
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})});
  DUVListValDUVBaseUnknown_var list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
  // Where a trace file would appear in the test directory.
  const std::string path = TestDir() + "/trace.txt";
  {
    Trace trace;
    // An empty trace file name: the run must not create a file at path.
    _TraceFileName = "";
    ASSERT_EQ(S_OK, RunSingle(session, list1, list2));
    EXPECT_FALSE(duvtest::FileExists(path));
    // A file that cannot be opened loses the lines, not the result.
    _TraceFileName = (TestDir() + "/missing/trace.txt").c_str();
    MallocText buffer;
    // The unopenable trace file costs only the lines: the list run still succeeds.
    ASSERT_EQ(S_OK, RunList(session, list1, {&list2}, buffer));
    // The merged buffer is still filled and reads back with a count of one for the single index.
    EXPECT_EQ(1, ReadGeneralInfos(buffer.text).count);
  }
  // Trying to open the trace file did not create the missing directory.
  EXPECT_FALSE(duvtest::FileExists(TestDir() + "/missing"));
}

}  // namespace
