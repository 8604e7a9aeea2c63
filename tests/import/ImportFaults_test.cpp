// Import under platform faults: every platform call that a normal import makes is made to fail, then to raise,
// in turn. Whatever happens, the result is honest (success only with every component built whole), errors that
// the import lets through are the platform's own, the caller's document holds no product it was not told about,
// no orphan shape copy stays in the temporary directory, the clash and knowledge settings keep their values, and
// nothing leaks (sanitizer build).
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include "FaultPoints.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Three components: one with two shapes, a position, identifiers and attributes of every kind; one with a shape
// of its own; one bare. Comments and text between them are child nodes the import skips.
const char* const kDocument =
    R"(<Components ServerMarker="M" ServerHost="H" Transaction="T" PRCName="P">
  <!-- a session -->
  <Component ComponentUuid="U1" ComponentType="Part" Alias="Bolt" Alien="">
    <ComponentAttributes>
      <ComponentAttribute Name="PartNumber" AttrType="String" AttrValue="PN-Bolt"/>
      <ComponentAttribute Name="FakeZANUUID" AttrType="String" AttrValue="SSID-1"/>
      <ComponentAttribute Name="Mass" AttrType="Real" AttrValue="0.25"/>
      <ComponentAttribute Name="Count" AttrType="Integer" AttrValue="3"/>
      <ComponentAttribute Name="Done" AttrType="Boolean" AttrValue="false"/>
      <ComponentAttribute Name="Length" AttrType="Length" AttrValue="12.5mm"/>
    </ComponentAttributes>
    <ShapePosition>
      <T Ux="10" Uy="20" Uz="30"/><Rx Ux="1" Uy="0" Uz="0"/><Ry Ux="0" Uy="0" Uz="-1"/><Rz Ux="0" Uy="1" Uz="0"/>
    </ShapePosition>
    <ComponentShapes>
      <ComponentShape ShapeType="Std" ShapeId="S1"/><ComponentShape ShapeType="Lod" ShapeId="S2"/>
    </ComponentShapes>
  </Component>
  <Component ComponentUuid="U2" ComponentType="Part" Alias="Nut" Alien="">
    <ComponentAttributes>
      <ComponentAttribute Name="PartNumber" AttrType="String" AttrValue="PN-Nut"/>
    </ComponentAttributes>
    <ComponentShapes><ComponentShape ShapeType="Std" ShapeId="S3"/></ComponentShapes>
  </Component>
  <Component ComponentUuid="U3" ComponentType="Unknown" Alias="Washer" Alien="">
    <ComponentAttributes>
      <ComponentAttribute Name="PartNumber" AttrType="String" AttrValue="PN-Washer"/>
    </ComponentAttributes>
  </Component>
</Components>)";

// The fault points whose failure the import documents as a loss of one knowledge item only (a type not found,
// an attribute skipped): the products are whole otherwise and the result may still be success.
bool KnowledgePoint(const std::string& iPoint) {
  static const char* const prefixes[] = {
      "DUVParmDictionary::", "DUVIDynamicAttributes::",       "DUVIAParameters::",
      "DUVIAParameter::",    "DUVIProduct::ReferenceProduct", "DUVIAProduct::Parameters"};
  for (const char* prefix : prefixes)
    if (iPoint.compare(0, std::string(prefix).size(), prefix) == 0) return true;
  return false;
}

// The fault points whose failure the import cannot tell from a document without product structure (no root
// product, no child collection): it then builds nothing and reports success, as for such a document.
bool StructurePoint(const std::string& iPoint) {
  return iPoint == "DUVIAProductDocument::RootProduct" || iPoint == "DUVIAProduct::ChildProducts";
}

std::set<std::string> Entries(const std::string& iDir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(iDir)) names.insert(e.path().string());
  return names;
}

// What a product carries, as text: the core (identity, alias, placement, shapes with their content) and the
// knowledge (type, parameters). Read with every fault disarmed.
struct Built {
  std::string partNumber, core, knowledge;
  std::vector<std::string> shapePaths;
};

