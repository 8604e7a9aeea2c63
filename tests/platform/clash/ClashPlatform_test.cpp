// The clash service of the platform: analyses on real box meshes, the result document, lists, removal, the record
// services and the factory, the merger, settings, editors and fault points.
#include "../../clash/ClashSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace clashtest;

namespace {

// One analysis between product A and product B, each made of one or more boxes given as min and
// max corners, and placed by its own placement.
struct GeometryCase {
  const char* name;
  std::vector<std::pair<V3, V3>> first, second;  // boxes of product A and product B
  Placement placeA, placeB;
  // In the cases below, touching boxes give nothing with 3 and a contact with 4.
  int typeCode;
  // Passed unchanged to the analysis; the contained boxes are reported with 0x20 and not with 0.
  int flagWord;
  // The contact distance; kNo (0) where the case does not rely on it.
  double distance;
  // The interferences Found is expected to report, in its order, each as kind, aliases and figure.
  std::vector<std::string> expected;
};

// gtest prints a failing parameter through PrintTo, so the case shows by its name.
void PrintTo(const GeometryCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class ClashGeometryCases : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ClashGeometryCases, KindAndFigureOfEachPair) {
  const GeometryCase& c = GetParam();
  // Commits AutoComputeDepth 1, the only value for which the figure of a clash is computed (see
  // PenetrationDepthOnlyWhenTheCommittedSettingAsksForIt).
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {}, c.placeA);
  DUVProduct_var b = session.Product("B", "P-B", {}, c.placeB);
  // Each box goes to its own STL file and representation, A0, A1 and so on. The index is the box's
  // distance from the start of the vector, so names stay distinct.
  for (const auto& box : c.first) {
    DUVBaseUnknown_var rep;
    ASSERT_EQ(
        S_OK,
        DUVIProduct_var(a)->AddShapeRepresentation(
            "wvt", PutFile("a" + std::to_string(&box - &c.first[0]) + ".stl", BoxStl(box.first, box.second)).c_str(),
            ("A" + std::to_string(&box - &c.first[0])).c_str(), rep, 1));
  }
  for (const auto& box : c.second) {
    DUVBaseUnknown_var rep;
    ASSERT_EQ(
        S_OK,
        DUVIProduct_var(b)->AddShapeRepresentation(
            "wvt", PutFile("b" + std::to_string(&box - &c.second[0]) + ".stl", BoxStl(box.first, box.second)).c_str(),
            ("B" + std::to_string(&box - &c.second[0])).c_str(), rep, 1));
  }
  // A list each, so the analysis compares the first list against the second.
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  Analysis analysis(session, first, &second, c.typeCode, c.flagWord, c.distance);
  ASSERT_EQ(S_OK, analysis.computed);
  EXPECT_EQ(c.expected, analysis.Found());
}

