// Import of exchange documents into a product document: which components become products, what each
// product receives (identifiers, alias, position, shapes, type, attributes), and what is refused.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include "FaultPoints.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Root element of every exchange document built here; its attributes are present but empty.
const char* const kHeader = R"(<Components ServerMarker="" ServerHost="" Transaction="" PRCName="">)";

// An exchange document holding the given component elements.
std::string Exchange(const std::string& iComponents) { return kHeader + iComponents + "</Components>"; }

// A component element with the given alias and inner elements.
std::string Component(const std::string& iUuid, const std::string& iAlias, const std::string& iInner = "",
                      const std::string& iType = "Part") {
  // Values are pasted in unescaped, so callers pass text already written as XML, such as "&#10;"
  // for a line feed.
  return "<Component ComponentUuid=\"" + iUuid + "\" ComponentType=\"" + iType + "\" Alias=\"" + iAlias +
         "\" Alien=\"\">" + iInner + "</Component>";
}

std::string Shape(const std::string& iType, const std::string& iId) {
  return "<ComponentShape ShapeType=\"" + iType + "\" ShapeId=\"" + iId + "\"/>";
}

// Names of the direct entries of a folder, taken before and after an import to see which files it
// created.
std::set<std::string> Entries(const std::string& iDir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(iDir)) names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> Added(const std::set<std::string>& iBefore, const std::set<std::string>& iAfter) {
  std::set<std::string> added;
  // set_difference needs sorted ranges, which std::set gives; the result is what iAfter has and
  // iBefore lacks.
  std::set_difference(iAfter.begin(), iAfter.end(), iBefore.begin(), iBefore.end(), std::inserter(added, added.end()));
  return added;
}

typedef std::tuple<std::string, std::string, std::string> Param;  // name, type, value text

// Every parameter of the product, in creation order.
std::vector<Param> Params(const DUVProduct_var& iProduct) {
  std::vector<Param> params;
  DUVParameterSet_var set = iProduct->Parameters();
  for (int k = 1; k <= set->Size(); ++k) {
    DUVIValue_var value = set->At(k);
    // Null entries in the set are skipped rather than dereferenced.
    if (value)
      params.emplace_back(value->Name().ToStdString(), value->Type()->Name().ToStdString(),
                          value->ValueText().ToStdString());
  }
  return params;
}

std::vector<std::string> ShapeNames(const DUVProduct_var& iProduct) {
  DUVListValDUVUnicodeString* raw = nullptr;
  // Unlike the helper in the round-trip test, this one also fails the test when the listing itself
  // does not succeed.
  EXPECT_EQ(S_OK, DUVIProduct_var(iProduct)->ListShapeNames(raw, 0, 1));
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  std::vector<std::string> out;
  for (int i = 1; names && i <= names->Size(); ++i) out.push_back((*names)[i].ToStdString());
  return out;
}

// A fresh product document, a repository folder of the test's own, and the two output lists.
class ImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch = duvtest::ScratchDir();
    // Every test gets its own repository folder; temp is where imported shape copies are written,
    // as the shape tests check.
    repository = scratch + "/repository";
    fs::create_directories(repository);
    DUVKelWvtRepository::SetRepositoryPath(repository.c_str());
    document = DUVDocument_var::Adopt(DUVDocument::Create());
    temp = DUVGetTempDirectory().ToStdString();
  }
  void TearDown() override {
    // The trace file is closed first, and armed fault points are cleared so a failing or raising
    // call does not carry into the next test.
    trace.reset();
    DUVFaultInjection::Clear();
    DUVKelWvtRepository::Clear();
    DUVKelWvtRepository::SetRepositoryPath("");
  }

  HRESULT Import(const std::string& iXml) { return ImportInto(document.Get(), iXml); }
  HRESULT ImportInto(DUVDocument* iDocument, const std::string& iXml) {
    // The buffer form takes an explicit length, so the text need not be NUL-terminated.
    const int length = static_cast<int>(iXml.size());
    return DUVKelXMLExpImp::ImportDocFromXML(iXml.data(), length, iDocument, products, ids);
  }
  // The concrete product behind entry i of the product list.
  DUVProduct_var Product(int i) const { return DUVProduct_var(products[i]); }
  std::vector<std::string> Ids() const {
    std::vector<std::string> out;
    for (int i = 1; i <= ids.Size(); ++i) out.push_back(ids[i].ToStdString());
    return out;
  }

  // Traces go to an empty file of the test's own from here on.
  void StartTrace() {
    trace.reset();  // the file of an earlier start first: both have the same path
    trace = std::make_unique<duvtest::TraceFile>(scratch);
  }
  // The lines traced so far, each without its "\n".
  std::vector<std::string> Traced() const { return trace ? trace->Lines() : std::vector<std::string>(); }

  std::string scratch, repository, temp;
  // Null until StartTrace runs, in which case Traced returns nothing.
  std::unique_ptr<duvtest::TraceFile> trace;
  DUVDocument_var document;
  // Filled in step by each import, entry i of one matching entry i of the other; nothing empties
  // them inside a test.
  DUVListValDUVBaseUnknown_var products;
  DUVListValDUVUnicodeString ids;
};

