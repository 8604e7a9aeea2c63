// The single form of clash instance generation: real geometry, the result document and its text, the document
// and settings left as found on every path, failures reported.
#include "ClashSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace clashtest;

namespace {

// Runs the DOM form.
HRESULT RunDOM(Session& ioSession, const DUVListValDUVBaseUnknown_var& iList1,
               const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oDocument,
               const DUVListValDUVUnicodeString& iPDMIds = DUVListValDUVUnicodeString()) {
  // The DOM form must leave the string argument alone; the check after the call catches any write
  // to it.
  DUVUnicodeString text("untouched");
  HRESULT hr = DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, iList1, iList2, oDocument, text, iPDMIds);
  EXPECT_EQ("untouched", text.ToStdString());
  return hr;
}

// Runs the text form.
HRESULT RunText(Session& ioSession, const DUVListValDUVBaseUnknown_var& iList1,
                const DUVListValDUVBaseUnknown_var& iList2, char*& oBuffer) {
  // Any value the text form writes into this string is ignored.
  DUVUnicodeString text;
  return DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, iList1, iList2, oBuffer, text,
                                              DUVListValDUVUnicodeString());
}

// A document that no operation makes, to see whether an out-parameter was assigned.
DOM_Document Sentinel() { return ParseText("<Sentinel/>"); }

// One pair of overlapping cubes, with the editor's selection and object sets filled beforehand,
// checks the whole result document and what is left after the run.
TEST(ClashInstance, OverlappingBoxesGiveOneClashAndTheSessionIsLeftAsFound) {
  Settings settings(7, 5);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVFrmEditor_var editor = session.Editor();
  // The selection and sets B and C hold products before the run, so that their state afterwards
  // can be compared.
  editor->GetCSO()->Add(DUVBaseUnknown_var(a.Get()));
  editor->GetObjectSetB()->Add(DUVBaseUnknown_var(a.Get()));
  editor->GetObjectSetC()->Add(DUVBaseUnknown_var(b.Get()));

  DUVListValDUVBaseUnknown_var list1 = ListOf({a}), list2 = ListOf({b});
  DUVListValDUVUnicodeString ids;
  ids.Append("P-A");  // not a filter: the clash stays
  DOM_Document result;
  ASSERT_EQ(S_OK, RunDOM(session, list1, list2, result, ids));
  // The depth is there: "AutoComputeDepth" was 1 while computing.
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Name=Clash.1,NbInterf=1,NbUnchecked=0,Status=computed)"
      "[Interference(Alias1=A,Alias2=B,DirX=1.000000,DirY=0.000000,DirZ=0.000000,Figure=1.000000,Kind=clash,"
      "PDMId1=P-A,PDMId2=P-B,X=1.500000,Y=1.000000,Z=1.000000)]]",
      Describe(result));
  // The general information read back from the serialised text must agree with the DOM.
  const GeneralInfos infos = ReadGeneralInfos(ToText(result));
  EXPECT_EQ("ClashElement", infos.root);
  EXPECT_EQ("Clash.1", infos.name);
  EXPECT_EQ(1, infos.count);

  EXPECT_TRUE(session.Clean());
  EXPECT_EQ(7, Settings::Depth());
  EXPECT_EQ(5, Settings::Language());
  // The selection and both object sets, filled before the run, are empty afterwards; the selection
  // was notified exactly once, and the caller's lists still hold their two products.
  EXPECT_EQ(0, editor->GetCSO()->Size());
  EXPECT_EQ(1, editor->GetCSO()->NotificationCount());
  EXPECT_EQ(0, editor->GetObjectSetB()->Size());
  EXPECT_EQ(0, editor->GetObjectSetC()->Size());
  EXPECT_EQ(2, list1.Size() + list2.Size());
}

// One geometry case: indexes into the session's products for each list, and the expected
// interference lines in order.
struct GeometryCase {
  const char* name;
  std::vector<int> list1, list2;  // positions in the session's products A, B, C, D
  std::vector<std::string> expected;
};