Built Describe(const DUVProduct_var& iProduct) {
  Built b;
  DUVIProduct_var product(iProduct);
  b.partNumber = product->GetPartNumber().ToStdString();
  std::ostringstream core;
  core << "pn=" << b.partNumber << " id=" << product->GetProductId().ToStdString()
       << " alias=" << DUVIAlias_var(iProduct)->GetAlias().ToStdString();
  DUVUnicodeString stable;
  DUVISiStableSessionId_var(iProduct)->GetStableSessionId(stable);
  core << " ssid=" << stable.ToStdString() << " at=";
  DUVMathTransformation position;
  DUVIMovable_var(iProduct)->GetPosition(position);
  double c[DUVMathTransformation::NbCoefs];
  position.GetCoef(c, DUVMathTransformation::NbCoefs);
  for (double v : c) core << v << ',';
  DUVListValDUVUnicodeString* raw = nullptr;
  product->ListShapeNames(raw, 0, 1);
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  for (int i = 1; names && i <= names->Size(); ++i) {
    const std::string path = iProduct->ShapePath((*names)[i]).ToStdString();
    b.shapePaths.push_back(path);
    core << " shape " << (*names)[i].ToStdString() << "=" << duvtest::ReadFile(path);
  }
  b.core = core.str();

  std::ostringstream knowledge;
  DUVIType_var type = DUVIInstance_var(iProduct)->GetType();
  knowledge << "type=" << (type ? type->Name().ToStdString() : "-");
  DUVParameterSet_var set = iProduct->Parameters();
  for (int k = 1; k <= set->Size(); ++k) {
    DUVIValue_var value = set->At(k);
    if (value)
      knowledge << ' ' << value->Name().ToStdString() << ':' << value->Type()->Name().ToStdString() << '='
                << value->ValueText().ToStdString();
  }
  b.knowledge = knowledge.str();
  return b;
}

enum class Form { Buffer, File };

// One import into a fresh document, with what came of it.
struct Attempt {
  DUVDocument_var document = DUVDocument_var::Adopt(DUVDocument::Create());
  DUVListValDUVBaseUnknown_var products;
  DUVListValDUVUnicodeString ids;
  HRESULT result = S_FALSE;
  bool raised = false;
  std::vector<std::string> points;  // the fault points reached, when recording
  std::vector<Built> built;         // the root's children, in order

  // With iFault: that point armed; without: a run whose fault points are recorded (points armed by name before
  // stay armed). Fault injection is disarmed before the document is looked at.
  Attempt(Form iForm, const std::string& iPath, const duvtest::FaultPoint* iFault = nullptr) {
    // The caller's lists keep what they held: the import appends.
    products.Append(DUVBaseUnknown_var(document->Root().Get()));
    ids.Append("earlier");
    DUVDocument* raw = document.Get();
    const std::string xml = kDocument;
    const auto import = [&] {
      try {
        if (iForm == Form::Buffer)
          result = DUVKelXMLExpImp::ImportDocFromXML(xml.data(), static_cast<int>(xml.size()), raw, products, ids);
        else result = DUVKelXMLExpImp::ImportDocFromXML(DUVUnicodeString(iPath.c_str()), raw, products, ids);
      } catch (const DUVError&) {
        raised = true;  // the import lets the platform's errors through
      }
    };
    if (iFault) iFault->Run(import);
    else points = duvtest::RecordFaultPoints(import);
    for (int i = 1; i <= document->Root()->ChildCount(); ++i) built.push_back(Describe(document->Root()->Child(i)));
  }
};

class ImportFaultFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string scratch = duvtest::ScratchDir();
    DUVKelWvtRepository::SetRepositoryPath((scratch + "/repository").c_str());
    fs::create_directories(scratch + "/repository");
    ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "bolt standard"));
    ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S2", "bolt light"));
    ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S3", "nut standard"));
    path = duvtest::WriteFile("import-faults.xml", kDocument);
    temp = DUVGetTempDirectory().ToStdString();
    DUVSettingRepository::DropAll();
    DUVSettingRepository::Create("Clash")->Define("AutoComputeDepth", 7);
    DUVSettingRepository::Create("Knowledge")->Define("ExtendedLanguage", 5);
  }
  void TearDown() override {
    DUVFaultInjection::Clear();
    DUVSettingRepository::DropAll();
    DUVKelWvtRepository::Clear();
    DUVKelWvtRepository::SetRepositoryPath("");
  }

  // The shape copies a run left in the temporary directory are removed, so that every run finds the same names.
  void RemoveNew(const std::set<std::string>& iBefore) {
    for (const std::string& entry : Entries(temp))
      if (!iBefore.count(entry)) fs::remove(entry);
  }

  std::string path, temp;
};