TEST_F(ImportTest, OnlyComponentsBecomeProductsAndBothListsGrowInStep) {
  // The comment, the Other element and the nested Components group are all ignored: only Component
  // elements directly under the root become products, so U9 never appears.
  const std::string xml = Exchange("\n  <!-- note -->\n  " + Component("U1", "A") +
                                   "\n  <Other ComponentUuid=\"X\" Alias=\"X\"/>"
                                   "<Components Alias=\"group\">" +
                                   Component("U9", "G") + "</Components>\n  " + Component("U2", "B") + "\n");
  ASSERT_EQ(S_OK, Import(xml));
  // A second import appends to both lists and to the root instead of replacing them.
  ASSERT_EQ(S_OK, Import(xml));
  EXPECT_EQ((std::vector<std::string>{"U1", "U2", "U1", "U2"}), Ids());
  ASSERT_EQ(4, products.Size());
  const char* aliases[] = {"A", "B", "A", "B"};
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    DUVIProduct_var product(products[i]);
    ASSERT_TRUE(product);
    EXPECT_EQ(aliases[i - 1], DUVIAlias_var(product)->GetAlias().ToStdString());
    // Entry i of the product list is the root's child i, so products are added to the root in
    // document order.
    EXPECT_TRUE(Product(i).SameObject(document->Root()->Child(i)));
  }
  EXPECT_EQ(4, document->Root()->ChildCount());
  // Nothing to import: success, and the lists keep what they had.
  ASSERT_EQ(S_OK, Import(Exchange("")));
  EXPECT_EQ(4, products.Size());
  EXPECT_EQ(4, ids.Size());
}