// Lets the test framework print a case by its name alone.
void PrintTo(const GeometryCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class ClashInstanceGeometry : public ::testing::TestWithParam<GeometryCase> {};

// A: [0,2]^3; B overlaps A; C touches A; D lies inside A; E is a bar turned a quarter about z reaching down into
// A; F lies far away.
TEST_P(ClashInstanceGeometry, ExpectedInterferences) {
  // Depth and language 0 for every case; the end of the test checks that the depth is 0 again.
  const GeometryCase& c = GetParam();
  Settings settings(0, 0);
  Session session;
  // Products are created in this order, so the indexes in each case follow it: A is 0 and F is 5.
  const DUVProduct_var products[] = {
      session.Product("A", "P-A", {Cube(0, 0, 0, 2)}),
      session.Product("B", "P-B", {Cube(1.5, 0, 0, 2)}),
      session.Product("C", "P-C", {Cube(0, 2, 0, 2)}),
      session.Product("D", "P-D", {Cube(0.5, 0.5, 0.5, 1)}),
      session.Product("E", "P-E", {{V3{0, 0, 0}, V3{10, 1, 1}}}, QuarterTurnZ(0.25, 0, 0.5)),
      session.Product("F", "P-F", {Cube(50, 50, 50)})};
  // Each list is built from the chosen indexes, so repeated or shared products can appear in both
  // lists.
  DUVListValDUVBaseUnknown_var list1, list2;
  for (int i : c.list1) list1.Append(DUVBaseUnknown_var(products[i].Get()));
  for (int i : c.list2) list2.Append(DUVBaseUnknown_var(products[i].Get()));
  DOM_Document result;
  ASSERT_EQ(S_OK, RunDOM(session, list1, list2, result));
  EXPECT_EQ(c.expected, Interferences(result));
  EXPECT_TRUE(session.Clean());
  EXPECT_EQ(0, Settings::Depth());
}

// Overlap: A spans [0,2] and B [1.5,3.5] on x, giving 0.5. C only shares a face with A, so nothing
// is reported. With an empty second list, the first list is compared within itself, and the order
// of its products decides "B/A". A product in both lists is neither compared with itself nor
// reported twice.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ClashInstanceGeometry,
    ::testing::Values(
        GeometryCase{"Overlap", {0}, {1}, {"clash A/B 0.500000"}},
        GeometryCase{"TouchingIsNoInterference", {0}, {2}, {}},
        GeometryCase{"Containment", {0}, {3}, {"containment A/D 0.500000"}}, GeometryCase{"Disjoint", {0, 1}, {5}, {}},
        GeometryCase{"TurnedAndMovedBar", {4}, {0}, {"clash E/A 0.250000"}},
        GeometryCase{"FirstListAmongItself", {2, 1, 0, 3, 5}, {}, {"clash B/A 0.500000", "containment A/D 0.500000"}},
        GeometryCase{"ProductInBothListsIsNotPairedWithItselfNorTwice", {0, 1}, {1, 0}, {"clash A/B 0.500000"}},
        GeometryCase{"EmptyFirstList", {}, {0, 1}, {}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// The text form must give the same bytes as the DOM form's document serialised, for equal but
// separate sessions.
TEST(ClashInstance, TextFormHandsBackTheSameDocumentAsNulTerminatedMallocText) {
  Settings settings(7, 5);
  std::string fromDOM;
  {
    Session session;
    DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                                 list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    DOM_Document result;
    ASSERT_EQ(S_OK, RunDOM(session, list1, list2, result));
    fromDOM = ToText(result);
  }
  Session session;
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                               list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
  MallocText buffer;
  ASSERT_EQ(S_OK, RunText(session, list1, list2, buffer.text));
  ASSERT_NE(nullptr, buffer.text);
  // The text is NUL-terminated, since it is read back as a C string.
  EXPECT_EQ(fromDOM, std::string(buffer.text));
  EXPECT_EQ(1, ReadGeneralInfos(buffer.text).count);
  EXPECT_TRUE(session.Clean());
  EXPECT_EQ(7, Settings::Depth());
  EXPECT_EQ(5, Settings::Language());
}

TEST(ClashInstance, NonAsciiAliasesTravelIntact) {
  Settings settings;
  Session session;
  // A non-ASCII alias and one with XML special characters must come back unchanged after
  // serialising and parsing.
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("\xC3\x89"
                                                               "crou",
                                                               "P-1", {Cube(0, 0, 0, 2)})}),
                               list2 = ListOf({session.Product("Vis<&>\"", "P-2", {Cube(1, 0, 0, 2)})});
  MallocText buffer;
  ASSERT_EQ(S_OK, RunText(session, list1, list2, buffer.text));
  EXPECT_EQ((std::vector<std::string>{"clash \xC3\x89"
                                      "crou/Vis<&>\" 1.000000"}),
            Interferences(ParseText(buffer.text)));
}

// --- Failures: result, out-parameters, and the session as found ---

struct FailureCase {
  // The case name, also used as the test's name.
  const char* name;
  std::function<void(Session&)> arrange;  // breaks something before the run
  // The HRESULT expected from both forms.
  HRESULT expected;
  bool assigned;      // whether the DOM form assigns its out-parameter
  std::string trace;  // a line the trace must hold
};

void PrintTo(const FailureCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class ClashInstanceFailures : public ::testing::TestWithParam<FailureCase> {};

// Each case runs both forms on fresh sessions and checks the result, the out-parameter, the
// settings and the trace.
TEST_P(ClashInstanceFailures, ReportedWithTheSessionAndSettingsAsFound) {
  const FailureCase& c = GetParam();
  FaultGuard guard;
  std::string fromDOM;  // the text of the document the DOM form assigned
  // The DOM form runs first, so fromDOM is set before the text form compares its buffer with it.
  for (bool textForm : {false, true}) {
    SCOPED_TRACE(textForm ? "text form" : "DOM form");
    Settings settings(7, 5);
    Trace trace;
    Session session;
    DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                                 list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    c.arrange(session);
    // Read after arrange, so that what must be restored is the state the run began from.
    const int depth = Settings::Depth(), language = Settings::Language();
    if (textForm) {
      // The text form hands back what the DOM form assigned, also on failure; nothing otherwise.
      char sentinel[] = "sentinel";
      char* buffer = sentinel;
      EXPECT_EQ(c.expected, RunText(session, list1, list2, buffer));
      // The sentinel must be replaced: by null, or by a newly allocated text.
      ASSERT_NE(sentinel, buffer);
      if (c.assigned) {
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(fromDOM, std::string(buffer));
      } else {
        EXPECT_EQ(nullptr, buffer);
      }
      // Freeing null does nothing, so this holds on both branches.
      std::free(buffer);
    } else {
      DOM_Document result = Sentinel();
      const DOM_Document before = result;
      EXPECT_EQ(c.expected, RunDOM(session, list1, list2, result));
      // The document is compared by identity with the sentinel, so a write to the out-parameter
      // counts as assigned.
      EXPECT_EQ(c.assigned, result != before);
      if (result != before) fromDOM = ToText(result);
    }
    DUVFaultInjection::Clear();
    EXPECT_TRUE(session.Clean());
    EXPECT_EQ(depth, Settings::Depth());
    EXPECT_EQ(language, Settings::Language());
    const std::vector<std::string> lines = trace.Take();
    // An empty trace in a case means that no log line is required.
    if (!c.trace.empty()) {
      EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), c.trace));
    }
  }
}

