// Merging of per-pair clash result documents, and filtering of a computed analysis by PDM identifiers.
#include "ClashSession.h"
#include "ExpImpTestPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace clashtest;

namespace {

// Builds a one-result clash document whose NbInterf equals the alias count, one clash interference
// per alias with "x" as second alias; for example Result("first", {"a", "b"}) gives NbInterf=2 and
// two Interference elements.
DOM_Document Result(const char* iName, std::initializer_list<const char*> iAliases) {
  std::string text = std::string("<ClashElement><ClashResult Name=\"") + iName + "\" NbInterf=\"" +
                     std::to_string(iAliases.size()) + "\" Status=\"computed\">";
  for (const char* alias : iAliases)
    text += std::string("<Interference Kind=\"clash\" Alias1=\"") + alias + "\" Alias2=\"x\"/>";
  return ParseText((text + "</ClashResult></ClashElement>").c_str());
}

// A null entry between two results is passed over: the merged result keeps the first entry's name,
// sums the counts (2 + 1 = 3) and appends the interferences in index order.
TEST(ClashMerge, NonNullEntriesMergedInIndexOrder) {
  std::vector<DOM_Document> documents = {Result("first", {"a", "b"}), DOM_Document(), Result("third", {"c"})};
  // Snapshots taken before merging, so the checks after it show that MergeXML leaves its inputs as
  // they were.
  const std::string before0 = Describe(documents[0]), before2 = Describe(documents[2]);
  DOM_Document merged = DUVKelXMLExpImpTestPeer::MergeXML(documents.data(), 3);
  EXPECT_EQ(
      "ClashElement()[ClashResult(Name=first,NbInterf=3,Status=computed)"
      "[Interference(Alias1=a,Alias2=x,Kind=clash)Interference(Alias1=b,Alias2=x,Kind=clash)"
      "Interference(Alias1=c,Alias2=x,Kind=clash)]]",
      Describe(merged));
  EXPECT_EQ(before0, Describe(documents[0]));
  EXPECT_EQ(before2, Describe(documents[2]));
  // The merged document is a new document, not the first input grown in place.
  EXPECT_NE(merged, documents[0]);
  EXPECT_TRUE(documents[1].isNull());
  // Writes the merged document to text and reads it back through the disk parser, which must
  // report the first entry's name and the summed count of 3.
  const GeneralInfos infos = ReadGeneralInfos(ToText(merged));
  EXPECT_EQ("first", infos.name);
  EXPECT_EQ(3, infos.count);
}

// Locations and every other attribute travel unchanged; a product left unchecked by several pairs is listed once,
// after all the interferences, and counted.
TEST(ClashMerge, LocationsTravelUnchangedAndUncheckedProductsAreListedOnce) {
  // Builds a version 1.1 result holding one interference and one Unchecked entry, with NbInterf
  // and NbUnchecked both 1 to match.
  const auto result = [](const char* iName, const char* iInterference, const char* iUnchecked) {
    return ParseText((std::string("<ClashElement Version=\"1.1\"><ClashResult Name=\"") + iName +
                      "\" NbInterf=\"1\" NbUnchecked=\"1\" Status=\"computed\">" + iInterference + iUnchecked +
                      "</ClashResult></ClashElement>")
                         .c_str());
  };
  const char* const frame = "<Unchecked Alias=\"Frame\" PDMId=\"P-F\" Reason=\"has no shape\"/>";
  // The first two pairs report the same Frame entry; the expected merge lists it once, so
  // NbUnchecked is 2 (Frame, Guard) rather than the 3 a plain sum would give.
  std::vector<DOM_Document> documents = {
      result("first", "<Interference Kind=\"clash\" Alias1=\"a\" X=\"-1.250000\" Y=\"0.000000\" Z=\"3.5\"/>", frame),
      result("second",
             "<Interference Kind=\"contact\" Alias1=\"b\" X1=\"1.000000\" Y1=\"2\" Z1=\"3\" X2=\"4\" Y2=\"5\" "
             "Z2=\"6\"/>",
             frame),
      result(
          "third", "<Interference Kind=\"clash\" Alias1=\"c\" DirX=\"0.000000\" DirY=\"-1.000000\"/>",
          "<Unchecked Alias=\"Guard\" PDMId=\"P-G\" Reason=\"shape &quot;s&quot; in /r/s.wvt: holds no triangle\"/>")};
  const DOM_Document merged = DUVKelXMLExpImpTestPeer::MergeXML(documents.data(), 3);
  // Describe prints attributes sorted by name, so the expected text does not follow the input
  // order; the &quot; escapes in Guard's reason come back as plain quotes.
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Name=first,NbInterf=3,NbUnchecked=2,Status=computed)"
      "[Interference(Alias1=a,Kind=clash,X=-1.250000,Y=0.000000,Z=3.5)"
      "Interference(Alias1=b,Kind=contact,X1=1.000000,X2=4,Y1=2,Y2=5,Z1=3,Z2=6)"
      "Interference(Alias1=c,DirX=0.000000,DirY=-1.000000,Kind=clash)"
      "Unchecked(Alias=Frame,PDMId=P-F,Reason=has no shape)"
      "Unchecked(Alias=Guard,PDMId=P-G,Reason=shape \"s\" in /r/s.wvt: holds no triangle)]]",
      Describe(merged));
  const GeneralInfos infos = ReadGeneralInfos(ToText(merged));
  EXPECT_EQ(3, infos.count);
  EXPECT_EQ(2, infos.unchecked);
}