TEST_F(ImportTest, IdentifiersAliasAndPartNumberComeFromTheComponent) {
  const std::string attributes =
      "<ComponentAttributes>"
      "<ComponentAttribute Name=\"PartNumber\" AttrType=\"String\" AttrValue=\"PN-7\"/>"
      "<ComponentAttribute Name=\"FakeZANUUID\" AttrType=\"String\" AttrValue=\"SID-1\"/>"
      "</ComponentAttributes>";
  ASSERT_EQ(S_OK, Import(Exchange(Component("U1", "Bolt", attributes))));
  DUVProduct_var bolt = Product(1);
  // The alias doubles as the product id, and the FakeZANUUID attribute becomes the stable session
  // id.
  EXPECT_EQ("Bolt", DUVIProduct_var(bolt)->GetProductId().ToStdString());
  EXPECT_EQ("PN-7", DUVIProduct_var(bolt)->GetPartNumber().ToStdString());
  EXPECT_EQ("Bolt", DUVIAlias_var(bolt)->GetAlias().ToStdString());
  DUVUnicodeString stable;
  DUVISiStableSessionId_var(bolt)->GetStableSessionId(stable);
  EXPECT_EQ("SID-1", stable.ToStdString());

  // An empty alias is still set, but is no product identifier; an empty "FakeZANUUID" sets nothing.
  struct Case {
    const char* what;
    std::string inner;
  } cases[] = {{"no attributes", ""},
               {"empty FakeZANUUID",
                "<ComponentAttributes><ComponentAttribute Name=\"FakeZANUUID\" AttrType=\"String\" AttrValue=\"\"/>"
                "</ComponentAttributes>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = E_FAIL;
    // RecordFaultPoints returns the names of the guarded calls made while the lambda ran, so the
    // counts below tell which setters the import reached.
    const std::vector<std::string> calls =
        duvtest::RecordFaultPoints([&] { hr = Import(Exchange(Component("U2", "", c.inner))); });
    ASSERT_EQ(S_OK, hr);
    auto called = [&calls](const char* iPoint) { return std::count(calls.begin(), calls.end(), iPoint); };
    EXPECT_EQ(1, called("DUVIAlias::SetAlias"));
    EXPECT_EQ(0, called("DUVIProduct::SetProductId"));
    EXPECT_EQ(0, called("DUVISiStableSessionId::SetStableSessionId"));
    // Products accumulate over the cases, so the last entry is the one this case made.
    DUVProduct_var product = Product(products.Size());
    EXPECT_EQ("", DUVIProduct_var(product)->GetProductId().ToStdString());
    EXPECT_EQ("U2", ids[ids.Size()].ToStdString());
  }
}

TEST_F(ImportTest, PositionIsTheComponentsOrTheIdentityWithoutOne) {
  const std::string position =
      "<ShapePosition>"
      "<T Ux=\"1234.567871\" Uy=\"-0.5\" Uz=\"1e2\"/>"
      "<Rx Ux=\"0.866025\" Uy=\"0.5\" Uz=\"0.000000\"/>"
      "<Ry Ux=\"-0.5\" Uy=\"0.866025\" Uz=\"0\"/>"
      "<Rz Ux=\"0\" Uy=\"0\" Uz=\"1.000000\"/>"
      "</ShapePosition>";
  ASSERT_EQ(S_OK, Import(Exchange(Component("U1", "Placed", position) + Component("U2", "Unplaced"))));
  DUVMathTransformation placed, unplaced;
  ASSERT_EQ(S_OK, DUVIMovable_var(Product(1))->GetPosition(placed));
  ASSERT_EQ(S_OK, DUVIMovable_var(Product(2))->GetPosition(unplaced));
  // Three coefficients per element: Rx gives 0 to 2, Ry 3 to 5, Rz 6 to 8 and T 9 to 11, and
  // Uz="1e2" gives the final 100.
  const double expected[12] = {0.866025, 0.5, 0, -0.5, 0.866025, 0, 0, 0, 1, 1234.567871, -0.5, 100};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(expected[k], placed.Coef(k)) << "coefficient " << k;
  // A component without a ShapePosition keeps the default transformation rather than all zeros.
  EXPECT_EQ(DUVMathTransformation(), unplaced) << "no collapse to a zero placement";
}

// Which element of a position a case changes, and how: "with" replaces that element ("" removes it), "after" is
// put after the position (a second "ShapePosition" block: the last element of a kind decides).
struct PositionCase {
  // what names the case; element is the key of the valid map whose element the case replaces.
  const char* what;
  const char* element;
  std::string with, after;
  std::vector<std::string> problems;  // traced, in order; none: the position is valid and placed
};

TEST_F(ImportTest, APositionCoefficientMissingNotANumberOrNotFiniteLeavesThatProductAtTheIdentity) {
  // Iterated in key order, so every position is written Rx, Ry, Rz, then T.
  const std::map<std::string, std::string> valid = {{"T", "<T Ux=\"10\" Uy=\"20\" Uz=\"30\"/>"},
                                                    {"Rx", "<Rx Ux=\"0\" Uy=\"1\" Uz=\"0\"/>"},
                                                    {"Ry", "<Ry Ux=\"-1\" Uy=\"0\" Uz=\"0\"/>"},
                                                    {"Rz", "<Rz Ux=\"0\" Uy=\"0\" Uz=\"1\"/>"}};
  // The placement the valid elements give: Rx (0,1,0), Ry (-1,0,0), Rz (0,0,1), T (10,20,30).
  const double expected[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
  // A value must be one decimal number once surrounding blanks are dropped, so "20mm", "3 0" and
  // "0x1p0" are refused, and nan or infinities are refused as not finite; a shown value has each
  // control character turned into "?" and is cut to 64 characters plus "...", so 70 nines and an x
  // show as 64 nines and "...".
  const PositionCase cases[] = {
      {"not a number",
       "Rx",
       "<Rx Ux=\"abc\" Uy=\"1\" Uz=\"0\"/>",
       "",
       {"\"Rx\" attribute \"Ux\" is not a number: \"abc\""}},
      {"trailing garbage",
       "T",
       "<T Ux=\"10\" Uy=\"20mm\" Uz=\"30\"/>",
       "",
       {"\"T\" attribute \"Uy\" is not a number: \"20mm\""}},
      {"hexadecimal",
       "Rz",
       "<Rz Ux=\"0\" Uy=\"0\" Uz=\"0x1p0\"/>",
       "",
       {"\"Rz\" attribute \"Uz\" is not a number: \"0x1p0\""}},
      {"two numbers",
       "T",
       "<T Ux=\"10\" Uy=\"20\" Uz=\"3 0\"/>",
       "",
       {"\"T\" attribute \"Uz\" is not a number: \"3 0\""}},
      {"out of range",
       "T",
       "<T Ux=\"10\" Uy=\"1e999\" Uz=\"-1e999\"/>",
       "",
       {"\"T\" attribute \"Uy\" is not a finite number: \"1e999\"",
        "\"T\" attribute \"Uz\" is not a finite number: \"-1e999\""}},
      {"nan",
       "Rz",
       "<Rz Ux=\"0\" Uy=\"0\" Uz=\"nan\"/>",
       "",
       {"\"Rz\" attribute \"Uz\" is not a finite number: \"nan\""}},
      {"inf",
       "Ry",
       "<Ry Ux=\"-inf\" Uy=\"Infinity\" Uz=\"0\"/>",
       "",
       {"\"Ry\" attribute \"Ux\" is not a finite number: \"-inf\"",
        "\"Ry\" attribute \"Uy\" is not a finite number: \"Infinity\""}},
      {"missing attribute", "Ry", "<Ry Ux=\"-1\" Uy=\"0\"/>", "", {"\"Ry\" attribute \"Uz\" is missing"}},
      {"missing element", "Ry", "", "", {"\"Ry\" is missing"}},
      {"empty and blank values",
       "Rx",
       "<Rx Ux=\"\" Uy=\" &#9;\" Uz=\"0\"/>",
       "",
       {"\"Rx\" attribute \"Ux\" has no value: \"\"", "\"Rx\" attribute \"Uy\" has no value: \" ?\""}},
      {"every problem of an element, in order",
       "T",
       "<T Ux=\"a\" Uz=\"b\"/>",
       "",
       {"\"T\" attribute \"Ux\" is not a number: \"a\"", "\"T\" attribute \"Uy\" is missing",
        "\"T\" attribute \"Uz\" is not a number: \"b\""}},
      {"control characters and long texts are shown harmless",
       "Rx",
       "<Rx Ux=\"1&#10;ERROR\" Uy=\"1\" Uz=\"" + std::string(70, '9') + "x\"/>",
       "",
       {"\"Rx\" attribute \"Ux\" is not a number: \"1?ERROR\"",
        "\"Rx\" attribute \"Uz\" is not a number: \"" + std::string(64, '9') + "...\""}},
      {"a later element decides",
       "",
       "",
       "<ShapePosition><Rx Ux=\"0\" Uy=\"one\" Uz=\"0\"/></ShapePosition>",
       {"\"Rx\" attribute \"Uy\" is not a number: \"one\""}},
      // Valid: placed exactly, nothing traced.
      {"white space around a number", "T", "<T Ux=\" 10\" Uy=\"20 \" Uz=\"&#9;3e1&#10;\"/>", "", {}},
      {"signs and notations", "Rx", "<Rx Ux=\"-0.0e0\" Uy=\"+1.\" Uz=\".0\"/>", "", {}},
      {"an earlier element is replaced",
       "Rx",
       "<Rx Ux=\"bad\"/>",
       "<ShapePosition><Rx Ux=\"0\" Uy=\"1\" Uz=\"0\"/></ShapePosition>",
       {}},
  };
  // The broken component also names this shape, to show its shapes are still fetched.
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "shape"));
  std::string placement = "<ShapePosition>";
  for (const auto& element : valid) placement += element.second;
  placement += "</ShapePosition>";
  // An attribute and a shape for the broken component, which must arrive whatever happens to its
  // position.
  const std::string kept =
      "<ComponentAttributes><ComponentAttribute Name=\"Mass\" AttrType=\"Real\" "
      "AttrValue=\"2.5\"/></ComponentAttributes><ComponentShapes>" +
      Shape("Std", "S1") + "</ComponentShapes>";
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string broken = "<ShapePosition>";
    // The element whose key equals c.element is swapped for c.with; an empty element name matches
    // none, so only c.after changes the position.
    for (const auto& element : valid) broken += element.first == c.element ? c.with : element.second;
    broken += std::string("</ShapePosition>") + c.after;
    // A fresh trace per case, so Traced holds only this import's lines.
    StartTrace();
    // Products from earlier cases stay in the list, so this case's three start after before.
    const int before = products.Size();
    // The broken component sits between two valid ones to show a bad position affects neither
    // neighbour.
    const HRESULT result =
        Import(Exchange(Component("U1", "Before", placement) + Component("U2", "Broken", broken + kept) +
                        Component("U3", "After", placement)));
    std::vector<std::string> lines;
    for (const std::string& problem : c.problems)
      lines.push_back("ERROR: import: component \"Broken\" (ComponentUuid \"U2\"): position " + problem +
                      "; the product is left at the identity placement");
    EXPECT_EQ(lines, Traced());
    // Any position problem turns the result into E_FAIL although every product is still built.
    EXPECT_EQ(c.problems.empty() ? S_OK : E_FAIL, result);

    // The other products are placed, the broken one is at the identity or placed exactly; all are built.
    ASSERT_EQ(before + 3, products.Size());
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      DUVMathTransformation position;
      ASSERT_EQ(S_OK, DUVIMovable_var(Product(before + i))->GetPosition(position));
      // Only the middle product, and only when the case has problems, is expected at the identity.
      const DUVMathTransformation wanted =
          i == 2 && !c.problems.empty() ? DUVMathTransformation() : DUVMathTransformation(expected);
      EXPECT_EQ(wanted, position);
    }
    EXPECT_EQ((std::vector<std::string>{"Std"}), ShapeNames(Product(before + 2)));
    // The import adds UUIDFake holding the alias after the component's own attributes.
    EXPECT_EQ((std::vector<Param>{{"Mass", "Real", "2.5"}, {"UUIDFake", "String", "Broken"}}),
              Params(Product(before + 2)));
  }
}