class ImportFaults : public ImportFaultFixture, public ::testing::WithParamInterface<Form> {
protected:
  // The points of a normal run and what it builds.
  std::vector<std::string> Record(std::vector<Built>& oBuilt) {
    const std::set<std::string> before = Entries(temp);
    Attempt normal(GetParam(), path);
    const std::vector<std::string> points = normal.points;
    EXPECT_EQ(S_OK, normal.result);
    EXPECT_FALSE(normal.raised);
    EXPECT_EQ(3u, normal.built.size());
    oBuilt = normal.built;
    RemoveNew(before);
    return points;
  }

  // Checks one run with point iPoint armed; iNormal: what a normal run builds.
  void Check(const Attempt& iRun, const std::string& iPoint, const std::vector<Built>& iNormal,
             const std::set<std::string>& iTempBefore) {
    EXPECT_EQ(7, duvtest::CommittedSetting("Clash", "AutoComputeDepth"));
    EXPECT_EQ(5, duvtest::CommittedSetting("Knowledge", "ExtendedLanguage"));
    if (!iRun.raised) {
      EXPECT_TRUE(iRun.result == S_OK || iRun.result == E_FAIL) << std::hex << iRun.result;
    }

    // Every product added to the document is in both lists, in step, in the order made; nothing else was added.
    const int added = static_cast<int>(iRun.built.size());
    ASSERT_EQ(1 + added, iRun.products.Size());
    ASSERT_EQ(1 + added, iRun.ids.Size());
    EXPECT_EQ(iRun.document->Root().Get(), DUVProduct_var(iRun.products[1]).Get());
    EXPECT_EQ("earlier", iRun.ids[1].ToStdString());
    std::map<std::string, std::string> idOf = {{"PN-Bolt", "U1"}, {"PN-Nut", "U2"}, {"PN-Washer", "U3"}};
    for (int n = 1; n <= added; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(iRun.document->Root()->Child(n).Get(), DUVProduct_var(iRun.products[1 + n]).Get());
      EXPECT_EQ(idOf[iRun.built[n - 1].partNumber], iRun.ids[1 + n].ToStdString());
    }

    // A shape copy left in the temporary directory belongs to a product of the document.
    std::set<std::string> attached;
    for (const Built& b : iRun.built) attached.insert(b.shapePaths.begin(), b.shapePaths.end());
    for (const std::string& entry : Entries(temp))
      if (!iTempBefore.count(entry)) {
        EXPECT_TRUE(attached.count(entry)) << "orphan shape copy " << entry;
      }

    // Success only with every component built whole; the knowledge may lack only what a knowledge call lost.
    if (!iRun.raised && iRun.result == S_OK && !(StructurePoint(iPoint) && iRun.built.empty())) {
      ASSERT_EQ(iNormal.size(), iRun.built.size());
      for (size_t n = 0; n < iNormal.size(); ++n) {
        EXPECT_EQ(iNormal[n].core, iRun.built[n].core);
        if (!KnowledgePoint(iPoint)) {
          EXPECT_EQ(iNormal[n].knowledge, iRun.built[n].knowledge);
        }
      }
    }
    // One point fails once: at most one product lacks something. An error stops the import at once, so the
    // products finished before it are whole.
    int partial = 0;
    for (size_t n = 0; n < iRun.built.size(); ++n) {
      const Built& b = iRun.built[n];
      const auto normal =
          std::find_if(iNormal.begin(), iNormal.end(), [&](const Built& o) { return o.partNumber == b.partNumber; });
      ASSERT_NE(iNormal.end(), normal) << b.partNumber;
      if (normal->core == b.core) continue;
      ++partial;
      if (iRun.raised) {
        EXPECT_EQ(iRun.built.size() - 1, n) << "a product before the error is not whole";
      }
    }
    EXPECT_LE(partial, 1);
  }

  void Loop(DUVFaultMode iMode) {
    std::vector<Built> normal;
    const std::vector<std::string> points = Record(normal);
    ASSERT_GT(points.size(), 30u);
    RecordProperty("platform_calls", static_cast<int>(points.size()));
    duvtest::ForEachFaultPoint(points, iMode, [&](const duvtest::FaultPoint& iPoint) {
      const std::set<std::string> before = Entries(temp);
      const Attempt run(GetParam(), path, &iPoint);
      Check(run, iPoint.name, normal, before);
      RemoveNew(before);
    });
  }
};