// Only null entries, a count of zero or below, and a null array each give a null document.
TEST(ClashMerge, NothingToMergeGivesANullDocument) {
  std::vector<DOM_Document> nulls(2);
  EXPECT_TRUE(DUVKelXMLExpImpTestPeer::MergeXML(nulls.data(), 2).isNull());
  std::vector<DOM_Document> one = {Result("r", {"a"})};
  EXPECT_TRUE(DUVKelXMLExpImpTestPeer::MergeXML(one.data(), 0).isNull());
  EXPECT_TRUE(DUVKelXMLExpImpTestPeer::MergeXML(one.data(), -1).isNull());
  EXPECT_TRUE(DUVKelXMLExpImpTestPeer::MergeXML(nullptr, 2).isNull());
}

// Entries whose root is not a clash element (Components, Errors) are skipped, and only the
// interferences of the second and fourth entries remain, in order.
TEST(ClashMerge, AnEntryThatDoesNotMergeIsPassedOver) {
  std::vector<DOM_Document> documents = {ParseText("<Components/>"), Result("second", {"a"}), ParseText("<Errors/>"),
                                         Result("fourth", {"b"})};
  EXPECT_EQ((std::vector<std::string>{"clash a/x -", "clash b/x -"}),
            Interferences(DUVKelXMLExpImpTestPeer::MergeXML(documents.data(), 4)));
}

// --- Filtering ---

using duvtest::Concat;
using duvtest::Lines;

// The pieces of the filter's trace: most lines are followed by an empty one.
const std::string kEnter = "->DUVKelXMLExpImp::_FilterClashesWithProductPDMIds()";
// Unlike kEnter, the leave line has no trailing parentheses; expected traces must match both
// strings exactly.
const std::string kLeave = "<-DUVKelXMLExpImp::_FilterClashesWithProductPDMIds";
// A trace line followed by the empty line the filter writes after it.
Lines Spaced(const std::string& iLine) { return {iLine, ""}; }
// The entry line, then the number of identifiers given; Start(1) matches a call with Ids({"P-D"}).
Lines Start(int iInstances) {
  return Concat({{kEnter}, Spaced("Nb of Instances to Filter:" + std::to_string(iInstances))});
}
// For example Count("after", 2) gives "Nb of Clashes after filtering:2" followed by an empty line.
Lines Count(const char* iWhen, int iClashes) {
  return Spaced("Nb of Clashes " + std::string(iWhen) + " filtering:" + std::to_string(iClashes));
}
// The identifiers of a pair looked at.
Lines Pair(const char* iFirst, const char* iSecond) {
  return Concat(
      {Spaced(std::string("IdentPDM1:(") + iFirst + ")"), Spaced(std::string("IdentPDM2:(") + iSecond + ")")});
}

// Three pairs far apart, each in clash: A/B, C/D, E/F (PDM identifiers P-A ... P-F), computed among one list.
struct Pairs {
  // Declared before analysis so it is built first and destroyed last; the analysis is made inside
  // this session.
  Session session;
  std::vector<DUVProduct_var> products;
  std::unique_ptr<Analysis> analysis;
  DUVISpecObject_var feature;