TEST_F(ImportTest, AttributesBecomeParametersByType) {
  const std::string attributes =
      "<ComponentAttributes>"
      "<ComponentAttribute Name=\"PartNumber\" AttrType=\"String\" AttrValue=\"PN-7\"/>"
      "<ComponentAttribute Name=\"B1\" AttrType=\"Boolean\" AttrValue=\"False\"/>"
      "<ComponentAttribute Name=\"B2\" AttrType=\"Boolean\" AttrValue=\"0\"/>"
      "<ComponentAttribute Name=\"B3\" AttrType=\"Boolean\"/>"
      "<ComponentAttribute Name=\"B4\" AttrType=\"Boolean\" AttrValue=\"false\"/>"
      "<ComponentAttribute Name=\"I1\" AttrType=\"Integer\" AttrValue=\"abc\"/>"
      "<ComponentAttribute Name=\"I2\" AttrType=\"Integer\" AttrValue=\"-42\"/>"
      "<ComponentAttribute Name=\"R1\" AttrType=\"Real\" AttrValue=\"x\"/>"
      "<ComponentAttribute Name=\"R2\" AttrType=\"Real\" AttrValue=\"2.5e3\"/>"
      "<ComponentAttribute Name=\"L\" AttrType=\"List\" AttrValue=\"a,b\"/>"
      "<ComponentAttribute Name=\"F\" AttrType=\"Feature\" AttrValue=\"skip\"/>"
      "<ComponentAttribute Name=\"S1\" AttrType=\"String\" AttrValue=\"\"/>"
      "<ComponentAttribute Name=\"Matériau\" AttrType=\"String\" AttrValue=\"Acier 螺栓\"/>"
      "</ComponentAttributes><ComponentAttributes>"
      "<ComponentAttribute Name=\"Len\" AttrType=\"Length\" AttrValue=\"12.5mm\"/>"
      "<ComponentAttribute Name=\"BadLen\" AttrType=\"Length\" AttrValue=\"twelve\"/>"
      "<ComponentAttribute Name=\"Odd\" AttrType=\"Gizmo\" AttrValue=\"1\"/>"
      "<ComponentAttribute Name=\"EmptyLen\" AttrType=\"Length\"/>"
      "<ComponentAttribute Name=\"NoType\" AttrValue=\"v\"/>"
      "<ComponentAttribute Name=\"FakeZANUUID\" AttrType=\"String\" AttrValue=\"SID-9\"/>"
      "</ComponentAttributes>";
  // The second component has the type Gizmo and an empty alias.
  ASSERT_EQ(S_OK, Import(Exchange(Component("U1", "Bolt", attributes) + Component("U2", "", "", "Gizmo"))));
  // Boolean values other than "false" become true, so "False", "0" and a missing value all read
  // true; unparsable Integer and Real give 0; List, Feature, unknown-type and typeless attributes
  // make nothing; both ComponentAttributes blocks are read, in order.
  const std::vector<Param> expected = {
      {"PartNumber", "String", "PN-7"},
      {"B1", "Boolean", "true"},
      {"B2", "Boolean", "true"},
      {"B3", "Boolean", "true"},
      {"B4", "Boolean", "false"},
      {"I1", "Integer", "0"},
      {"I2", "Integer", "-42"},
      {"R1", "Real", "0"},
      {"R2", "Real", "2500"},
      {"S1", "String", ""},
      {"Matériau", "String", "Acier 螺栓"},
      {"Len", "Length", "12.5mm"},
      // Created, then its value refused: the error ends the attribute, the parameter keeps its zero.
      {"BadLen", "Length", "0mm"},
      // "Gizmo" and the empty type are unknown to the dictionary: nothing, and the next ones go on.
      {"EmptyLen", "Length", "0mm"},
      {"FakeZANUUID", "String", "SID-9"},
      {"UUIDFake", "String", "Bolt"}};
  EXPECT_EQ(expected, Params(Product(1)));
  // ComponentType "Part" sets the product's type.
  DUVIType_var type = DUVIInstance_var(Product(1))->GetType();
  ASSERT_TRUE(type);
  EXPECT_EQ("Part", type->Name().ToStdString());

  // An unknown component type gives no type; the marker is there, once, also for an empty alias.
  EXPECT_FALSE(DUVIInstance_var(Product(2))->GetType());
  EXPECT_EQ((std::vector<Param>{{"UUIDFake", "String", ""}}), Params(Product(2)));
}