// Distance for cases that do not test it.
const double kNo = 0;
// Worked figures: side-2 cubes offset by 1 overlap by 1; a gap of 0.5 inside distance 1.0 gives a
// contact of 0.5; a side-2 cube at 4 inside a side-10 cube lies 4 from its walls. In the last
// case, the pairs overlap by 0.5 ([0,2] against [1.5,3.5]) and by 1 ([10,12] against [11,13]), and
// the one interference reports the 1. BothMoved shifts both products by 100 along x, so their
// relative position and result match TurnedBarReaches.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ClashGeometryCases,
    ::testing::Values(
        GeometryCase{"Overlapping",
                     {Cube(0, 0, 0, 2)},
                     {Cube(1, 0, 0, 2)},
                     At(0, 0, 0),
                     At(0, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {"clash A/B 1.000000"}},
        GeometryCase{"TouchingAsContact",
                     {Cube(0, 0, 0)},
                     {Cube(1, 0, 0)},
                     At(0, 0, 0),
                     At(0, 0, 0),
                     4,
                     0x20,
                     kNo,
                     {"contact A/B 0.000000"}},
        GeometryCase{
            "TouchingWithoutContacts", {Cube(0, 0, 0)}, {Cube(1, 0, 0)}, At(0, 0, 0), At(0, 0, 0), 3, 0x20, kNo, {}},
        GeometryCase{"NearWithinDistance",
                     {Cube(0, 0, 0)},
                     {Cube(1.5, 0, 0)},
                     At(0, 0, 0),
                     At(0, 0, 0),
                     4,
                     0x20,
                     1.0,
                     {"contact A/B 0.500000"}},
        GeometryCase{"Disjoint", {Cube(0, 0, 0)}, {Cube(5, 0, 0)}, At(0, 0, 0), At(0, 0, 0), 4, 0x20, kNo, {}},
        GeometryCase{"Contained",
                     {Cube(0, 0, 0, 10)},
                     {Cube(4, 4, 4, 2)},
                     At(0, 0, 0),
                     At(0, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {"containment A/B 4.000000"}},
        GeometryCase{
            "ContainedWithoutFlag", {Cube(0, 0, 0, 10)}, {Cube(4, 4, 4, 2)}, At(0, 0, 0), At(0, 0, 0), 3, 0, kNo, {}},
        // A bar along x turned a quarter about z reaches a box standing across the y axis (overlap 1 x 1 x 0.5: the
        // box leaves the bar soonest along z, by 0.75)...
        GeometryCase{"TurnedBarReaches",
                     {{V3{0, 0, 0}, V3{10, 1, 1}}},
                     {{V3{-2, 4, 0.25}, V3{2, 5, 0.75}}},
                     QuarterTurnZ(0, 0, 0),
                     At(0, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {"clash A/B 0.750000"}},
        // ... that it misses unturned ...
        GeometryCase{"UnturnedBarMisses",
                     {{V3{0, 0, 0}, V3{10, 1, 1}}},
                     {{V3{-2, 4, 0.25}, V3{2, 5, 0.75}}},
                     At(0, 0, 0),
                     At(0, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {}},
        // ... or moved away, unless the box moves with it.
        GeometryCase{"TurnedBarMovedAway",
                     {{V3{0, 0, 0}, V3{10, 1, 1}}},
                     {{V3{-2, 4, 0.25}, V3{2, 5, 0.75}}},
                     QuarterTurnZ(100, 0, 0),
                     At(0, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {}},
        GeometryCase{"BothMoved",
                     {{V3{0, 0, 0}, V3{10, 1, 1}}},
                     {{V3{-2, 4, 0.25}, V3{2, 5, 0.75}}},
                     QuarterTurnZ(100, 0, 0),
                     At(100, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {"clash A/B 0.750000"}},
        // Two shapes each, several shape pairs in clash: one interference, with the largest depth.
        GeometryCase{"ShapesOfOnePairReportedOnce",
                     {Cube(0, 0, 0, 2), Cube(10, 0, 0, 2)},
                     {Cube(1.5, 0, 0, 2), Cube(11, 0, 0, 2)},
                     At(0, 0, 0),
                     At(0, 0, 0),
                     3,
                     0x20,
                     kNo,
                     {"clash A/B 1.000000"}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(ClashAnalysis, PairsOfCaseZeroAndCaseThreeAreReportedOnceInSelectionOrder) {
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVProduct_var c = session.Product("C", "P-C", {Cube(1, 1, 0, 2)});

  // Case 0: every two products of one list, each pair once.
  DUVListValDUVBaseUnknown_var all = ListOf({c, a, b});
  // No second list: every two products of the one list are compared, in selection order. C at
  // (1,1,0) overlaps both A and B by 1.
  Analysis among(session, all, nullptr);
  EXPECT_EQ(S_OK, among.computed);
  EXPECT_EQ((std::vector<std::string>{"clash C/A 1.000000", "clash C/B 1.000000", "clash A/B 1.000000"}),
            among.Found());

  // Case 3 with a product in both lists: never against itself, and A/B not twice.
  DUVListValDUVBaseUnknown_var first = ListOf({a, b}), second = ListOf({b, a});
  // B and A appear in both lists, but B/A is the same pair as A/B and nothing is compared with
  // itself.
  Analysis against(session, first, &second);
  EXPECT_EQ((std::vector<std::string>{"clash A/B 1.000000"}), against.Found());

  // Case 3: the first product of a pair comes from the first list.
  DUVListValDUVBaseUnknown_var one = ListOf({c}), others = ListOf({a, b});
  // C comes first in every pair because it is in the first list.
  Analysis ordered(session, one, &others);
  EXPECT_EQ((std::vector<std::string>{"clash C/A 1.000000", "clash C/B 1.000000"}), ordered.Found());
}

TEST(ClashAnalysis, ResultDocumentCarriesEveryNameOfItsFormat) {
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("Bolt", "P-1", {Cube(0, 0, 0, 2)});
  // The Nut has no PDM id, which the document writes as an empty PDMId2.
  DUVProduct_var b = session.Product("Nut", nullptr, {Cube(1, 0, 0, 2)}, At(0, 0, 0), true);
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  Analysis analysis(session, first, &second);
  ASSERT_EQ(S_OK, analysis.computed);
  // The overlap is [1,2] x [0,2] x [0,2]: its centre, and the nut leaves along +x.
  const std::string interference =
      "[Interference(Alias1=Bolt,Alias2=Nut,DirX=1.000000,DirY=0.000000,DirZ=0.000000,Figure=1.000000,Kind=clash,"
      "PDMId1=P-1,PDMId2=,X=1.500000,Y=1.000000,Z=1.000000)]]";
  // Default name Clash.1 and Version 1.1; NbUnchecked 0 is written even when nothing went
  // unchecked.
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Name=Clash.1,NbInterf=1,NbUnchecked=0,Status=computed)" + interference,
      Describe(analysis.Export()));
  // Another name and no version when asked; a flag other than 0 is refused.
  EXPECT_EQ("ClashElement()[ClashResult(Name=Mine,NbInterf=1,NbUnchecked=0,Status=computed)" + interference,
            Describe(analysis.Export("Mine", "")));
  EXPECT_TRUE(DUVIDMUDBIntegration_var(analysis.clash)->ExportToDOM("", "1.1", 1).isNull());

  // The exported reader reads the document's general information.
  const GeneralInfos infos = ReadGeneralInfos(ToText(analysis.Export()));
  EXPECT_EQ("ClashElement", infos.root);
  EXPECT_EQ("Clash.1", infos.name);
  EXPECT_EQ(1, infos.count);

  // Before any computation, a new analysis exports an empty result.
  DUVIAClash_var fresh;
  // The session's second analysis is named Clash.2; an uncomputed result carries no NbUnchecked.
  ASSERT_EQ(S_OK, DUVIAClashes_var(session.Clashes())->AddClash(fresh));
  EXPECT_EQ("ClashElement(Version=1.1)[ClashResult(Name=Clash.2,NbInterf=0,Status=not computed)]",
            Describe(DUVIDMUDBIntegration_var(fresh)->ExportToDOM("", "1.1", 0)));
}

TEST(ClashAnalysis, PenetrationDepthOnlyWhenTheCommittedSettingAsksForIt) {
  // Depths 0 and 2 behave alike: the interference is found, but without a figure.
  for (int depth : {0, 1, 2}) {
    SCOPED_TRACE(depth);
    Settings settings(depth, 0);
    Session session;
    DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
    DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
    DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
    Analysis analysis(session, first, &second);
    // "-" stands in Found's text for an interference that has no figure.
    EXPECT_EQ((std::vector<std::string>{depth == 1 ? "clash A/B 1.000000" : "clash A/B -"}), analysis.Found());
    DUVListValDUVISpecObject_var items;
    // Items are numbered from 1; the 1 is accepted here and 0 is refused (see
    // InterferencesNameTheirProducts).
    ASSERT_EQ(S_OK, analysis.Result()->ListInterferences(items, 1));
    ASSERT_EQ(1, items.Size());
    double figure = -1;
    // Without a figure GetFigure answers S_FALSE, yet it still writes 0 over the -1.
    EXPECT_EQ(depth == 1 ? S_OK : S_FALSE, DUVISiInterference_var(items[1])->GetFigure(figure));
    EXPECT_EQ(depth == 1 ? 1.0 : 0.0, figure);
  }
}

// --- Where each interference is ---

// One location attribute of an interference: its value within [lo, hi] (one value when lo == hi).
struct Coordinate {
  // The interference attribute to check.
  const char* name;
  // Inclusive bounds, checked with a tolerance of 1e-6 for the six decimals written.
  double lo, hi;
};

struct LocationCase {
  const char* name;
  std::pair<V3, V3> first, second;  // a box of product A and one of product B
  // Only B is placed; A stays at the origin.
  Placement placeB;
  int typeCode;
  int depth;  // the committed "AutoComputeDepth"
  // Exactly these attributes are expected among the location names checked below.
  std::vector<Coordinate> expected;
};

void PrintTo(const LocationCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class ClashLocationCases : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ClashLocationCases, WrittenInWorldCoordinatesForItsKind) {
  const LocationCase& c = GetParam();
  Settings settings(c.depth, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {c.first});
  DUVProduct_var b = session.Product("B", "P-B", {c.second}, c.placeB);
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  // Contacts are reported up to distance 1.0, so the corners 0.866 apart in ContactNearestCorners
  // count.
  Analysis analysis(session, first, &second, c.typeCode, 0x20, 1.0);
  ASSERT_EQ(S_OK, analysis.computed);
  const DOM_Document document = analysis.Export();
  // Root, then the ClashResult, then its first child, which is the interference.
  const DOM_Element item(DOM_Element(document.getDocumentElement().getFirstChild()).getFirstChild());
  ASSERT_FALSE(item.isNull());
  std::set<std::string> written;
  for (const Coordinate& e : c.expected) {
    SCOPED_TRACE(e.name);
    written.insert(e.name);
    ASSERT_TRUE(item.hasAttribute(e.name));
    const std::string text = item.getAttribute(e.name).toUTF8();
    // A '.' in the text shows the value was written as %f, not as an integer or in exponent form.
    EXPECT_NE(std::string::npos, text.find('.')) << "written %f: " << text;
    const double value = std::stod(text);
    EXPECT_GE(value, e.lo - 1e-6);
    EXPECT_LE(value, e.hi + 1e-6);
  }
  // Any location attribute not among the expected ones must be absent; a clash without depth, for
  // example, has no direction.
  for (const char* name : {"X", "Y", "Z", "DirX", "DirY", "DirZ", "X1", "Y1", "Z1", "X2", "Y2", "Z2"})
    EXPECT_EQ(written.count(name) == 1, item.hasAttribute(name)) << name;
  // The direction is a unit vector; the nearest points of a contact or a containment are as far apart as the
  // figure says.
  if (item.hasAttribute("DirX")) {
    double squared = 0;
    for (const char* axis : {"DirX", "DirY", "DirZ"})
      squared += std::pow(std::stod(item.getAttribute(axis).toUTF8()), 2);
    EXPECT_NEAR(1.0, squared, 1e-5);
  }
  // Worked: corners (1,1,1) and (1.5,1.5,1.5) are sqrt(3 x 0.25), about 0.866, apart, and Figure
  // must match within 2e-6.
  if (item.hasAttribute("X1")) {
    double squared = 0;
    for (const char* axis : {"X", "Y", "Z"}) {
      const double d = std::stod(item.getAttribute((std::string(axis) + "1").c_str()).toUTF8()) -
                       std::stod(item.getAttribute((std::string(axis) + "2").c_str()).toUTF8());
      squared += d * d;
    }
    EXPECT_NEAR(std::stod(item.getAttribute("Figure").toUTF8()), std::sqrt(squared), 2e-6);
  }
}

// The containment case: B spans x from 1 to 3 inside A's 0 to 10, so A's nearest face is x = 0 and
// B's is x = 1, 1 apart. In the touching case, B spans y from 0.25 and z from 0.5, so the shared
// face is y in [0.25,1] and z in [0.5,1].
INSTANTIATE_TEST_SUITE_P(
    Kinds, ClashLocationCases,
    ::testing::Values(
        // The overlap is [1,2] x [0,2] x [0,2]; B leaves it soonest along +x.
        LocationCase{"ClashPointInTheOverlapAndDirection",
                     Cube(0, 0, 0, 2),
                     Cube(1, 0, 0, 2),
                     At(0, 0, 0),
                     3,
                     1,
                     {{"X", 1, 2}, {"Y", 0, 2}, {"Z", 0, 2}, {"DirX", 1, 1}, {"DirY", 0, 0}, {"DirZ", 0, 0}}},
        LocationCase{"ClashWithoutDepthHasNoDirection",
                     Cube(0, 0, 0, 2),
                     Cube(1, 0, 0, 2),
                     At(0, 0, 0),
                     3,
                     0,
                     {{"X", 1, 2}, {"Y", 0, 2}, {"Z", 0, 2}}},
        // B's bar is placed a quarter turn about z: the overlap is x in [-1,0], y in [4,5], z in [0.25,0.75] in
        // the world (not in B's own frame), and B leaves it as soon upwards as downwards.
        LocationCase{"ClashOfATurnedProductInWorldCoordinates",
                     {V3{-2, 4, 0.25}, V3{2, 5, 0.75}},
                     {V3{0, 0, 0}, V3{10, 1, 1}},
                     QuarterTurnZ(0, 0, 0),
                     3,
                     1,
                     {{"X", -1, 0}, {"Y", 4, 5}, {"Z", 0.25, 0.75}, {"DirX", 0, 0}, {"DirY", 0, 0}, {"DirZ", -1, 1}}},
        LocationCase{"ContactNearestCorners",
                     Cube(0, 0, 0),
                     Cube(1.5, 1.5, 1.5),
                     At(0, 0, 0),
                     4,
                     1,
                     {{"X1", 1, 1}, {"Y1", 1, 1}, {"Z1", 1, 1}, {"X2", 1.5, 1.5}, {"Y2", 1.5, 1.5}, {"Z2", 1.5, 1.5}}},
        // Flush faces on the plane x = 1: one point of the shared face, given twice.
        LocationCase{"TouchingContactIsOnePointOfBoth",
                     Cube(0, 0, 0),
                     Cube(1, 0.25, 0.5),
                     At(0, 0, 0),
                     4,
                     1,
                     {{"X1", 1, 1}, {"Y1", 0.25, 1}, {"Z1", 0.5, 1}, {"X2", 1, 1}, {"Y2", 0.25, 1}, {"Z2", 0.5, 1}}},
        // B lies inside A, nearest to A's face x = 0.
        LocationCase{"ContainmentNearestPointsOfTheTwoSurfaces",
                     Cube(0, 0, 0, 10),
                     Cube(1, 4, 4, 2),
                     At(0, 0, 0),
                     3,
                     1,
                     {{"X1", 0, 0}, {"Y1", 4, 6}, {"Z1", 4, 6}, {"X2", 1, 1}, {"Y2", 4, 6}, {"Z2", 4, 6}}}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

// --- Products that could not be checked ---

TEST(ClashUnchecked, ProductsWithoutShapeOrWithUnreadableShapesAreListedAndTheRestIsComputed) {
  // Depth 1, so the Guard/Base clash carries a figure.
  Settings settings(1, 0);
  Session session;
  // Two fresh directories: one serves as the shape repository, the other receives the copy taken
  // from it.
  const std::string repository = TestDir() + "/repository", copies = TestDir() + "/copies";
  ASSERT_EQ(0, mkdir(repository.c_str(), 0700));
  ASSERT_EQ(0, mkdir(copies.c_str(), 0700));
  // The repository path is a process-wide setting, reset to empty as soon as the analysis has run.
  DUVKelWvtRepository::SetRepositoryPath(repository.c_str());
  // A repository shape whose content is no mesh.
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("shp-frame", "not a mesh"));

  DUVProduct_var frame = session.Product("Frame", "P-F", {});
  DUVBaseUnknown_var rep;
  DUVUnicodeString copy;
  // Copied under a name the shape file reader quotes in its complaint: the complaint names the repository file.
  ASSERT_EQ(S_OK, DUVKelWvtRepository().RetrieveWvtFromRepository("shp-frame", copies.c_str(), "Frame.Body.stl", copy));
  ASSERT_EQ(S_OK, DUVIProduct_var(frame)->AddShapeRepresentation("wvt", copy, "Body", rep, 1));
  // No shape and no PDM id: its entry gets an empty PDMId.
  DUVProduct_var bare = session.Product("Bare", nullptr, {});
  // Guard: one readable shape that clashes with Base, one the user gave that is not a mesh.
  DUVProduct_var guard = session.Product("Guard", "P-G", {Cube(0, 0, 0, 2)});
  // A second, unreadable shape of Guard. Its readable cube still clashes with Base.
  const std::string broken = PutFile("guard-cover.stl", "not a mesh");
  ASSERT_EQ(S_OK, DUVIProduct_var(guard)->AddShapeRepresentation("wvt", broken.c_str(), "Cover", rep, 1));
  DUVProduct_var base = session.Product("Base", "P-B", {Cube(1, 0, 0, 2)});

  // One list, so every two of the four products are compared.
  DUVListValDUVBaseUnknown_var all = ListOf({frame, bare, guard, base});
  Analysis analysis(session, all, nullptr);
  DUVKelWvtRepository::SetRepositoryPath("");
  EXPECT_EQ(S_OK, analysis.computed);
  EXPECT_EQ("computed", analysis.Result()->GetStatus().ToStdString());
  // After the interference, one entry per product in selection order; the reason names the shape and the file
  // the user can open (for the repository's shape its identifier and repository file), then what is wrong.
  const DOM_Document document = analysis.Export();
  const std::string text = Describe(document);
  // The one interference comes first; the three products that could not be checked follow as
  // NbUnchecked=3.
  EXPECT_EQ(0u, text.find("ClashElement(Version=1.1)[ClashResult(Name=Clash.1,NbInterf=1,NbUnchecked=3,"
                          "Status=computed)[Interference(Alias1=Guard,Alias2=Base,"))
      << text;
  EXPECT_EQ(std::string::npos, text.find(copy.ToStdString())) << "the private copy is named: " << text;
  struct Entry {
    std::string alias, pdmId, reason;  // reason: exactly, or what it starts with when it ends with ": "
  };
  // The reason for the repository shape carries its identifier, the representation name in
  // parentheses and the repository file. For the user's file it carries the representation name
  // and the path given.
  const Entry expected[] = {{"Frame", "P-F", "shape \"shp-frame\" (Body) in " + repository + "/shp-frame.wvt: "},
                            {"Bare", "", "has no shape"},
                            {"Guard", "P-G", "shape \"Cover\" in " + broken + ": "}};
  std::vector<DOM_Element> entries;
  DOM_Node node = document.getDocumentElement().getFirstChild().getFirstChild();
  ASSERT_EQ("Interference", node.getNodeName().toUTF8());
  // Every element after the interference is expected to be an Unchecked entry.
  for (node = node.getNextSibling(); !node.isNull(); node = node.getNextSibling()) entries.push_back(DOM_Element(node));
  ASSERT_EQ(3u, entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(expected[k].alias);
    const std::string reason = entries[k].getAttribute("Reason").toUTF8();
    EXPECT_EQ("Unchecked", entries[k].getTagName().toUTF8());
    EXPECT_EQ(expected[k].alias, entries[k].getAttribute("Alias").toUTF8());
    EXPECT_EQ(expected[k].pdmId, entries[k].getAttribute("PDMId").toUTF8());
    // A reason ending in a space is only a prefix; what follows it must be non-empty.
    if (expected[k].reason.back() == ' ') {
      EXPECT_EQ(0u, reason.find(expected[k].reason)) << reason;
      EXPECT_GT(reason.size(), expected[k].reason.size()) << "what is wrong with the file";
    } else {
      EXPECT_EQ(expected[k].reason, reason);
    }
  }

  // The reader counts them; reimported interferences leave them listed.
  EXPECT_EQ(3, ReadGeneralInfos(ToText(analysis.Export())).unchecked);
  DUVListPtrResClash records;
  ASSERT_EQ(S_OK, DUVSiLaGeneralServices::GetInterferenceFromFeature(DUVISpecObject_var(analysis.Result()), records));
  DUVIPrivateClashFactory* factory = nullptr;
  ASSERT_EQ(S_OK, session.raw->QueryInterface(IID_DUVIPrivateClashFactory, reinterpret_cast<void**>(&factory)));
  DUVIClashResult* result = analysis.Result().Get();
  // Reimporting replaces the interferences only; the unchecked entries stay on the result.
  EXPECT_EQ(S_OK, factory->ReimportClashes(records, result));
  factory->Release();
  // The records belong to the caller, numbered from 1, and are deleted one by one.
  for (int i = 1; i <= records.Size(); ++i) delete records[i];
  EXPECT_EQ(1u, analysis.Found().size());
  EXPECT_EQ(3, ReadGeneralInfos(ToText(analysis.Export())).unchecked);

  // Once the shapes read, nothing is left unchecked; a failed computation lists nothing.
  PutFile("guard-cover.stl", BoxStl({5, 5, 5}, {6, 6, 6}));
  DUVListValDUVBaseUnknown_var readable = ListOf({guard, base});
  // A new analysis of just the two readable products lists nothing unchecked.
  Analysis again(session, readable, nullptr);
  EXPECT_EQ(0, ReadGeneralInfos(ToText(again.Export())).unchecked);
  // Base's position now fails to read, so recomputing the first analysis fails and its export
  // drops the earlier unchecked entries.
  base->SetPositionResult(E_FAIL);
  EXPECT_EQ(E_FAIL, analysis.clash->Compute());
  EXPECT_EQ(std::string::npos, Describe(analysis.Export()).find("Unchecked"));
}

TEST(ClashAnalysis, InterferencesNameTheirProducts) {
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  Analysis analysis(session, first, &second);
  DUVListValDUVISpecObject_var items;
  // Only 1 is accepted as the second argument here.
  EXPECT_EQ(E_INVALIDARG, analysis.Result()->ListInterferences(items, 0));
  ASSERT_EQ(S_OK, analysis.Result()->ListInterferences(items, 1));
  ASSERT_EQ(1, items.Size());
  // Items are numbered from 1; the one interference pairs A, first, with B, second.
  DUVISiInterference_var interference(items[1]);
  EXPECT_TRUE(interference->GetFirstProduct().SameObject(a));
  EXPECT_TRUE(interference->GetSecondProduct().SameObject(b));
  EXPECT_EQ("clash", interference->GetKind().ToStdString());
  // The display name counts interferences from 1.
  EXPECT_EQ("Interference.1", items[1]->GetDisplayName().ToStdString());
  EXPECT_EQ("computed", analysis.Result()->GetStatus().ToStdString());
}

TEST(ClashAnalysis, FailedComputationsSayWhyAndLeaveAnEmptyResult) {
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  Analysis analysis(session, first, &second);
  ASSERT_EQ(1u, analysis.Found().size());

  // A placement whose matrix is singular: the reason names the product; no unchecked count on a failed result.
  DUVIMovable_var(a)->SetPosition(DUVMathTransformation(Placement{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}.data()));
  EXPECT_EQ(E_FAIL, analysis.clash->Compute());
  // A failed result carries the reason in Message, NbInterf 0, and no NbUnchecked.
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Message=product 'A': the matrix of its position is singular,"
      "Name=Clash.1,NbInterf=0,Status=failed)]",
      Describe(analysis.Export()));
  EXPECT_EQ("failed", analysis.Result()->GetStatus().ToStdString());

  // A product whose position cannot be read.
  DUVIMovable_var(a)->SetPosition(DUVMathTransformation(At(0, 0, 0).data()));
  ASSERT_EQ(S_OK, analysis.clash->Compute());
  // B's position now cannot be read, and the message must quote B.
  b->SetPositionResult(E_FAIL);
  EXPECT_EQ(E_FAIL, analysis.clash->Compute());
  EXPECT_NE(std::string::npos, analysis.Export()
                                   .getDocumentElement()
                                   .getFirstChild()
                                   .getAttributes()
                                   .getNamedItem("Message")
                                   .getNodeValue()
                                   .toUTF8()
                                   .find("'B'"));

  // Case 0 with a second selection.
  b->SetPositionResult(S_OK);
  // Case 0 is accepted while a second selection is still set, but computing with it then fails.
  ASSERT_EQ(S_OK, analysis.clash->SetComputationCase(0));
  EXPECT_EQ(E_FAIL, analysis.clash->Compute());
}

TEST(ClashAnalysis, SpecificationRefusesWhatItCannotCompute) {
  Session session;
  DUVIAClash_var clash;
  ASSERT_EQ(S_OK, DUVIAClashes_var(session.Clashes())->AddClash(clash));
  DUVISiITFClash_var spec(clash);
  // Only cases 0 and 3 appear elsewhere in these tests; case 1 is refused.
  EXPECT_EQ(E_INVALIDARG, clash->SetComputationCase(1));
  // Type code 5 is refused; 3 and 4 are the ones used in these tests.
  EXPECT_EQ(E_INVALIDARG, spec->SetTypeCode(5));
  // Negative and NaN distances are refused.
  EXPECT_EQ(E_INVALIDARG, spec->SetDistance(-1.0));
  EXPECT_EQ(E_INVALIDARG, spec->SetDistance(std::numeric_limits<double>::quiet_NaN()));
  // The document itself is no list, so it cannot serve as a selection.
  EXPECT_EQ(E_INVALIDARG, spec->SetSelection(DUVBaseUnknown_var(session.doc.Get()), 0));
  DUVBaseUnknown_var list = DUVISiListFactory_var(session.Lists())->CreateList("L", 2, 1);
  // The selection index 2 is refused and 1 accepted; a null list is accepted too, clearing that
  // selection.
  EXPECT_EQ(E_INVALIDARG, spec->SetSelection(list, 2));
  EXPECT_EQ(S_OK, spec->SetSelection(list, 1));
  EXPECT_EQ(S_OK, spec->SetSelection(nullptr, 1));
  // Nothing selected: nothing to compare.
  EXPECT_EQ(S_OK, clash->Compute());
}

TEST(ClashAnalysis, ListsHoldProductsOnce) {
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {});
  DUVISiListFactory_var factory(session.Lists());
  // A first argument of 3, or a third of 7, refuses creation.
  EXPECT_FALSE(factory->CreateList("L", 3, 1));
  EXPECT_FALSE(factory->CreateList("L", 2, 7));
  DUVBaseUnknown_var list = factory->CreateList("L", 2, 0);
  DUVISiListExplicit_var explicitList(list);
  EXPECT_EQ(S_OK, explicitList->AddElement(DUVBaseUnknown_var(a.Get())));
  // The alias interface of A is the same object, so it is not added twice: S_FALSE, and the size
  // stays 1.
  EXPECT_EQ(S_FALSE, explicitList->AddElement(DUVBaseUnknown_var(DUVIAlias_var(a).Get())));
  // The document is refused as an element.
  EXPECT_EQ(E_INVALIDARG, explicitList->AddElement(DUVBaseUnknown_var(session.doc.Get())));
  EXPECT_EQ(1, explicitList->Size());
  EXPECT_TRUE(explicitList->Element(1).SameObject(a));
  // Elements are numbered from 1; past the size a null is answered.
  EXPECT_FALSE(explicitList->Element(2));
  EXPECT_EQ("L", DUVISpecObject_var(list)->GetDisplayName().ToStdString());
}

TEST(ClashAnalysis, RemovedObjectsLeaveTheirDocument) {
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  Analysis analysis(session, first, &second);
  // The analysis made one clash and two lists, one per selection.
  ASSERT_EQ(1, session.Clashes()->Size());
  ASSERT_EQ(2, session.Lists()->Size());
  int count = 0;
  ASSERT_EQ(S_OK, DUVIAClashes_var(session.Clashes())->Count(count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(session.raw, DUVILinkableObject_var(analysis.clash)->DocumentOf());

  LifeCycleObject_var clash(analysis.clash);
  // Remove accepts only 0. A second removal fails because the clash is no longer in its document.
  EXPECT_EQ(E_INVALIDARG, clash->Remove(1));
  EXPECT_EQ(S_OK, clash->Remove(0));
  EXPECT_EQ(E_FAIL, clash->Remove(0));
  EXPECT_EQ(0, session.Clashes()->Size());
  // A removed clash no longer knows its document.
  EXPECT_EQ(nullptr, DUVILinkableObject_var(analysis.clash)->DocumentOf());
  // The last result stays readable; a removed analysis no longer computes.
  EXPECT_EQ(1u, analysis.Found().size());
  EXPECT_EQ(E_FAIL, analysis.clash->Compute());

  // Removing the second list leaves the first as List(1).
  EXPECT_EQ(S_OK, LifeCycleObject_var(analysis.lists[1])->Remove(0));
  EXPECT_EQ(1, session.Lists()->Size());
  EXPECT_TRUE(session.Lists()->List(1).SameObject(analysis.lists[0]));
  EXPECT_EQ(E_FAIL, LifeCycleObject_var(analysis.lists[1])->Remove(0));
}

TEST(ClashAnalysis, ObjectsOutlivingTheirDocumentNoLongerReachIt) {
  Settings settings(1, 0);
  DUVIClashResult_var result;
  DUVIAClash_var clash;
  {
    Session session;
    DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
    DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
    DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
    Analysis analysis(session, first, &second);
    clash = analysis.clash;
    result = analysis.Result();
    EXPECT_EQ(session.raw, DUVILinkableObject_var(result)->DocumentOf());
  }
  // The document is gone, so both report none, and the clash still exports its one interference.
  EXPECT_EQ(nullptr, DUVILinkableObject_var(result)->DocumentOf());
  EXPECT_EQ(nullptr, DUVILinkableObject_var(clash)->DocumentOf());
  EXPECT_EQ(1u, Interferences(DUVIDMUDBIntegration_var(clash)->ExportToDOM("", "1.1", 0)).size());
}

TEST(ClashInstall, PiecesCanBeLeftOutAndAreKeptWhenPresent) {
  // Settings 3 and 4, so the reinstall below can show the process settings are kept.
  Settings settings(3, 4);
  struct Case {
    const char* name;
    // A pointer to the Options member that this case turns off.
    bool DUVClashServices::Options::*piece;
  };
  const Case cases[] = {{"clashes", &DUVClashServices::Options::clashes},
                        {"listContainer", &DUVClashServices::Options::listContainer},
                        {"editor", &DUVClashServices::Options::editor},
                        {"editorInterface", &DUVClashServices::Options::editorInterface},
                        {"clashFactory", &DUVClashServices::Options::clashFactory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DUVClashServices::Options options;
    options.*c.piece = false;
    Session session(options);
    // Listed in the same order as cases, so present[k] answers for cases[k].
    const bool present[] = {bool(session.Clashes()), bool(session.Lists()), bool(session.Editor()),
                            bool(DUVIEditor_var(static_cast<DUVBaseUnknown*>(session.raw))),
                            bool(DUVVar<DUVIPrivateClashFactory>(static_cast<DUVBaseUnknown*>(session.raw)))};
    // Only the piece turned off is missing; the four others are there.
    for (size_t k = 0; k < sizeof cases / sizeof *cases; ++k) EXPECT_EQ(&cases[k] != &c, present[k]) << cases[k].name;
  }
  // Installing again keeps what is there; the settings of the process are kept too.
  Session session;
  DUVBaseUnknown_var clashes = session.doc->GetTechnologicalObject("Clashes");
  DUVFrmEditor_var editor = session.Editor();
  // A second Install on a session already set up returns the same Clashes container and editor.
  ASSERT_EQ(S_OK, DUVClashServices::Install(session.raw));
  EXPECT_TRUE(session.doc->GetTechnologicalObject("Clashes").SameObject(clashes));
  EXPECT_TRUE(session.Editor().SameObject(editor));
  EXPECT_TRUE(DUVIEditor_var(static_cast<DUVBaseUnknown*>(session.raw))->GetEditor().SameObject(editor));
  EXPECT_EQ(3, Settings::Depth());
  EXPECT_EQ(4, Settings::Language());
  // A null document is refused.
  EXPECT_EQ(E_INVALIDARG, DUVClashServices::Install(nullptr));

  // Without repositories, Install makes them at 0.
  DUVSettingRepository::DropAll();
  ASSERT_EQ(S_OK, DUVClashServices::Install(session.raw));
  EXPECT_EQ(0, Settings::Depth());
  EXPECT_EQ(0, Settings::Language());
}

TEST(ClashInstall, ContainersAreFoundByNameAndInterface) {
  Session session;
  // A container is found only when both its name and the named interface match.
  EXPECT_TRUE(DUVSiMuFindContainers(session.raw, "DUVSimListCont", DUVISiListFactory::ClassName(), 1)
                  .SameObject(session.Lists()));
  EXPECT_FALSE(DUVSiMuFindContainers(session.raw, "Other", DUVISiListFactory::ClassName(), 1));
  EXPECT_FALSE(DUVSiMuFindContainers(session.raw, "DUVSimListCont", "DUVIAClashes", 1));
  // A null interface name, or a null document, finds nothing.
  EXPECT_FALSE(DUVSiMuFindContainers(session.raw, "DUVSimListCont", nullptr, 1));
  EXPECT_FALSE(DUVSiMuFindContainers(nullptr, "DUVSimListCont", DUVISiListFactory::ClassName(), 1));
  // Once the container stops exposing the factory interface, the search no longer finds it.
  session.Lists()->RemoveInterface<DUVISiListFactory>();
  EXPECT_FALSE(DUVSiMuFindContainers(session.raw, "DUVSimListCont", DUVISiListFactory::ClassName(), 1));
}

TEST(ClashInstall, NewObjectsCanLackChosenInterfaces) {
  Session session;
  // New clashes and lists are made without the withdrawn interfaces, while their other interfaces
  // stay.
  session.Clashes()->WithdrawFromNewClashes(DUVIDMUDBIntegration::ClassId());
  session.Lists()->WithdrawFromNewLists(DUVISiListExplicit::ClassId());
  DUVIAClash_var clash;
  ASSERT_EQ(S_OK, DUVIAClashes_var(session.Clashes())->AddClash(clash));
  EXPECT_FALSE(DUVIDMUDBIntegration_var(clash));
  EXPECT_TRUE(DUVISiITFClash_var(clash));
  DUVBaseUnknown_var list = DUVISiListFactory_var(session.Lists())->CreateList("L", 2, 1);
  EXPECT_FALSE(DUVISiListExplicit_var(list));
  EXPECT_TRUE(LifeCycleObject_var(list));
  // Clearing the withdrawals gives later objects every interface again.
  session.Clashes()->ClearWithdrawals();
  session.Lists()->ClearWithdrawals();
  ASSERT_EQ(S_OK, DUVIAClashes_var(session.Clashes())->AddClash(clash));
  EXPECT_TRUE(DUVIDMUDBIntegration_var(clash));
  EXPECT_TRUE(DUVISiListExplicit_var(DUVISiListFactory_var(session.Lists())->CreateList("L", 2, 1)));
}

// --- Records and the clash factory ---

TEST(ClashRecords, ListedReimportedAndExportedWithTheirAttributes) {
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  // B has no PDM id, so record 1 (A/B) has an empty IdentPDM2.
  DUVProduct_var b = session.Product("B", nullptr, {Cube(1, 0, 0, 2)});
  DUVProduct_var c = session.Product("C", "P-C", {Cube(1, 1, 0, 2)});
  DUVListValDUVBaseUnknown_var all = ListOf({a, b, c});
  // Case 0 over A, B and C gives three records, A/B, A/C and B/C, numbered from 1.
  Analysis analysis(session, all, nullptr);
  DUVISpecObject_var feature(analysis.Result());

  DUVListPtrResClash records;
  ASSERT_EQ(S_OK, DUVSiLaGeneralServices::GetInterferenceFromFeature(feature, records));
  ASSERT_EQ(3, records.Size());
  EXPECT_EQ("P-A", records[1]->IdentPDM1.ToStdString());
  EXPECT_EQ("", records[1]->IdentPDM2.ToStdString());
  EXPECT_EQ("B", records[1]->Alias2.ToStdString());
  EXPECT_EQ("clash", records[1]->Kind.ToStdString());
  EXPECT_EQ(1, records[1]->HasFigure);
  EXPECT_EQ(1.0, records[1]->Figure);
  EXPECT_EQ(1, records[1]->HasLocation);
  // Point1 is the centre of the overlap [1,2] x [0,2] x [0,2], and B leaves along +x.
  EXPECT_EQ((V3{1.5, 1, 1}), (V3{records[1]->Point1[0], records[1]->Point1[1], records[1]->Point1[2]}));
  EXPECT_EQ((V3{1, 0, 0}), (V3{records[1]->Direction[0], records[1]->Direction[1], records[1]->Direction[2]}));
  EXPECT_TRUE(records[3]->Product2.SameObject(c));

  // Keep the first and the last, the last with an attribute; the result then holds them only. The location is
  // the record's: moved for the first, unknown for the last.
  records[1]->Point1[0] = 7.25;
  // Without a location the B/C interference is exported with no point and no direction.
  records[3]->HasLocation = 0;
  // The attribute is handed to the record; CleanResClash empties the record's attributes before
  // the record is deleted below.
  ATTresClash* attribute = new ATTresClash();
  attribute->AttrName = "ProcessMode1";
  attribute->AttrType = "String";
  attribute->AttrValue = "DAREVAD5";
  attribute->AttrValues.Append("x");
  records[3]->Attributes.Append(attribute);
  // Record 2 is kept aside so it can still be deleted at the end.
  ResClash* middle = records[2];
  records[2] = nullptr;  // null entries are skipped
  DUVIPrivateClashFactory* factory = nullptr;
  ASSERT_EQ(S_OK, session.raw->QueryInterface(IID_DUVIPrivateClashFactory, reinterpret_cast<void**>(&factory)));
  DUVIClashResult* result = analysis.Result().Get();
  // The result is left with just the two reimported interferences: NbInterf 2.
  EXPECT_EQ(S_OK, factory->ReimportClashes(records, result));
  EXPECT_EQ(
      "ClashElement(Version=1.1)[ClashResult(Name=Clash.1,NbInterf=2,NbUnchecked=0,Status=computed)"
      "[Interference(Alias1=A,Alias2=B,DirX=1.000000,DirY=0.000000,DirZ=0.000000,Figure=1.000000,Kind=clash,"
      "PDMId1=P-A,PDMId2=,X=7.250000,Y=1.000000,Z=1.000000)"
      "Interference(Alias1=B,Alias2=C,Figure=1.000000,Kind=clash,PDMId1=,PDMId2=P-C)"
      "[Attribute(Name=ProcessMode1,Type=String,Value=DAREVAD5)[Item(Value=x)]]]]",
      Describe(analysis.Export()));

  // Listed again, the attribute comes back.
  DUVListPtrResClash again;
  ASSERT_EQ(S_OK, DUVSiLaGeneralServices::GetInterferenceFromFeature(feature, again));
  ASSERT_EQ(2, again.Size());
  ASSERT_EQ(1, again[2]->Attributes.Size());
  EXPECT_EQ("DAREVAD5", again[2]->Attributes[1]->AttrValue.ToStdString());
  EXPECT_EQ("x", again[2]->Attributes[1]->AttrValues[1].ToStdString());

  // Refused: a record without product, an unknown kind, a result of another document, no result at all.
  records[1]->Product2 = nullptr;
  EXPECT_EQ(E_INVALIDARG, factory->ReimportClashes(records, result));
  records[1]->Product2 = DUVBaseUnknown_var(b.Get());
  // "touch" is no kind, so this import is refused too.
  records[1]->Kind = "touch";
  EXPECT_EQ(E_INVALIDARG, factory->ReimportClashes(records, result));
  // The refused imports left the two interferences in place.
  EXPECT_EQ(2u, analysis.Found().size());
  Session other;
  DUVIPrivateClashFactory* otherFactory = nullptr;
  ASSERT_EQ(S_OK, other.raw->QueryInterface(IID_DUVIPrivateClashFactory, reinterpret_cast<void**>(&otherFactory)));
  records[1]->Kind = "clash";
  // Another session's factory refuses a result of this document.
  EXPECT_EQ(E_INVALIDARG, otherFactory->ReimportClashes(records, result));
  DUVIClashResult* none = nullptr;
  // A null result is refused.
  EXPECT_EQ(E_INVALIDARG, factory->ReimportClashes(records, none));
  otherFactory->Release();
  factory->Release();

  // Both lists are cleaned and deleted. The null left at records[2] is cleaned with S_OK too, as
  // NoRecordForWhatIsNotAResultFeature shows.
  for (DUVListPtrResClash* list : {&records, &again})
    for (int i = 1; i <= list->Size(); ++i) {
      ResClash*& record = (*list)[i];
      EXPECT_EQ(S_OK, DUVSiLaGeneralServices::CleanResClash(record));
      if (record) {
        EXPECT_EQ(0, record->Attributes.Size());
      }
      delete record;
    }
  delete middle;
}

TEST(ClashRecords, NoRecordForWhatIsNotAResultFeature) {
  Session session;
  DUVListPtrResClash records;
  // A null object gives E_FAIL, and so does a clash, since only its result feature holds
  // interferences.
  EXPECT_EQ(E_FAIL, DUVSiLaGeneralServices::GetInterferenceFromFeature(DUVISpecObject_var(), records));
  DUVIAClash_var clash;
  ASSERT_EQ(S_OK, DUVIAClashes_var(session.Clashes())->AddClash(clash));
  EXPECT_EQ(E_FAIL, DUVSiLaGeneralServices::GetInterferenceFromFeature(DUVISpecObject_var(clash), records));
  // The result feature of a clash never computed answers S_FALSE and adds no record.
  EXPECT_EQ(S_FALSE, DUVSiLaGeneralServices::GetInterferenceFromFeature(
                         DUVISpecObject_var(DUVISiITFClash_var(clash)->GetResultFeature()), records));
  EXPECT_EQ(0, records.Size());
  ResClash* none = nullptr;
  EXPECT_EQ(S_OK, DUVSiLaGeneralServices::CleanResClash(none));
}

// --- Merger and blank result ---

DOM_Document ResultDocument(const char* iStatus, std::initializer_list<const char*> iKinds, const char* iName = "R") {
  // A failed status also gets Message "why <name>", the text that the merged documents are
  // expected to carry.
  std::string text = std::string("<ClashElement><ClashResult Name=\"") + iName + "\" NbInterf=\"" +
                     std::to_string(iKinds.size()) + "\" Status=\"" + iStatus + "\"" +
                     (std::string(iStatus) == "failed" ? std::string(" Message=\"why ") + iName + "\"" : "") + ">";
  for (const char* kind : iKinds)
    text += std::string("<Interference Kind=\"") + kind + "\" Alias1=\"" + iName + "\" Alias2=\"x\"/>";
  text += "</ClashResult></ClashElement>";
  // Each kind becomes one Interference whose Alias1 is the document's name, so the merge order
  // shows.
  return ParseText(text.c_str());
}

TEST(ClashParsing, MergesInterferencesAndKeepsTheCountRight) {
  DUVClashParsing merger(nullptr);
  DUVUnicodeString message;
  DOM_Document merged;
  DOM_Document first = ResultDocument("computed", {"clash", "contact"}, "one");
  const std::string firstText = Describe(first);
  // Merged starts null, so the first merge makes it a copy of first.
  ASSERT_EQ(S_OK, merger.MergeDocuments(merged, first, message));
  EXPECT_EQ(firstText, Describe(merged));
  EXPECT_NE(merged, first);  // a copy: changing it leaves the first alone
  DOM_Document second = ResultDocument("failed", {}, "two");
  DOM_Document third = ResultDocument("computed", {"containment"}, "three");
  // Merging adds the interferences and recounts them, giving 3. The name stays the first
  // document's. A failed document makes the result failed and brings its Message.
  ASSERT_EQ(S_OK, merger.MergeDocuments(merged, second, message));
  ASSERT_EQ(S_OK, merger.MergeDocuments(merged, third, message));
  EXPECT_EQ(
      "ClashElement()[ClashResult(Message=why two,Name=one,NbInterf=3,Status=failed)"
      "[Interference(Alias1=one,Alias2=x,Kind=clash)Interference(Alias1=one,Alias2=x,Kind=contact)"
      "Interference(Alias1=three,Alias2=x,Kind=containment)]]",
      Describe(merged));
  EXPECT_EQ(firstText, Describe(first));
  // Success leaves the message empty.
  EXPECT_EQ("", message.ToStdString());

  // A blank result merged into a blank one stays "not computed"; a computed one makes it computed.
  DOM_Document blank;
  DOM_Document notComputed = ResultDocument("not computed", {});
  // Merging "not computed" into a blank result, twice over, leaves it "not computed".
  ASSERT_EQ(S_OK, merger.MergeDocuments(blank, notComputed, message));
  ASSERT_EQ(S_OK, merger.MergeDocuments(blank, notComputed, message));
  EXPECT_EQ("not computed", DOM_Element(blank.getDocumentElement().getFirstChild()).getAttribute("Status").toUTF8());
  // The computed document makes the result computed. The name stays R, from the first document
  // merged, and the count becomes 1.
  ASSERT_EQ(S_OK, merger.MergeDocuments(blank, third, message));
  EXPECT_EQ(
      "ClashElement()[ClashResult(Name=R,NbInterf=1,Status=computed)"
      "[Interference(Alias1=three,Alias2=x,Kind=containment)]]",
      Describe(blank));

  // A document merged into itself doubles once.
  ASSERT_EQ(S_OK, merger.MergeDocuments(blank, blank, message));
  EXPECT_EQ(2u, Interferences(blank).size());
}

TEST(ClashParsing, UncheckedProductsAreMergedOnceAfterTheInterferences) {
  // Every document here claims NbInterf 9, so the merged count must come from the interferences
  // actually present.
  const auto document = [](const std::string& iName, const std::string& iCount, const std::string& iChildren) {
    return ParseText(("<ClashElement><ClashResult Name=\"" + iName + "\" NbInterf=\"9\"" + iCount +
                      " Status=\"computed\">" + iChildren + "</ClashResult></ClashElement>")
                         .c_str());
  };
  const std::string located =
      "<Interference Kind=\"contact\" Figure=\"0.5\" X1=\"1.000000\" Y1=\"-0.000000\" "
      "Z1=\"2\" X2=\"1.5\" Y2=\"0\" Z2=\"2\"/>";
  const std::string bare = "<Unchecked Alias=\"Bare\" PDMId=\"\" Reason=\"has no shape\"/>";
  const std::string frame = "<Unchecked Alias=\"Frame\" PDMId=\"P-F\" Reason=\"shape x: bad\"/>";
  DUVClashParsing merger(nullptr);
  DUVUnicodeString message;
  DOM_Document merged;
  // A first document listing a product twice keeps it once; the counts are the document's own.
  DOM_Document first = document("one", " NbUnchecked=\"2\"", located + bare + bare);
  ASSERT_EQ(S_OK, merger.MergeDocuments(merged, first, message));
  // The next document's interference goes after the last one, its products not listed yet after everything:
  // another reason, another PDM identifier or another alias is another entry.
  DOM_Document next = document(
      "two", "",
      "<Interference Kind=\"clash\" X=\"1\" Y=\"2\" Z=\"3\" DirX=\"0\" DirY=\"0\" DirZ=\"-1\"/>" + bare + frame +
          "<Unchecked Alias=\"Frame\" PDMId=\"P-F\" Reason=\"has no shape\"/>"
          "<Unchecked Alias=\"Frame\" PDMId=\"P-G\" Reason=\"shape x: bad\"/>"
          "<Unchecked Alias=\"Frame 2\" PDMId=\"P-F\" Reason=\"shape x: bad\"/>");
  // Merging next twice adds its interference twice. Its unchecked entries are added only the first
  // time, since the second time they are already listed.
  ASSERT_EQ(S_OK, merger.MergeDocuments(merged, next, message));
  ASSERT_EQ(S_OK, merger.MergeDocuments(merged, next, message));
  // Worked counts: 1 + 1 + 1 interferences give NbInterf 3, whatever the documents claim, and the
  // distinct entries number 5. Interferences come before all unchecked entries.
  EXPECT_EQ(
      "ClashElement()[ClashResult(Name=one,NbInterf=3,NbUnchecked=5,Status=computed)"
      "[Interference(Figure=0.5,Kind=contact,X1=1.000000,X2=1.5,Y1=-0.000000,Y2=0,Z1=2,Z2=2)"
      "Interference(DirX=0,DirY=0,DirZ=-1,Kind=clash,X=1,Y=2,Z=3)"
      "Interference(DirX=0,DirY=0,DirZ=-1,Kind=clash,X=1,Y=2,Z=3)"
      "Unchecked(Alias=Bare,PDMId=,Reason=has no shape)"
      "Unchecked(Alias=Frame,PDMId=P-F,Reason=shape x: bad)"
      "Unchecked(Alias=Frame,PDMId=P-F,Reason=has no shape)"
      "Unchecked(Alias=Frame,PDMId=P-G,Reason=shape x: bad)"
      "Unchecked(Alias=Frame 2,PDMId=P-F,Reason=shape x: bad)]]",
      Describe(merged));
  EXPECT_EQ("", message.ToStdString());

  // Documents that list no unchecked product get no count; one that does gives the merge its count.
  DOM_Document plain;
  DOM_Document old = ResultDocument("computed", {"clash"});
  ASSERT_EQ(S_OK, merger.MergeDocuments(plain, old, message));
  ASSERT_EQ(S_OK, merger.MergeDocuments(plain, old, message));
  // Neither document has NbUnchecked, so neither does the merge.
  EXPECT_FALSE(DOM_Element(plain.getDocumentElement().getFirstChild()).hasAttribute("NbUnchecked"));
  DOM_Document none = document("three", " NbUnchecked=\"0\"", "");
  ASSERT_EQ(S_OK, merger.MergeDocuments(plain, none, message));
  // A document with NbUnchecked="0" gives the merged result a count, here 0.
  EXPECT_EQ("0", DOM_Element(plain.getDocumentElement().getFirstChild()).getAttribute("NbUnchecked").toUTF8());
}

TEST(ClashParsing, RefusesWhatIsNotAClashResult) {
  DUVClashParsing merger(nullptr);
  DUVUnicodeString message;
  DOM_Document merged = ResultDocument("computed", {"clash"});
  const std::string before = Describe(merged);
  DOM_Document exchange = ParseText("<Components ServerMarker=\"\"/>");
  DOM_Document null;
  // Each refusal returns E_FAIL and adds a line to message, and neither document is changed.
  EXPECT_EQ(E_FAIL, merger.MergeDocuments(merged, exchange, message));
  EXPECT_EQ(E_FAIL, merger.MergeDocuments(merged, null, message));
  EXPECT_EQ(E_FAIL, merger.MergeDocuments(exchange, merged, message));
  EXPECT_EQ(before, Describe(merged));
  EXPECT_EQ("Components(ServerMarker=)", Describe(exchange));
  EXPECT_EQ(
      "the document to merge is not a clash result document\n"
      "the document to merge is not a clash result document\n"
      "the merged document is not a clash result document",
      message.ToStdString());
  DOM_Document none;
  // A null merged document stays null when the other document is refused.
  EXPECT_EQ(E_FAIL, merger.MergeDocuments(none, exchange, message));
  EXPECT_TRUE(none.isNull());
}

TEST(ClashParsing, BlankClashIsAnEmptyClashResult) {
  MallocText blank;
  // MallocText holds the returned text.
  blank.text = DUVSiMuXMLServices::FlushBlankClash();
  ASSERT_NE(nullptr, blank.text);
  // A blank result: an empty name, no interferences, "not computed", and no Version attribute.
  EXPECT_EQ("ClashElement()[ClashResult(Name=,NbInterf=0,Status=not computed)]", Describe(ParseText(blank.text)));
  const GeneralInfos infos = ReadGeneralInfos(blank.text);
  EXPECT_EQ("ClashElement", infos.root);
  EXPECT_EQ("", infos.name);
  EXPECT_EQ(0, infos.count);
}

// --- Settings and editors ---

TEST(ClashSettings, WrittenValuesCountOnceCommitted) {
  // Commits depth 7 and language 5 before the test starts.
  Settings settings(7, 5);
  // A third argument of 1 gives a handle that can write; 0 gives a read-only one (see below).
  DUVSettingRepository_var clash = DUVSettingRepository::GetRepository("Clash", 0, 1, nullptr);
  ASSERT_TRUE(clash);
  int value = -1;
  ASSERT_EQ(S_OK, clash->ReadSetting("AutoComputeDepth", &value, 1));
  EXPECT_EQ(7, value);
  const int one = 1;
  // A written value stays pending: the handle reads it back, but Settings::Depth only sees it
  // after Commit.
  ASSERT_EQ(S_OK, clash->WriteSetting("AutoComputeDepth", &one, 1, 0));
  EXPECT_EQ(-998, Settings::Depth());  // pending
  ASSERT_EQ(S_OK, clash->ReadSetting("AutoComputeDepth", &value, 1));
  EXPECT_EQ(1, value);
  ASSERT_EQ(S_OK, clash->Commit(0));
  EXPECT_EQ(1, Settings::Depth());

  // Failures leave the value untouched.
  value = 42;
  // An unknown name, a count of 2, or a null destination fails, and value keeps its 42.
  EXPECT_EQ(E_FAIL, clash->ReadSetting("Unknown", &value, 1));
  EXPECT_EQ(E_FAIL, clash->ReadSetting("AutoComputeDepth", &value, 2));
  EXPECT_EQ(E_FAIL, clash->ReadSetting("AutoComputeDepth", nullptr, 1));
  EXPECT_EQ(42, value);
  // A last argument of 1 refuses both the write and the commit.
  EXPECT_EQ(E_FAIL, clash->WriteSetting("AutoComputeDepth", &one, 1, 1));
  EXPECT_EQ(E_FAIL, clash->Commit(1));

  // Read-only handles, bad arguments, unknown and dropped repositories.
  DUVSettingRepository_var readOnly = DUVSettingRepository::GetRepository("Clash", 0, 0, nullptr);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(E_FAIL, readOnly->WriteSetting("AutoComputeDepth", &one, 1, 0));
  EXPECT_EQ(E_FAIL, readOnly->Commit(0));
  int dummy = 0;
  // Other values of the first three arguments, a non-null fourth one, or an unknown name give no
  // handle.
  EXPECT_FALSE(DUVSettingRepository::GetRepository("Clash", 1, 1, nullptr));
  EXPECT_FALSE(DUVSettingRepository::GetRepository("Clash", 0, 1, &dummy));
  EXPECT_FALSE(DUVSettingRepository::GetRepository("Clash", 0, 2, nullptr));
  EXPECT_FALSE(DUVSettingRepository::GetRepository("Nowhere", 0, 1, nullptr));
  // Once dropped, the repository is no longer handed out and its committed value is no longer
  // found, yet the earlier handle still reads.
  DUVSettingRepository::Drop("Clash");
  EXPECT_FALSE(DUVSettingRepository::GetRepository("Clash", 0, 1, nullptr));
  EXPECT_EQ(S_OK, clash->ReadSetting("AutoComputeDepth", &value, 1));
  EXPECT_FALSE(DUVSettingRepository::CommittedValue("Clash", "AutoComputeDepth", value));
  EXPECT_EQ("Clash", clash->Name().ToStdString());
}

TEST(ClashEditor, SetsEmptyAndTheCurrentEditorIsKept) {
  DUVFrmEditor_var editor = DUVFrmEditor_var::Adopt(DUVFrmEditor::Create());
  Session session;
  DUVProduct_var a = session.Product("A", nullptr, {});
  editor->GetCSO()->Add(DUVBaseUnknown_var(a.Get()));
  // A's alias interface is the same object, so the CSO still holds one element.
  editor->GetCSO()->Add(DUVBaseUnknown_var(DUVIAlias_var(a).Get()));
  editor->GetObjectSetB()->Add(DUVBaseUnknown_var(a.Get()));
  EXPECT_EQ(1, editor->GetCSO()->Size());
  // Emptying the CSO with 1 notifies once.
  editor->GetCSO()->Empty(1);
  editor->GetObjectSetB()->Empty();
  EXPECT_EQ(0, editor->GetCSO()->Size());
  EXPECT_EQ(1, editor->GetCSO()->NotificationCount());
  EXPECT_EQ(0, editor->GetObjectSetB()->Size());

  // No current editor until one is set; setting null clears it again.
  EXPECT_FALSE(DUVFrmEditor::GetCurrentEditor());
  DUVFrmEditor::SetCurrentEditor(editor);
  EXPECT_TRUE(DUVFrmEditor::GetCurrentEditor().SameObject(editor));
  DUVFrmEditor::SetCurrentEditor(nullptr);
  EXPECT_FALSE(DUVFrmEditor::GetCurrentEditor());
}

// --- Fault points ---

TEST(ClashFaults, EveryFallibleOperationFailsOnDemand) {
  // The guard disarms every fault point when the test ends, even on failure.
  FaultGuard guard;
  // Depth 1, so the final check can show that the failed setting calls left it at 1.
  Settings settings(1, 0);
  Session session;
  DUVProduct_var a = session.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = session.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVListValDUVBaseUnknown_var first = ListOf({a}), second = ListOf({b});
  Analysis analysis(session, first, &second);
  DUVISiITFClash_var spec(analysis.clash);
  DUVIAClashes_var clashes(session.Clashes());
  DUVISiListFactory_var factory(session.Lists());
  DUVSettingRepository_var repository = DUVSettingRepository::GetRepository("Clash", 0, 1, nullptr);
  DUVFrmEditor_var editor = session.Editor();
  DUVListValDUVISpecObject_var items;
  ASSERT_EQ(S_OK, analysis.Result()->ListInterferences(items, 1));
  DUVISiInterference_var interference(items[1]);

  // Each entry names a fault point and the call that goes through it.
  struct Case {
    const char* point;
    std::function<bool()> failed;  // the call, answering whether it failed as documented
  };
  int value = 0;
  const int one = 1;
  // The current editor and its two sets are filled, so a failed Empty shows as a size still at 1.
  DUVFrmEditor::SetCurrentEditor(editor);
  editor->GetCSO()->Add(DUVBaseUnknown_var(a.Get()));
  editor->GetObjectSetB()->Add(DUVBaseUnknown_var(a.Get()));
  DUVIAClash_var newClash;
  DUVListPtrResClash records;
  ResClash* record = nullptr;
  DUVIClashResult* result = analysis.Result().Get();
  DOM_Document merged;
  DOM_Document next = analysis.Export();
  DUVUnicodeString message;
  DUVClashParsing merger(nullptr);
  // A failed call must also leave no trace: no new clash, no records, merged still null. The Empty
  // cases use the comma operator to call Empty, then test the size.
  const Case cases[] = {
      {"DUVIAClashes::AddClash", [&] { return clashes->AddClash(newClash) == E_FAIL && !newClash; }},
      {"DUVIAClashes::Count", [&] { return clashes->Count(value) == E_FAIL; }},
      {"DUVIAClash::SetComputationCase", [&] { return analysis.clash->SetComputationCase(3) == E_FAIL; }},
      {"DUVIAClash::Compute", [&] { return analysis.clash->Compute() == E_FAIL; }},
      {"DUVISiITFClash::SetTypeCode", [&] { return spec->SetTypeCode(3) == E_FAIL; }},
      {"DUVISiITFClash::SetFlagWord", [&] { return spec->SetFlagWord(0x20) == E_FAIL; }},
      {"DUVISiITFClash::SetDistance", [&] { return spec->SetDistance(0) == E_FAIL; }},
      {"DUVISiITFClash::SetSelection", [&] { return spec->SetSelection(analysis.lists[0], 0) == E_FAIL; }},
      {"DUVISiITFClash::GetResultFeature", [&] { return !spec->GetResultFeature(); }},
      {"DUVIClashResult::ListInterferences", [&] { return analysis.Result()->ListInterferences(items, 1) == E_FAIL; }},
      {"DUVISiInterference::GetFirstProduct", [&] { return !interference->GetFirstProduct(); }},
      {"DUVISiInterference::GetSecondProduct", [&] { return !interference->GetSecondProduct(); }},
      {"DUVIDMUDBIntegration::ExportToDOM", [&] { return analysis.Export().isNull(); }},
      {"LifeCycleObject::Remove", [&] { return LifeCycleObject_var(analysis.lists[0])->Remove(0) == E_FAIL; }},
      {"DUVILinkableObject::DocumentOf", [&] { return !DUVILinkableObject_var(analysis.clash)->DocumentOf(); }},
      {"DUVISiListFactory::CreateList", [&] { return !factory->CreateList("L", 2, 1); }},
      {"DUVISiListExplicit::AddElement",
       [&] { return DUVISiListExplicit_var(analysis.lists[0])->AddElement(DUVBaseUnknown_var(b.Get())) == E_FAIL; }},
      {"DUVSiMuFindContainers",
       [&] { return !DUVSiMuFindContainers(session.raw, "DUVSimListCont", DUVISiListFactory::ClassName(), 1); }},
      {"DUVSettingRepository::GetRepository",
       [&] { return !DUVSettingRepository::GetRepository("Clash", 0, 1, nullptr); }},
      {"DUVSettingRepository::ReadSetting",
       [&] { return repository->ReadSetting("AutoComputeDepth", &value, 1) == E_FAIL; }},
      {"DUVSettingRepository::WriteSetting",
       [&] { return repository->WriteSetting("AutoComputeDepth", &one, 1, 0) == E_FAIL; }},
      {"DUVSettingRepository::Commit", [&] { return repository->Commit(0) == E_FAIL; }},
      {"DUVFrmEditor::GetCSO", [&] { return !editor->GetCSO(); }},
      {"DUVFrmEditor::GetObjectSetB", [&] { return !editor->GetObjectSetB(); }},
      {"DUVFrmEditor::GetObjectSetC", [&] { return !editor->GetObjectSetC(); }},
      {"DUVFrmEditor::GetCurrentEditor", [&] { return !DUVFrmEditor::GetCurrentEditor(); }},
      {"DUVCSO::Empty", [&] { return editor->GetCSO()->Empty(1), editor->GetCSO()->Size() == 1; }},
      {"DUVObjectSet::Empty", [&] { return editor->GetObjectSetB()->Empty(), editor->GetObjectSetB()->Size() == 1; }},
      {"DUVIEditor::GetEditor",
       [&] { return !DUVIEditor_var(static_cast<DUVBaseUnknown*>(session.raw))->GetEditor(); }},
      {"DUVSiLaGeneralServices::GetInterferenceFromFeature",
       [&] {
         return DUVSiLaGeneralServices::GetInterferenceFromFeature(DUVISpecObject_var(analysis.Result()), records) ==
                    E_FAIL &&
                records.Size() == 0;
       }},
      {"DUVSiLaGeneralServices::CleanResClash",
       [&] { return DUVSiLaGeneralServices::CleanResClash(record) == E_FAIL; }},
      {"DUVIPrivateClashFactory::ReimportClashes",
       [&] {
         return DUVVar<DUVIPrivateClashFactory>(static_cast<DUVBaseUnknown*>(session.raw))
                    ->ReimportClashes(records, result) == E_FAIL;
       }},
      {"DUVSiMuXMLServices::FlushBlankClash", [&] { return DUVSiMuXMLServices::FlushBlankClash() == nullptr; }},
      {"DUVClashParsing::MergeDocuments",
       [&] { return merger.MergeDocuments(merged, next, message) == E_FAIL && merged.isNull(); }},
  };
  // Each point is armed twice: to return its failure, then to throw DUVError. Clear disarms it
  // before the next point is tried.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    DUVFaultInjection::Arm(c.point, DUVFaultMode::Fail);
    EXPECT_TRUE(c.failed());
    DUVFaultInjection::Arm(c.point, DUVFaultMode::Raise);
    EXPECT_THROW(c.failed(), DUVError);
    DUVFaultInjection::Clear();
  }
  // Keeps the current editor from outliving this test.
  DUVFrmEditor::SetCurrentEditor(nullptr);
  // Nothing was changed by the failed calls.
  EXPECT_EQ(1, session.Clashes()->Size());
  EXPECT_EQ(2, session.Lists()->Size());
  EXPECT_EQ(1, Settings::Depth());
  EXPECT_EQ(1u, analysis.Found().size());
}

}  // namespace