  explicit Pairs(const DUVClashServices::Options& iOptions = DUVClashServices::Options()) : session(iOptions) {
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (int i = 0; i < 6; ++i) {
      // x = 10 * (i / 2) + (i % 2) gives 0, 1, 10, 11, 20, 21 for A to F. With cubes of size 2, A
      // [0,2] and B [1,3] overlap, while B and C are 7 apart, so exactly three pairs clash.
      const double x = 10.0 * (i / 2) + (i % 2);
      products.push_back(session.Product(names[i], (std::string("P-") + names[i]).c_str(), {Cube(x, 0, 0, 2)}));
    }
    DUVListValDUVBaseUnknown_var all;
    for (const DUVProduct_var& p : products) all.Append(DUVBaseUnknown_var(p.Get()));
    // With no second list, the products are computed against each other (computation case 0 in
    // Analysis).
    analysis.reset(new Analysis(session, all, nullptr));
    // The result feature of the computed analysis, which is what the filter is given.
    feature = DUVISpecObject_var(analysis->Result());
  }
};

// Turns identifier strings into the list the filter takes, keeping their order.
DUVListValDUVUnicodeString Ids(std::initializer_list<const char*> iIds) {
  DUVListValDUVUnicodeString ids;
  for (const char* id : iIds) ids.Append(id);
  return ids;
}

TEST(ClashFilter, RemovesTheClashesOfListedProductsAndMarksTheOthers) {
  Settings settings(1, 0);
  Pairs pairs;
  // A/B, C/D and E/F before any filtering.
  ASSERT_EQ(3u, pairs.analysis->Found().size());
  Trace trace;
  ASSERT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, Ids({"P-D"})));
  // Pairs are visited E/F, then C/D, then A/B, and "Removing Clash..." follows the pair holding
  // P-D. The after count appears twice: once after filtering and once after the reimport.
  const Lines expected =
      Concat({Start(1),
              {"About to filter clashes"},
              Count("before", 3),
              Pair("P-E", "P-F"),
              Pair("P-C", "P-D"),
              {"Removing Clash..."},
              Pair("P-A", "P-B"),
              Count("after", 2),
              {"Some Clashes have been filtered", "About to Reimport clashes", "Reimport clashes finished"},
              Count("after", 2),
              {kLeave}});
  EXPECT_EQ(expected, trace.Take());
  // The analysis keeps the first and the third, in their order, each marked twice.
  const std::string marks =
      "[Attribute(Name=ProcessMode1,Type=String,Value=DAREVAD5)"
      "Attribute(Name=ProcessMode2,Type=String,Value=DAREVAD5)]";
  // Each keeps where it is.
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Name=Clash.1,NbInterf=2,NbUnchecked=0,Status=computed)"
      "[Interference(Alias1=A,Alias2=B,DirX=1.000000,DirY=0.000000,DirZ=0.000000,Figure=1.000000,Kind=clash,"
      "PDMId1=P-A,PDMId2=P-B,X=1.500000,Y=1.000000,Z=1.000000)" +
          marks +
          "Interference(Alias1=E,Alias2=F,DirX=1.000000,DirY=0.000000,DirZ=0.000000,Figure=1.000000,Kind=clash,"
          "PDMId1=P-E,PDMId2=P-F,X=21.500000,Y=1.000000,Z=1.000000)" +
          marks + "]]",
      Describe(pairs.analysis->Export()));
}

// The filter takes out interferences; the products the computation could not check stay listed, those of listed
// products too: that a product went unchecked is not one of its clashes, and leaving it out would hide it.
TEST(ClashFilter, UncheckedProductsStayListed) {
  // Settings with depth 1 and extended language 0.
  Settings settings(1, 0);
  Session session;
  // G and H have no boxes, so the computation lists them as unchecked with "has no shape".
  DUVListValDUVBaseUnknown_var all =
      ListOf({session.Product("A", "P-A", {Cube(0, 0, 0, 2)}), session.Product("B", "P-B", {Cube(1, 0, 0, 2)}),
              session.Product("G", "P-G", {}), session.Product("H", "P-H", {})});
  Analysis analysis(session, all, nullptr);
  DUVISpecObject_var feature(analysis.Result());
  // P-A takes out the A/B clash; P-G is listed too, yet G's Unchecked entry stays.
  ASSERT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(feature, Ids({"P-A", "P-G"})));
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Name=Clash.1,NbInterf=0,NbUnchecked=2,Status=computed)"
      "[Unchecked(Alias=G,PDMId=P-G,Reason=has no shape)Unchecked(Alias=H,PDMId=P-H,Reason=has no shape)]]",
      Describe(analysis.Export()));
}