TEST_F(ImportTest, OnlyTheNamedTypeCallsAreGuarded) {
  const std::string xml =
      Exchange(Component("U1", "Bolt",
                         "<ComponentAttributes><ComponentAttribute Name=\"Len\" AttrType=\"Length\" AttrValue=\"1mm\"/>"
                         "<ComponentAttribute Name=\"S\" AttrType=\"String\" AttrValue=\"s\"/></ComponentAttributes>"));
  // Raise makes the guarded call throw; inside CreateTypedParameter that throw is absorbed, so Len
  // is lost while S and UUIDFake are still made and the import succeeds.
  DUVFaultInjection::Arm("DUVIAParameters::CreateTypedParameter", DUVFaultMode::Raise);
  ASSERT_EQ(S_OK, Import(xml));
  EXPECT_EQ((std::vector<Param>{{"S", "String", "s"}, {"UUIDFake", "String", "Bolt"}}), Params(Product(1)));
  DUVFaultInjection::Clear();

  // The same raise in CreateString or SetAlias is not absorbed and reaches the caller as DUVError.
  DUVFaultInjection::Arm("DUVIAParameters::CreateString", DUVFaultMode::Raise);
  EXPECT_THROW(Import(xml), DUVError);
  DUVFaultInjection::Clear();
  DUVFaultInjection::Arm("DUVIAlias::SetAlias", DUVFaultMode::Raise);
  EXPECT_THROW(Import(xml), DUVError);
  DUVFaultInjection::Clear();
  // A product the platform could not make yields no product and no list entry, and the import reports it.
  const int before = products.Size();
  // Fail makes the call report a failure rather than throw.
  DUVFaultInjection::Arm("DUVIAProducts::AddChildProduct", DUVFaultMode::Fail);
  EXPECT_EQ(E_FAIL, Import(xml));
  EXPECT_EQ(before, products.Size());
  EXPECT_EQ(before, ids.Size());
}