void Fail(const char* iPoint) { DUVFaultInjection::Arm(iPoint, DUVFaultMode::Fail); }
void Raise(const char* iPoint) { DUVFaultInjection::Arm(iPoint, DUVFaultMode::Raise); }
// The line logged when a raised error is caught during generation.
const char* const kCaught = "!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance";

// Only a failing compute or a missing specification interface assign a document, and only a
// missing settings repository still succeeds. The last column is a line the trace must hold.
INSTANTIATE_TEST_SUITE_P(
    Paths, ClashInstanceFailures,
    ::testing::Values(
        FailureCase{"NoRootProduct", [](Session&) { Fail("DUVIAProductDocument::RootProduct"); }, E_FAIL, false,
                    "!!!! Cannot retrieve ZANWorkbench"},
        FailureCase{"NoClashesObject", [](Session& s) { s.doc->SetTechnologicalObject("Clashes", nullptr); }, E_FAIL,
                    false, "!!!! Cannot retrieve DUVIAZANWorkbench"},
        FailureCase{"NoClashCollection", [](Session& s) { s.Clashes()->RemoveInterface<DUVIAClashes>(); }, E_FAIL,
                    false, "!!!! Cannot retrieve DUVIAClashes"},
        FailureCase{"AddClashFails", [](Session&) { Fail("DUVIAClashes::AddClash"); }, E_FAIL, false,
                    "!!!! Cannot add DUVIClash New Clash Object"},
        FailureCase{"ComputeFails", [](Session&) { Fail("DUVIAClash::Compute"); }, E_FAIL, true, ""},
        FailureCase{"NoListContainer", [](Session& s) { s.doc->SetContainer("DUVSimListCont", nullptr); }, E_FAIL,
                    false, kCaught},
        FailureCase{"ListsWithoutExplicitInterface",
                    [](Session& s) { s.Lists()->WithdrawFromNewLists(DUVISiListExplicit::ClassId()); }, E_FAIL, false,
                    kCaught},
        FailureCase{"NoResultFeature", [](Session&) { Fail("DUVISiITFClash::GetResultFeature"); }, E_FAIL, false,
                    kCaught},
        FailureCase{"NoSpecificationInterface",
                    [](Session& s) { s.Clashes()->WithdrawFromNewClashes(DUVISiITFClash::ClassId()); }, E_FAIL, true,
                    "ERROR, QI on DUVISpecObject FAILED!!"},
        FailureCase{"NoExportInterface",
                    [](Session& s) { s.Clashes()->WithdrawFromNewClashes(DUVIDMUDBIntegration::ClassId()); }, E_FAIL,
                    false, "About to Reset Settings"},
        FailureCase{"ExportGivesNothing", [](Session&) { Fail("DUVIDMUDBIntegration::ExportToDOM"); }, E_FAIL, false,
                    "About to Reset Settings"},
        FailureCase{"ComputeRaises", [](Session&) { Raise("DUVIAClash::Compute"); }, E_FAIL, false, kCaught},
        FailureCase{"ExportRaises", [](Session&) { Raise("DUVIDMUDBIntegration::ExportToDOM"); }, E_FAIL, false,
                    kCaught},
        FailureCase{"NoClashRepository", [](Session&) { DUVSettingRepository::Drop("Clash"); }, S_OK, true, ""},
        FailureCase{"NoKnowledgeRepository", [](Session&) { DUVSettingRepository::Drop("Knowledge"); }, S_OK, true,
                    "!!!!Cannot Get Knowledge Rpository Settings"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Dropping one repository must leave its committed value untouched, and the other setting must
// still be restored after the run.
TEST(ClashInstance, AMissingRepositoryLeavesItsSettingAloneAndTheOtherRestored) {
  for (const char* missing : {"Clash", "Knowledge"}) {
    SCOPED_TRACE(missing);
    Settings settings(7, 5);
    Session session;
    DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                                 list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    // A handle kept from before the drop lets the test read the committed value afterwards.
    DUVSettingRepository_var kept = DUVSettingRepository::GetRepository(missing, 0, 1, nullptr);
    DUVSettingRepository::Drop(missing);
    DOM_Document result;
    ASSERT_EQ(S_OK, RunDOM(session, list1, list2, result));
    // Without the "Clash" repository nobody asked for the depth.
    EXPECT_EQ((std::vector<std::string>{std::string(missing) == "Clash" ? "clash A/B -" : "clash A/B 1.000000"}),
              Interferences(result));
    int value = 0;
    if (std::string(missing) == "Clash") {
      ASSERT_TRUE(kept->Committed("AutoComputeDepth", value));
      EXPECT_EQ(7, value);
      EXPECT_EQ(5, Settings::Language());
    } else {
      ASSERT_TRUE(kept->Committed("ExtendedLanguage", value));
      EXPECT_EQ(5, value);
      EXPECT_EQ(7, Settings::Depth());
    }
  }
}

TEST(ClashInstance, ASettingThatCouldNotBeReadIsZeroAfterwards) {
  FaultGuard guard;
  Settings settings(7, 5);
  Session session;
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                               list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
  // Every read of a setting fails for this run, and the run still succeeds.
  Fail("DUVSettingRepository::ReadSetting");
  DOM_Document result;
  ASSERT_EQ(S_OK, RunDOM(session, list1, list2, result));
  DUVFaultInjection::Clear();
  // A setting that could not be read is 0 after the run, not its value from before.
  EXPECT_EQ(0, Settings::Depth());
  EXPECT_EQ(0, Settings::Language());
}

TEST(ClashInstance, ComputeFailureStillExportsTheFailedResultInBothForms) {
  for (bool textForm : {false, true}) {
    SCOPED_TRACE(textForm ? "text form" : "DOM form");
    Settings settings;
    Session session;
    DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
    DUVListValDUVBaseUnknown_var list1 = ListOf({a}), list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    // A's position cannot be read, so the compute fails; the failed result, with its message and
    // no interference, is still exported with E_FAIL.
    a->SetPositionResult(E_FAIL);
    DOM_Document result;
    if (textForm) {
      MallocText buffer;
      EXPECT_EQ(E_FAIL, RunText(session, list1, list2, buffer.text));
      ASSERT_NE(nullptr, buffer.text);
      result = ParseText(buffer.text);
    } else {
      EXPECT_EQ(E_FAIL, RunDOM(session, list1, list2, result));
    }
    EXPECT_EQ(
        "ClashElement(Version=1.1)[ClashResult(Message=product 'A': its position cannot be read,Name=Clash.1,"
        "NbInterf=0,Status=failed)]",
        Describe(result));
    EXPECT_TRUE(session.Clean());
  }
}

// A selected product without shape, or with a shape file that cannot be read, is listed and the rest computed.
TEST(ClashInstance, ProductsThatCouldNotBeCheckedAreListedAndTheRestIsComputed) {
  Settings settings;
  Session session;
  // A product whose cube clashes with Base, later given a second shape that cannot be read.
  DUVProduct_var guard = session.Product("Guard", "P-G", {Cube(0, 0, 0, 2)});
  DUVBaseUnknown_var rep;
  // A file whose only line is a face, with no vertex lines before it.
  const std::string broken = PutFile("cover.obj", "f 1 2 3\n");
  ASSERT_EQ(S_OK, DUVIProduct_var(guard)->AddShapeRepresentation("wvt", broken.c_str(), "Cover", rep, 1));
  DUVListValDUVBaseUnknown_var list1 = ListOf({guard, session.Product("Frame", "P-F", {})}),
                               list2 = ListOf({session.Product("Base", "P-B", {Cube(1, 0, 0, 2)})});
  MallocText buffer;
  ASSERT_EQ(S_OK, RunText(session, list1, list2, buffer.text));
  const DOM_Document result = ParseText(buffer.text);
  // The unreadable cover does not stop the product's cube from being compared: the clash is still
  // found.
  EXPECT_EQ((std::vector<std::string>{"clash Guard/Base 1.000000"}), Interferences(result));
  const GeneralInfos infos = ReadGeneralInfos(buffer.text);
  EXPECT_EQ(1, infos.count);
  // Two unchecked products: the guard with its unreadable cover, and the frame with no shape at
  // all.
  EXPECT_EQ(2, infos.unchecked);
  const DOM_Element clashResult(result.getDocumentElement().getFirstChild());
  EXPECT_EQ("computed", clashResult.getAttribute("Status").toUTF8());
  // After the interference: the guard, whose cover (named with the file the user gave) could not be read, then the
  // frame without shape.
  const DOM_Element first(clashResult.getFirstChild().getNextSibling()), second(first.getNextSibling());
  // The reason starts with the shape's name and the file path; the reader's own message after them
  // is not fixed, so only its presence is checked.
  const std::string named = "shape \"Cover\" in " + broken + ": ", reason = first.getAttribute("Reason").toUTF8();
  EXPECT_EQ("Unchecked", first.getTagName().toUTF8());
  EXPECT_EQ("Guard", first.getAttribute("Alias").toUTF8());
  EXPECT_EQ("P-G", first.getAttribute("PDMId").toUTF8());
  EXPECT_EQ(0u, reason.find(named)) << reason;
  EXPECT_GT(reason.size(), named.size()) << "what is wrong with the file";
  EXPECT_EQ("Unchecked(Alias=Frame,PDMId=P-F,Reason=has no shape)", Describe(second));
  EXPECT_TRUE(session.Clean());
}

TEST(ClashInstance, NullOrEmptyDocumentIsAnError) {
  Settings settings(7, 5);
  DUVDocument* none = nullptr;
  DUVListValDUVBaseUnknown_var empty;
  DUVUnicodeString text;
  DOM_Document result;
  // A null document fails at once and leaves the out-parameter unassigned.
  EXPECT_EQ(E_FAIL,
            DUVKelXMLExpImp::CreateClashInstance(none, empty, empty, result, text, DUVListValDUVUnicodeString()));
  EXPECT_TRUE(result.isNull());
  // A document that is not set up for clashes at all.
  DUVDocument_var bare = DUVDocument_var::Adopt(DUVDocument::Create());
  DUVDocument* raw = bare.Get();
  EXPECT_EQ(E_FAIL,
            DUVKelXMLExpImp::CreateClashInstance(raw, empty, empty, result, text, DUVListValDUVUnicodeString()));
  // Even this early failure leaves the depth setting as it was.
  EXPECT_EQ(7, Settings::Depth());
}

// Every platform call of a normal run, made to raise in turn: the error is caught and nothing is left behind.
TEST(ClashInstance, AnErrorRaisedAtAnyPlatformCallLeavesTheSessionAsFound) {
  // The points of one normal run are recorded in their own session; each replay below uses a fresh
  // session.
  FaultGuard guard;
  Settings settings(7, 5);
  std::vector<std::string> points;
  {
    Session session;
    DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                                 list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    DOM_Document result;
    HRESULT hr = E_FAIL;
    points = duvtest::RecordFaultPoints([&] { hr = RunDOM(session, list1, list2, result); });
    ASSERT_EQ(S_OK, hr);
  }
  // A floor on the number of points shows that the recording covered a full run.
  ASSERT_GT(points.size(), 20u);
  duvtest::ForEachFaultPoint(points, DUVFaultMode::Raise, [](const duvtest::FaultPoint& iPoint) {
    Session session;
    // Unlike the recording run, the selection already holds the root product when each replay
    // starts.
    session.Editor()->GetCSO()->Add(DUVBaseUnknown_var(session.doc->Root().Get()));
    DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                                 list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    DOM_Document result;
    // The check sits inside Run, so it is made while the fault is armed.
    iPoint.Run([&] { EXPECT_EQ(E_FAIL, RunDOM(session, list1, list2, result)); });
    EXPECT_TRUE(session.Clean());
    EXPECT_EQ(7, Settings::Depth());
    EXPECT_EQ(5, Settings::Language());
  });
}

// The same calls made to fail in turn: never a crash, and success only with a result.
TEST(ClashInstance, APlatformCallFailingAnywhereNeverGivesSuccessWithoutResult) {
  // Any failing call must give either an error or a buffer that holds a result; success without a
  // buffer is never allowed.
  FaultGuard guard;
  Settings settings(7, 5);
  // One run on a fresh session (iFault: the point made to fail; none: a normal run, whose points are recorded).
  const auto run = [](const duvtest::FaultPoint* iFault) {
    Session session;
    DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                                 list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
    MallocText buffer;
    HRESULT hr = E_FAIL;
    const auto compute = [&] { hr = RunText(session, list1, list2, buffer.text); };
    std::vector<std::string> points;
    // With a fault, the run replays under it; without one, it records the points of a normal run
    // for the replays.
    if (iFault) iFault->Run(compute);
    else points = duvtest::RecordFaultPoints(compute);
    // A success must come with a buffer whose root element is ClashElement.
    if (SUCCEEDED(hr)) {
      EXPECT_NE(nullptr, buffer.text);
      if (buffer.text) {
        EXPECT_EQ("ClashElement", ReadGeneralInfos(buffer.text).root);
      }
    } else if (buffer.text) {
      // A failure hands back at most the result the platform made of it: never a computed one.
      EXPECT_NE(
          "computed",
          DOM_Element(ParseText(buffer.text).getDocumentElement().getFirstChild()).getAttribute("Status").toUTF8());
    }
    // Empty for every replay; only the first, normal run returns points.
    return points;
  };
  // The first call records the points, then each one is made to fail in turn on a fresh session.
  duvtest::ForEachFaultPoint(run(nullptr), DUVFaultMode::Fail,
                             [&](const duvtest::FaultPoint& iPoint) { run(&iPoint); });
}

TEST(ClashInstance, BufferThatCannotBeAllocatedIsNullWithAnError) {
  FaultGuard guard;
  Settings settings;
  Session session;
  DUVListValDUVBaseUnknown_var list1 = ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)})}),
                               list2 = ListOf({session.Product("B", "P-B", {Cube(1, 0, 0, 2)})});
  // The text form's allocation of its buffer fails: E_OUTOFMEMORY, with the sentinel replaced by
  // null.
  Fail("DUVKelXMLExpImp::malloc");
  char sentinel[] = "sentinel";
  char* buffer = sentinel;
  EXPECT_EQ(E_OUTOFMEMORY, RunText(session, list1, list2, buffer));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_TRUE(session.Clean());
}

}  // namespace