// One parameter set: a name for the test instance, the identifiers to filter by, and the
// interferences Found() should give afterwards.
struct FilterCase {
  const char* name;
  std::vector<const char*> ids;
  std::vector<std::string> remaining;
};

// Lets gtest print a case by its name alone.
void PrintTo(const FilterCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class ClashFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ClashFilterCases, RemainingClashes) {
  const FilterCase& c = GetParam();
  Settings settings(1, 0);
  Pairs pairs;
  DUVListValDUVUnicodeString ids;
  for (const char* id : c.ids) ids.Append(id);
  Trace trace;
  ASSERT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, ids));
  EXPECT_EQ(c.remaining, pairs.analysis->Found());
  const std::vector<std::string> lines = trace.Take();
  // Any case leaving fewer than three clashes must reimport exactly once; a case that removes
  // nothing must not reimport.
  const bool removed = c.remaining.size() != 3;
  EXPECT_EQ(removed ? 1 : 0, std::count(lines.begin(), lines.end(), "Reimport clashes finished"));
  const std::string after = "Nb of Clashes after filtering:" + std::to_string(c.remaining.size());
  // The after count line appears twice in every case, with the same number each time.
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), after));
  // One "Removing Clash..." per removed pair. In BothIdentifiersListedRemovedOnce, C/D holds both
  // P-C and P-D yet is removed once: 3 - 2 = 1.
  EXPECT_EQ(static_cast<long>(3 - c.remaining.size()), std::count(lines.begin(), lines.end(), "Removing Clash..."));
}

// "P-X" and "" match nothing; "p-d" and "P-D " leave C/D in place, so matching is exact, case and
// spaces included. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, ClashFilterCases,
    ::testing::Values(
        FilterCase{"NoneMatching", {"P-X", ""}, {"clash A/B 1.000000", "clash C/D 1.000000", "clash E/F 1.000000"}},
        FilterCase{"ComparedExactlyCaseIncluded",
                   {"p-d", "P-D "},
                   {"clash A/B 1.000000", "clash C/D 1.000000", "clash E/F 1.000000"}},
        FilterCase{"BothIdentifiersListedRemovedOnce", {"P-C", "P-D"}, {"clash A/B 1.000000", "clash E/F 1.000000"}},
        FilterCase{"FirstOrSecondProduct", {"P-A", "P-F"}, {"clash C/D 1.000000"}},
        FilterCase{"Everything", {"P-B", "P-C", "P-E"}, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// An empty identifier list returns S_OK at once: no recorded platform call, and a trace of only
// three lines.
TEST(ClashFilter, NothingToFilterCallsNoPlatformOperation) {
  FaultGuard guard;
  Settings settings(1, 0);
  Pairs pairs;
  Trace trace;
  DUVFaultInjection::StartRecording();
  EXPECT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, DUVListValDUVUnicodeString()));
  EXPECT_TRUE(DUVFaultInjection::Recorded().empty());
  EXPECT_EQ((std::vector<std::string>{kEnter, "Nothing to filter...", kLeave}), trace.Take());
  // Nothing at all, not even an analysis.
  DUVISpecObject_var none;
  // A null feature with an empty list also gives S_OK.
  EXPECT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(none, DUVListValDUVUnicodeString()));
}

// Unit cubes at 0 and 5 never touch, so nothing clashes. The filter returns S_FALSE, writes no
// pair lines and does not reimport.
TEST(ClashFilter, AnAnalysisWithoutClashesAnswersTheListingsCode) {
  Settings settings(1, 0);
  Session session;
  DUVListValDUVBaseUnknown_var apart =
      ListOf({session.Product("A", "P-A", {Cube(0, 0, 0)}), session.Product("B", "P-B", {Cube(5, 0, 0)})});
  Analysis analysis(session, apart, nullptr);
  DUVISpecObject_var feature(analysis.Result());
  Trace trace;
  EXPECT_EQ(S_FALSE, DUVKelXMLExpImpTestPeer::Filter(feature, Ids({"P-A"})));
  EXPECT_EQ(
      Concat(
          {Start(1), {"About to filter clashes"}, Count("before", 0), Count("after", 0), Count("after", 0), {kLeave}}),
      trace.Take());
}