TEST_F(ImportTest, ShapesComeFromTheRepositoryAndAMissingOneFailsAtTheEnd) {
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S2", "fine shape"));
  // A copy left by an earlier run would hide whether this import created the file.
  fs::remove(temp + "/Shaped.Fine.wvt");
  const std::set<std::string> before = Entries(temp);
  // Two ComponentShapes blocks are both read; the first names a key the repository lacks.
  const std::string shapes = "<ComponentShapes>" + Shape("Std", "missing") +
                             "</ComponentShapes>"
                             "<ComponentShapes>" +
                             Shape("Fine", "S2") + "</ComponentShapes>";
  StartTrace();
  // The missing shape makes the whole import E_FAIL, yet the import goes on to the component's
  // later shape and to the next component.
  ASSERT_EQ(E_FAIL, Import(Exchange(Component("U1", "Shaped", shapes) + Component("U2", "After"))));
  // The lost shape is named with the component and the file the repository lacks.
  EXPECT_EQ((std::vector<std::string>{"ERROR: import: component \"Shaped\" (ComponentUuid \"U1\"): shape \"missing\" "
                                      "(\"Std\") could not be fetched from the shape repository: \"" +
                                      DUVKelWvtRepository::GetRepositoryPath().ToStdString() +
                                      "/missing.wvt\"; the product is without it"}),
            Traced());
  // The component that lost a shape stays, with its other shape; the next component is built all the same.
  ASSERT_EQ(2, products.Size());
  DUVProduct_var shaped = Product(1);
  EXPECT_EQ((std::vector<std::string>{"Fine"}), ShapeNames(shaped));
  // Copies land in temp, named alias.type.wvt.
  EXPECT_EQ(temp + "/Shaped.Fine.wvt", shaped->ShapePath("Fine").ToStdString());
  EXPECT_EQ("fine shape", duvtest::ReadFile(shaped->ShapePath("Fine").ToStdString()));
  // AfterShapeCount equals the number of ComponentShape elements read, fetched or not: 2 here, 0
  // for the shapeless component and 6 in the hostile test.
  EXPECT_EQ(2, shaped->AfterShapeCount());
  // The missing shape leaves no file behind; only the fetched one is added.
  EXPECT_EQ((std::set<std::string>{"Shaped.Fine.wvt"}), Added(before, Entries(temp)));
  EXPECT_EQ(0, Product(2)->AfterShapeCount());
}

TEST_F(ImportTest, SameAliasAndShapeTypeDoNotShareACopy) {
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("T1", "one"));
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("T2", "two"));
  const std::string xml =
      Exchange(Component("U1", "Twin", "<ComponentShapes>" + Shape("Std", "T1") + "</ComponentShapes>") +
               Component("U2", "Twin", "<ComponentShapes>" + Shape("Std", "T2") + "</ComponentShapes>"));
  ASSERT_EQ(S_OK, Import(xml));
  ASSERT_EQ(S_OK, Import(xml));
  // Two imports of two components with the same alias and shape type give four copies, each with
  // its own content: a later copy never overwrites an earlier one.
  const char* contents[] = {"one", "two", "one", "two"};
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const std::string path = Product(i)->ShapePath("Std").ToStdString();
    EXPECT_EQ(temp, fs::path(path).parent_path().string());
    EXPECT_EQ(contents[i - 1], duvtest::ReadFile(path));
  }
}

