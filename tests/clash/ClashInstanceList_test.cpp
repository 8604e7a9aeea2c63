// The list form of clash instance generation: one analysis per modified product, results merged into one text.
#include "ClashSession.h"
#include "ExpImpTestPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace clashtest;

namespace {

// The list form with text output; iArray may hold null entries.
HRESULT RunList(Session& ioSession, const DUVListValDUVBaseUnknown_var& iList1,
                std::vector<DUVListValDUVBaseUnknown_var*> iArray, int iNbLists, char*& oBuffer) {
  // An empty vector is passed as a null array rather than as a pointer to no entries, so the call
  // sees no array at all.
  DUVListValDUVBaseUnknown_var** array = iArray.empty() ? nullptr : iArray.data();
  // The list form must leave this string alone; the check after the call catches any write to it.
  DUVUnicodeString text("untouched");
  HRESULT hr = DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, iList1, array, iNbLists, oBuffer, text,
                                                    DUVListValDUVUnicodeString());
  EXPECT_EQ("untouched", text.ToStdString());
  return hr;
}

// A session of modified products M1, M2 and impacted products: X clashes M1; Y touches M2, Z clashes M2.
struct Assembly {
  // Declared first, so the session exists before the products are made in the constructor and
  // outlives them.
  Session session;
  DUVProduct_var m1, m2, x, y, z;
  Assembly() {
    // Cubes of edge 2: on x, M1 spans [0,2] and X [1,3] (overlap 1), while M2 spans [10,12] and Y
    // [12,14] (touching). Z is raised 1.5 in y, so it overlaps M2 by 0.5.
    m1 = session.Product("M1", "P-M1", {Cube(0, 0, 0, 2)});
    m2 = session.Product("M2", "P-M2", {Cube(10, 0, 0, 2)});
    x = session.Product("X", "P-X", {Cube(1, 0, 0, 2)});
    y = session.Product("Y", "P-Y", {Cube(12, 0, 0, 2)});
    z = session.Product("Z", "P-Z", {Cube(10, 1.5, 0, 2)});
  }
};

TEST(ClashInstanceList, EachModifiedProductAgainstItsImpactedProductsMergedIntoOneText) {
  // The depth 7 and language 5 set here are what the end of the test expects to find again.
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1, assembly.m2});
  DUVListValDUVBaseUnknown_var impacted1 = ListOf({assembly.x, assembly.y}),
                               impacted2 = ListOf({assembly.y, assembly.z});
  MallocText buffer;
  // Index 0 pairs M1 with X and Y, index 1 pairs M2 with Y and Z; M1 is never compared with Y or
  // Z, and M2 never with X.
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text));
  ASSERT_NE(nullptr, buffer.text);
  // Contacts are reported in this form; each index compares its own modified product only.
  EXPECT_EQ((std::vector<std::string>{"clash M1/X 1.000000", "contact M2/Y 0.000000", "clash M2/Z 0.500000"}),
            Interferences(ParseText(buffer.text)));
  const GeneralInfos infos = ReadGeneralInfos(buffer.text);
  EXPECT_EQ("ClashElement", infos.root);
  EXPECT_EQ("Clash.1", infos.name);
  // The count adds the interferences of both indexes: one from the first, two from the second.
  EXPECT_EQ(3, infos.count);
  EXPECT_TRUE(assembly.session.Clean());
  EXPECT_EQ(7, Settings::Depth());
  EXPECT_EQ(5, Settings::Language());
}

TEST(ClashInstanceList, NoIndexGivesTheBlankResultWithSuccess) {
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1});
  // A zero and a negative count both take the path that runs no index.
  for (int count : {0, -3}) {
    SCOPED_TRACE(count);
    MallocText buffer;
    ASSERT_EQ(S_OK, RunList(assembly.session, modified, {}, count, buffer.text));
    ASSERT_NE(nullptr, buffer.text);
    // The blank result has an empty name, no interference and the status "not computed".
    EXPECT_EQ("ClashElement()[ClashResult(Name=,NbInterf=0,Status=not computed)]", Describe(ParseText(buffer.text)));
    // The DOM of the generation stays null.
    DOM_Document merged = ParseText("<Sentinel/>");
    DUVDocument* raw = assembly.session.raw;
    // A null array through the test peer still succeeds, and it overwrites the sentinel document
    // with a null one.
    EXPECT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Generate(raw, modified, nullptr, count, merged));
    EXPECT_TRUE(merged.isNull());
  }
  EXPECT_TRUE(assembly.session.Clean());
  EXPECT_EQ(7, Settings::Depth());
}