TEST(ClashFilter, ListingFailureIsReturnedAfterItsTrace) {
  Settings settings(1, 0);
  Pairs pairs;
  Trace trace;
  // The clash itself rather than its result feature, so listing its interferences fails.
  DUVISpecObject_var notAResult(pairs.analysis->clash);
  // E_FAIL is returned after the error and leave lines are traced, and all three clashes remain.
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImpTestPeer::Filter(notAResult, Ids({"P-A"})));
  EXPECT_EQ(Concat({Start(1), {"ERROR: GetInterferenceFromFeature FAILED", kLeave}}), trace.Take());
  EXPECT_EQ(3u, pairs.analysis->Found().size());
}

TEST(ClashFilter, ReimportNeedsTheDocumentItsFactoryAndTheResultInterface) {
  FaultGuard guard;
  Settings settings(1, 0);
  {
    // No document: nothing reimported, the listing's code stays.
    Pairs pairs;
    // With DocumentOf failing, the call still returns the listing's S_OK but reimports nothing, so
    // the analysis keeps all three clashes.
    DUVFaultInjection::Arm("DUVILinkableObject::DocumentOf", DUVFaultMode::Fail);
    Trace trace;
    EXPECT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, Ids({"P-A"})));
    DUVFaultInjection::Clear();
    const std::vector<std::string> lines = trace.Take();
    EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "Reimport clashes finished"));
    EXPECT_EQ(3u, pairs.analysis->Found().size());
  }
  {
    // No clash factory on the document: the query's code.
    DUVClashServices::Options options;
    // Without a clash factory on the document, the query's E_NOINTERFACE is returned and nothing
    // is removed.
    options.clashFactory = false;
    Pairs pairs(options);
    EXPECT_EQ(E_NOINTERFACE, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, Ids({"P-A"})));
    EXPECT_EQ(3u, pairs.analysis->Found().size());
  }
  {
    // The result does not offer its clash result interface: the factory query's code, nothing reimported.
    Pairs pairs;
    DUVBaseUnknown_var identity(pairs.feature.Get());
    // Takes the clash result interface off the feature's object; the call still returns S_OK and
    // skips the reimport.
    dynamic_cast<DUVObject*>(identity.Get())->RemoveInterface<DUVIClashResult>();
    Trace trace;
    EXPECT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, Ids({"P-A"})));
    const std::vector<std::string> lines = trace.Take();
    EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "Reimport clashes finished"));
    EXPECT_EQ(3u, pairs.analysis->Found().size());
  }
  {
    // The reimport fails: its code.
    Pairs pairs;
    // A failing reimport returns its E_FAIL and leaves the analysis unchanged.
    DUVFaultInjection::Arm("DUVIPrivateClashFactory::ReimportClashes", DUVFaultMode::Fail);
    EXPECT_EQ(E_FAIL, DUVKelXMLExpImpTestPeer::Filter(pairs.feature, Ids({"P-A"})));
    DUVFaultInjection::Clear();
    EXPECT_EQ(3u, pairs.analysis->Found().size());
  }
}

TEST(ClashFilter, AnalysisWhoseDocumentIsGoneIsNotReimported) {
  Settings settings(1, 0);
  DUVISpecObject_var feature;
  {
    Pairs pairs;
    // The feature outlives the Pairs that made it; filtering once its session is destroyed still
    // returns S_OK.
    feature = pairs.feature;
  }
  EXPECT_EQ(S_OK, DUVKelXMLExpImpTestPeer::Filter(feature, Ids({"P-A"})));
}

// Errors raised by the platform pass to the caller; the records listed so far are freed (the leak checker of
// the sanitizer build watches them).
TEST(ClashFilter, ErrorsRaisedByThePlatformPassWithoutLeaks) {
  FaultGuard guard;
  Settings settings(1, 0);
  // For each platform point in turn, a raised error must leave Filter as DUVError while the
  // analysis keeps its three clashes.
  for (const char* point : {"DUVSiLaGeneralServices::CleanResClash", "DUVIPrivateClashFactory::ReimportClashes",
                            "DUVILinkableObject::DocumentOf", "DUVSiLaGeneralServices::GetInterferenceFromFeature"}) {
    // Labels any failure with the point that was armed.
    SCOPED_TRACE(point);
    Pairs pairs;
    DUVFaultInjection::Arm(point, DUVFaultMode::Raise);
    EXPECT_THROW(DUVKelXMLExpImpTestPeer::Filter(pairs.feature, Ids({"P-C"})), DUVError);
    // Disarmed before the next point is armed, so each pass raises at one point only.
    DUVFaultInjection::Clear();
    EXPECT_EQ(3u, pairs.analysis->Found().size());
  }
}

}  // namespace