TEST_F(ImportTest, LongAliasesStillGetTheirShapes) {
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "shape"));
  // 150 two-byte characters: the name is cut to the system's limit without splitting a character.
  std::string alias;
  // 150 "é" are 300 bytes in UTF-8, more than a 255-byte file name allows.
  for (int k = 0; k < 150; ++k) alias += "é";
  const std::string shapes = "<ComponentShapes>" + Shape("Std", "S1") + "</ComponentShapes>";
  // Both products share the long alias, so their cut file names must still lead to their own
  // copies.
  ASSERT_EQ(S_OK, Import(Exchange(Component("U1", alias, shapes) + Component("U2", alias, shapes))));
  EXPECT_EQ(alias, DUVIAlias_var(Product(1))->GetAlias().ToStdString());
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    const fs::path path = Product(i)->ShapePath("Std").ToStdString();
    EXPECT_EQ("shape", duvtest::ReadFile(path.string()));
    EXPECT_LE(path.filename().string().size(), 255u);
    // rfind(x, 0) == 0 means the name starts with x; the first 200 bytes are exactly 100 whole
    // characters, which the cut must keep.
    EXPECT_EQ(0u, path.filename().string().rfind(alias.substr(0, 200), 0)) << path;
  }
}

TEST_F(ImportTest, HostileAliasesAndShapeIdsStayInsideTheirFolders) {
  // A shape file beside the repository folder, reachable by a relative or an absolute identifier, by a link
  // planted in the folder, and a copy of it in a sub folder.
  const std::string secret = scratch + "/secret";
  // secret.wvt sits in scratch, beside the repository folder, and holds "outside".
  fs::copy_file(duvtest::WriteFile("secret.wvt", "outside"), secret + ".wvt");
  fs::create_directories(repository + "/sub");
  fs::copy_file(secret + ".wvt", repository + "/sub/inner.wvt");
  // A link inside the repository that points at the outside file.
  ASSERT_EQ(0, symlink((secret + ".wvt").c_str(), (repository + "/leak.wvt").c_str()));
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "shape"));
  const std::set<std::string> before = Entries(temp);
  const std::set<std::string> scratchBefore = Entries(scratch);

  // Six identifiers that each try to reach something other than a plain repository entry: a parent
  // path, an absolute path, an empty one, a sub folder, the link, and a valid key with a line feed
  // appended.
  const std::string hostileIds = "<ComponentShapes>" + Shape("A", "../secret") + Shape("B", secret) + Shape("C", "") +
                                 Shape("D", "sub/inner") + Shape("E", "leak") + Shape("F", "S1&#10;") +
                                 "</ComponentShapes>";
  // Aliases and a shape type with path separators, a backslash and control characters, all of
  // which reach the copy's file name.
  const std::string xml =
      Exchange(Component("U1", "../../escape", "<ComponentShapes>" + Shape("Std", "S1") + "</ComponentShapes>") +
               Component("U2", "/abs\\x&#10;y&#9;", "<ComponentShapes>" + Shape("../..", "S1") + "</ComponentShapes>") +
               Component("U3", "Hostile", hostileIds));
  // The refused identifiers make the import E_FAIL while all three products are built.
  EXPECT_EQ(E_FAIL, Import(xml));
  ASSERT_EQ(3, products.Size());

  // The aliases are kept as they are; only the copies' names are made harmless.
  EXPECT_EQ("../../escape", DUVIAlias_var(Product(1))->GetAlias().ToStdString());
  EXPECT_EQ("/abs\\x\ny\t", DUVIAlias_var(Product(2))->GetAlias().ToStdString());
  // Slashes, backslashes and control characters in a copy's name become "_": "/abs\x\ny\t" with
  // type "../.." gives "_abs_x_y_" + "." + ".._.." + ".wvt", that is "_abs_x_y_..._...wvt".
  EXPECT_EQ(temp + "/.._.._escape.Std.wvt", Product(1)->ShapePath("Std").ToStdString());
  EXPECT_EQ(temp + "/_abs_x_y_..._...wvt", Product(2)->ShapePath("../..").ToStdString());
  EXPECT_EQ("shape", duvtest::ReadFile(Product(1)->ShapePath("Std").ToStdString()));
  // None of the hostile identifiers reached a file.
  EXPECT_TRUE(ShapeNames(Product(3)).empty());
  EXPECT_EQ(6, Product(3)->AfterShapeCount());

  EXPECT_EQ((std::set<std::string>{".._.._escape.Std.wvt", "_abs_x_y_..._...wvt"}), Added(before, Entries(temp)));
  // The parent-path alias created nothing two folders up.
  EXPECT_FALSE(fs::exists(fs::path(temp) / ".." / ".." / "escape.Std.wvt"));
  // Nothing was written beside the repository, and the outside file is unchanged.
  EXPECT_EQ(scratchBefore, Entries(scratch));
  EXPECT_EQ("outside", duvtest::ReadFile(secret + ".wvt"));
}