TEST(ClashInstanceList, AnIndexWithoutImpactedProductsComputesNothingAndLeavesNothing) {
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1, assembly.m2});
  // A default-constructed list is empty, so the first index has nothing to compare M1 with.
  DUVListValDUVBaseUnknown_var none, impacted2 = ListOf({assembly.z});
  MallocText buffer;
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {&none, &impacted2}, 2, buffer.text));
  EXPECT_EQ((std::vector<std::string>{"clash M2/Z 0.500000"}), Interferences(ParseText(buffer.text)));
  // The clash name still advances for the first index, so the only exported clash is the second
  // one.
  EXPECT_EQ("Clash.2", ReadGeneralInfos(buffer.text).name);  // the first index's clash exported nothing
  EXPECT_TRUE(assembly.session.Clean());

  // Only such indexes: nothing merged, the blank result.
  MallocText blank;
  // A single index whose list is empty: nothing is merged and the blank result comes back.
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {&none}, 1, blank.text));
  EXPECT_EQ(0, ReadGeneralInfos(blank.text).count);
  EXPECT_TRUE(assembly.session.Clean());
}

TEST(ClashInstanceList, AFailedIndexIsMergedAsFailedAndOnlyTheLastResultCounts) {
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1, assembly.m2});
  DUVListValDUVBaseUnknown_var impacted1 = ListOf({assembly.x}), impacted2 = ListOf({assembly.z});
  // The first index cannot place M1.
  assembly.m1->SetPositionResult(E_FAIL);
  MallocText buffer;
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text));
  DOM_Document merged = ParseText(buffer.text);
  EXPECT_EQ((std::vector<std::string>{"clash M2/Z 0.500000"}), Interferences(merged));
  DOM_Element result(merged.getDocumentElement().getFirstChild());
  // The failed first index leaves its status and message in the merged result, while the
  // interference comes only from the second index.
  EXPECT_EQ("failed", result.getAttribute("Status").toUTF8());
  EXPECT_EQ("product 'M1': its position cannot be read", result.getAttribute("Message").toUTF8());
  EXPECT_TRUE(assembly.session.Clean());

  // The last index failing fails the whole call; the merged text still says what was found and why it failed.
  assembly.m1->SetPositionResult(S_OK);
  // The failure is moved to the last index to see how it decides the returned result.
  assembly.m2->SetPositionResult(E_FAIL);
  MallocText failed;
  // Only the last index's result decides the HRESULT; here the merged text still holds M1/X from
  // the first index.
  EXPECT_EQ(E_FAIL, RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, failed.text));
  ASSERT_NE(nullptr, failed.text);
  merged = ParseText(failed.text);
  EXPECT_EQ((std::vector<std::string>{"clash M1/X 1.000000"}), Interferences(merged));
  result = DOM_Element(merged.getDocumentElement().getFirstChild());
  EXPECT_EQ("failed", result.getAttribute("Status").toUTF8());
  EXPECT_EQ("product 'M2': its position cannot be read", result.getAttribute("Message").toUTF8());
  EXPECT_TRUE(assembly.session.Clean());
  EXPECT_EQ(7, Settings::Depth());
}

TEST(ClashInstanceList, MissingEntriesOfTheArrayOrOfTheFirstListAreEmptyLists) {
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var impacted = ListOf({assembly.x, assembly.z});
  // A first list shorter than the array: the second index has no modified product.
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1});
  MallocText buffer;
  // The second index has no modified product; Z lies near M2's place, far from M1's cube at [0,2],
  // so only M1/X is reported.
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {&impacted, &impacted}, 2, buffer.text));
  EXPECT_EQ((std::vector<std::string>{"clash M1/X 1.000000"}), Interferences(ParseText(buffer.text)));
  // An empty first list: nothing to compare anywhere.
  DUVListValDUVBaseUnknown_var empty;
  MallocText nothing;
  ASSERT_EQ(S_OK, RunList(assembly.session, empty, {&impacted}, 1, nothing.text));
  EXPECT_EQ(0, ReadGeneralInfos(nothing.text).count);
  // Null entries, or no array at all.
  MallocText nulls;
  // A null entry in the array is taken as an empty list.
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {nullptr}, 1, nulls.text));
  EXPECT_EQ(0, ReadGeneralInfos(nulls.text).count);
  MallocText noArray;
  // An empty vector reaches the call as a null array, with a count of 1.
  ASSERT_EQ(S_OK, RunList(assembly.session, modified, {}, 1, noArray.text));
  EXPECT_EQ(0, ReadGeneralInfos(noArray.text).count);
  EXPECT_TRUE(assembly.session.Clean());
}