TEST_P(ImportFaults, APlatformCallFailingAnywhereNeverGivesSuccessWithoutEveryProduct) { Loop(DUVFaultMode::Fail); }

TEST_P(ImportFaults, AnErrorRaisedAtAnyPlatformCallLeavesNoHiddenProductNorOrphanFile) { Loop(DUVFaultMode::Raise); }

INSTANTIATE_TEST_SUITE_P(Forms, ImportFaults, ::testing::Values(Form::Buffer, Form::File),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return std::string(info.param == Form::Buffer ? "Buffer" : "File");
                         });

// What the loops found, one case each: a component that could not be built whole is no success, a shape copy
// that no product took does not stay, and a product is in the caller's lists from the moment it is in the
// document.
struct FaultCase {
  const char* name;
  const char* point;
  DUVFaultMode mode;
  int skip;                          // calls of the point let through first
  bool raises;                       // the platform's error passes to the caller
  std::vector<std::string> aliases;  // of the products in the document, in order
};

void PrintTo(const FaultCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class ImportFaultCases : public ImportFaultFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ImportFaultCases, ReportedWithEveryProductListedAndNoOrphanCopy) {
  const FaultCase& c = GetParam();
  const std::set<std::string> before = Entries(temp);
  DUVFaultInjection::Arm(c.point, c.mode, c.skip);
  const Attempt run(Form::Buffer, path);
  EXPECT_EQ(c.raises, run.raised);
  if (!c.raises) {
    EXPECT_EQ(E_FAIL, run.result);
  }
  std::vector<std::string> aliases, ids;
  std::set<std::string> attached;
  for (const Built& b : run.built) attached.insert(b.shapePaths.begin(), b.shapePaths.end());
  for (int i = 1; i <= run.document->Root()->ChildCount(); ++i)
    aliases.push_back(DUVIAlias_var(run.document->Root()->Child(i))->GetAlias().ToStdString());
  for (int i = 2; i <= run.ids.Size(); ++i) ids.push_back(run.ids[i].ToStdString());
  EXPECT_EQ(c.aliases, aliases);
  EXPECT_EQ(aliases.size(), ids.size());
  EXPECT_EQ(run.built.size() + 1, static_cast<size_t>(run.products.Size()));
  for (const std::string& entry : Entries(temp)) {
    if (!before.count(entry)) {
      EXPECT_TRUE(attached.count(entry)) << "orphan shape copy " << entry;
    }
  }
  RemoveNew(before);
}

INSTANTIATE_TEST_SUITE_P(
    Found, ImportFaultCases,
    ::testing::Values(
        FaultCase{"ProductNotMade", "DUVIAProducts::AddChildProduct", DUVFaultMode::Fail, 1, false, {"Bolt"}},
        FaultCase{
            "IdentifierRefused", "DUVIProduct::SetProductId", DUVFaultMode::Fail, 0, false, {"Bolt", "Nut", "Washer"}},
        FaultCase{"StableIdentifierRefused",
                  "DUVISiStableSessionId::SetStableSessionId",
                  DUVFaultMode::Fail,
                  0,
                  false,
                  {"Bolt", "Nut", "Washer"}},
        FaultCase{"AliasRefused", "DUVIAlias::SetAlias", DUVFaultMode::Fail, 2, false, {"Bolt", "Nut", ""}},
        FaultCase{
            "PositionRefused", "DUVIMovable::SetPosition", DUVFaultMode::Fail, 0, false, {"Bolt", "Nut", "Washer"}},
        FaultCase{"ShapeRefused",
                  "DUVIProduct::AddShapeRepresentation",
                  DUVFaultMode::Fail,
                  1,
                  false,
                  {"Bolt", "Nut", "Washer"}},
        FaultCase{"ShapeRaises", "DUVIProduct::AddShapeRepresentation", DUVFaultMode::Raise, 2, true, {"Bolt", "Nut"}},
        FaultCase{"AliasRaises", "DUVIAlias::SetAlias", DUVFaultMode::Raise, 1, true, {"Bolt", ""}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