TEST_F(ImportTest, OtherDocumentsAreRefusedAndNothingIsTouched) {
  // A preloaded entry shows the refused imports leave existing list contents alone.
  products.Append(DUVBaseUnknown_var(document->Root().Get()));
  ids.Append("kept");
  struct Case {
    const char* what;
    std::string xml;
  } cases[] = {{"clash result", "<ClashElement><ClashResult Name=\"c\" NbInterf=\"0\"/></ClashElement>"},
               {"error document", "<Errors><Error ErrorId=\"1\" Message=\"m\"/></Errors>"},
               {"root in other case", "<components>" + Component("U1", "A") + "</components>"},
               {"empty buffer", ""}};
  // Documents whose root is not "Components", compared case-sensitively, and an empty buffer are
  // refused before any product is made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.xml.empty()) {
      // No bytes: the reader has nothing to build an input from.
      DUVDocument* doc = document.Get();
      const int length = 0;
      // A null buffer of length zero.
      EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ImportDocFromXML(nullptr, length, doc, products, ids));
    } else {
      EXPECT_EQ(E_FAIL, Import(c.xml));
    }
    EXPECT_EQ(1, products.Size());
    EXPECT_EQ((std::vector<std::string>{"kept"}), Ids());
    EXPECT_EQ(0, document->Root()->ChildCount());
  }
  DUVDocument* doc = document.Get();
  // A path that does not exist gives E_FAIL.
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ImportDocFromXML((scratch + "/absent.xml").c_str(), doc, products, ids));
  // A malformed document, unlike a foreign one, throws DUVXMLParseError out of the import rather
  // than returning a code, and still nothing is built.
  EXPECT_THROW(Import(kHeader + Component("U1", "A") + "</Compo>"), DUVXMLParseError);
  EXPECT_EQ(1, products.Size());
  EXPECT_EQ(0, document->Root()->ChildCount());
}

TEST_F(ImportTest, DocumentsWithoutProductStructureBuildNothing) {
  const std::string xml = Exchange(Component("U1", "A"));
  // Three documents each lacking one piece: the DUVIADocument interface, the DUVIAProductDocument
  // interface, or, through Create(false), a root product.
  DUVDocument_var noInterface = DUVDocument_var::Adopt(DUVDocument::Create());
  noInterface->RemoveInterface<DUVIADocument>();
  DUVDocument_var notProduct = DUVDocument_var::Adopt(DUVDocument::Create());
  notProduct->RemoveInterface<DUVIAProductDocument>();
  DUVDocument_var noRoot = DUVDocument_var::Adopt(DUVDocument::Create(false));
  struct Case {
    const char* what;
    DUVDocument* document;
    HRESULT expected;
  } cases[] = {{"no document", nullptr, E_FAIL},
               {"not usable as a document", noInterface.Get(), E_FAIL},
               {"not a product document", notProduct.Get(), S_OK},
               {"no root product", noRoot.Get(), S_OK}};
  // Without a document or its DUVIADocument interface the import fails; a document that is no
  // product document, or has no root, succeeds with nothing built.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, ImportInto(c.document, xml));
    EXPECT_EQ(0, products.Size());
    EXPECT_EQ(0, ids.Size());
  }
  EXPECT_EQ(0, notProduct->Root()->ChildCount());
  // A failing ChildProducts also gives success with nothing built.
  DUVFaultInjection::Arm("DUVIAProduct::ChildProducts", DUVFaultMode::Fail);
  EXPECT_EQ(S_OK, Import(xml));
  EXPECT_EQ(0, products.Size());
  EXPECT_EQ(0, document->Root()->ChildCount());
}

TEST_F(ImportTest, FileFormReadsTheSameDocument) {
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "shape"));
  const std::string path = duvtest::WriteFile(
      "import.xml",
      Exchange(Component("U1", "FromFile", "<ComponentShapes>" + Shape("Std", "S1") + "</ComponentShapes>")));
  DUVDocument* doc = document.Get();
  // The file form reads the same exchange and gives the same products and shapes as the buffer
  // form.
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ImportDocFromXML(path.c_str(), doc, products, ids));
  EXPECT_EQ((std::vector<std::string>{"U1"}), Ids());
  EXPECT_EQ("shape", duvtest::ReadFile(Product(1)->ShapePath("Std").ToStdString()));
  // A path cut short by a NUL byte would name another file: refused.
  EXPECT_EQ(E_FAIL,
            DUVKelXMLExpImp::ImportDocFromXML(
                DUVUnicodeString((path + std::string(1, '\0') + "x").c_str(), path.size() + 2), doc, products, ids));
  // The string is built with length path.size() + 2 so it keeps the NUL and the "x"; the refused
  // call adds no product, leaving only the one from the file read.
  EXPECT_EQ(1, products.Size());
}

}  // namespace