TEST(ClashInstanceList, FailuresBeforeTheFirstIndexOrAtEveryIndex) {
  FaultGuard guard;
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1, assembly.m2});
  DUVListValDUVBaseUnknown_var impacted1 = ListOf({assembly.x}), impacted2 = ListOf({assembly.z});
  // Three points met before any index can produce a result; failing any one of them gives E_FAIL
  // and no text.
  const char* points[] = {"DUVIAProductDocument::RootProduct", "DUVIAProduct::GetTechnologicalObject",
                          "DUVIAClashes::AddClash"};
  for (const char* point : points) {
    SCOPED_TRACE(point);
    DUVFaultInjection::Arm(point, DUVFaultMode::Fail);
    // Starting from a non-null buffer shows that the call writes null rather than leaving the
    // pointer alone.
    char sentinel[] = "sentinel";
    char* buffer = sentinel;
    EXPECT_EQ(E_FAIL, RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer));
    EXPECT_EQ(nullptr, buffer);  // nothing was computed: no text
    DUVFaultInjection::Clear();
    EXPECT_TRUE(assembly.session.Clean());
    EXPECT_EQ(7, Settings::Depth());
    EXPECT_EQ(5, Settings::Language());
  }
  // Only the first AddClash failing: the second index still computes, and decides the result.
  HRESULT hr = E_FAIL;
  // Records the fault points of a normal run in call order, so that one given occurrence can be
  // made to fail later.
  const std::vector<std::string> reached = duvtest::RecordFaultPoints([&] {
    MallocText buffer;
    hr = RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text);
  });
  ASSERT_EQ(S_OK, hr);
  const auto firstAdd = std::find(reached.begin(), reached.end(), "DUVIAClashes::AddClash");
  ASSERT_NE(reached.end(), firstAdd);
  // The fault is tied to the first AddClash's position among the recorded points, so only the
  // first index's clash fails to be added and the second succeeds.
  const duvtest::FaultPoint fault{static_cast<int>(firstAdd - reached.begin()), *firstAdd, DUVFaultMode::Fail};
  MallocText buffer;
  fault.Run([&] { hr = RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text); });
  ASSERT_EQ(S_OK, hr);
  // Only the second index's interference is left, and its success gives S_OK for the whole call.
  EXPECT_EQ((std::vector<std::string>{"clash M2/Z 0.500000"}), Interferences(ParseText(buffer.text)));
  EXPECT_TRUE(assembly.session.Clean());
}

TEST(ClashInstanceList, AnErrorRaisedAtAnyPlatformCallLeavesTheSessionAsFound) {
  FaultGuard guard;
  Settings settings(7, 5);
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1, assembly.m2});
  DUVListValDUVBaseUnknown_var impacted1 = ListOf({assembly.x}), impacted2 = ListOf({assembly.y, assembly.z});
  HRESULT normal = E_FAIL;
  // The points of a normal run, recorded so that each can be made to raise in turn.
  const std::vector<std::string> points = duvtest::RecordFaultPoints([&] {
    MallocText buffer;
    normal = RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text);
  });
  ASSERT_EQ(S_OK, normal);
  // A floor on the number of points shows that the recording covered a full run of both indexes.
  ASSERT_GT(points.size(), 40u);
  duvtest::ForEachFaultPoint(points, DUVFaultMode::Raise, [&](const duvtest::FaultPoint& iPoint) {
    // The library's own allocation is tested on its own; the serialisation runs after the guarded generation,
    // so an error raised there reaches the caller (checked below).
    if (iPoint.name == "DUVKelXMLExpImp::malloc" || iPoint.name == "DUVXMLParser::WriteXML") return;
    Trace trace;
    MallocText buffer;
    HRESULT hr = S_OK;
    iPoint.Run([&] { hr = RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text); });
    const std::vector<std::string> lines = trace.Take();
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_EQ(nullptr, buffer.text);
    // The raised error is caught and logged, and the last trace line reports the failed
    // generation.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     "!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("!!!ERRROR, Generate Clash Instance has failed!", lines.back());
    EXPECT_TRUE(assembly.session.Clean());
    EXPECT_EQ(7, Settings::Depth());
    EXPECT_EQ(5, Settings::Language());
  });
  // An error raised while writing the text is not caught: it reaches the test, and the buffer
  // stays null.
  DUVFaultInjection::Arm("DUVXMLParser::WriteXML", DUVFaultMode::Raise);
  MallocText buffer;
  EXPECT_THROW(RunList(assembly.session, modified, {&impacted1, &impacted2}, 2, buffer.text), DUVError);
  DUVFaultInjection::Clear();
  EXPECT_EQ(nullptr, buffer.text);
  EXPECT_TRUE(assembly.session.Clean());
  EXPECT_EQ(7, Settings::Depth());
  EXPECT_EQ(5, Settings::Language());
}

TEST(ClashInstanceList, BufferThatCannotBeAllocatedIsNullWithAnError) {
  FaultGuard guard;
  Settings settings;
  Assembly assembly;
  DUVListValDUVBaseUnknown_var modified = ListOf({assembly.m1});
  DUVListValDUVBaseUnknown_var impacted = ListOf({assembly.x});
  // A failed allocation of the text buffer gives E_OUTOFMEMORY and a null buffer.
  DUVFaultInjection::Arm("DUVKelXMLExpImp::malloc", DUVFaultMode::Fail);
  char sentinel[] = "sentinel";
  char* buffer = sentinel;
  EXPECT_EQ(E_OUTOFMEMORY, RunList(assembly.session, modified, {&impacted}, 1, buffer));
  EXPECT_EQ(nullptr, buffer);
  // No blank result to hand back either.
  DUVFaultInjection::Arm("DUVSiMuXMLServices::FlushBlankClash", DUVFaultMode::Fail);
  buffer = sentinel;
  EXPECT_EQ(E_FAIL, RunList(assembly.session, modified, {}, 0, buffer));
  EXPECT_EQ(nullptr, buffer);
}

}  // namespace
