// Export of a platform document under platform faults: every platform call that a normal export makes is made
// to fail, then to raise, in turn. Whatever happens, the result is honest (success only with a file the reader
// loads and that holds the normal export, or what a documented gap leaves out), an existing target file is never
// left half-written nor a temporary file beside it, the errors that pass are the platform's own, the session
// document and the clash and knowledge settings are left as found, and nothing leaks (sanitizer build).
#include "ExportFixtures.h"
#include "FaultPoints.h"

#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A session: the root, a typed product with attributes, a stable session identifier, a placement and two shapes,
// and below it a plain product with one shape.
DUVDocument_var Session() {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var root = doc->Root();
  DUVIAlias_var(root)->SetAlias("Assembly");
  root->SetPDMId("PDM-0");
  DUVProduct_var rich = exptest::RichProduct(doc);
  DUVProduct_var plain = rich->AddChild("PN-2");
  DUVIAlias_var(plain)->SetAlias("Nut");
  double c[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
  DUVIMovable_var(plain)->SetPosition(DUVMathTransformation(c));
  DUVBaseUnknown_var rep;
  const std::string file = exptest::ShapeFile("nut.wvt");
  DUVIProduct_var(plain)->AddShapeRepresentation("wvt", file.c_str(), "Std", rep, 1);
  return doc;
}

// Everything the session holds, read through the platform with every fault disarmed.
void DescribeProduct(const DUVProduct_var& iProduct, std::ostringstream& ioOut) {
  DUVIProduct_var product(iProduct);
  DUVUnicodeString stable;
  DUVISiStableSessionId_var(iProduct)->GetStableSessionId(stable);
  DUVMathTransformation position;
  DUVIMovable_var(iProduct)->GetPosition(position);
  double c[DUVMathTransformation::NbCoefs];
  position.GetCoef(c, DUVMathTransformation::NbCoefs);
  ioOut << "(pn=" << product->GetPartNumber().ToStdString() << " id=" << product->GetProductId().ToStdString()
        << " alias=" << DUVIAlias_var(iProduct)->GetAlias().ToStdString() << " ssid=" << stable.ToStdString() << " at=";
  for (double v : c) ioOut << v << ',';
  DUVListValDUVUnicodeString* raw = nullptr;
  product->ListShapeNames(raw, 0, 1);
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  for (int i = 1; names && i <= names->Size(); ++i)
    ioOut << " shape " << (*names)[i].ToStdString() << "=" << iProduct->ShapePath((*names)[i]).ToStdString();
  DUVIType_var type = DUVIInstance_var(iProduct)->GetType();
  ioOut << " type=" << (type ? type->Name().ToStdString() : "-");
  DUVParameterSet_var set = iProduct->Parameters();
  for (int k = 1; k <= set->Size(); ++k) {
    DUVIValue_var value = set->At(k);
    ioOut << ' ' << (value ? value->Name().ToStdString() + "=" + value->ValueText().ToStdString() : "declared");
  }
  ioOut << " after=" << iProduct->AfterShapeCount();
  for (int i = 1; i <= iProduct->ChildCount(); ++i) DescribeProduct(iProduct->Child(i), ioOut);
  ioOut << ")";
}

std::string DescribeSession(const DUVDocument_var& iDocument) {
  std::ostringstream out;
  DescribeProduct(iDocument->Root(), out);
  return out.str();
}

std::set<std::string> Entries(const std::string& iDir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(iDir)) names.insert(e.path().filename().string());
  return names;
}

// Fault points whose failure the export documents as a gap in the file, not as a failure: a root product list
// or a record the platform does not give is left out, and a missing alias, type, identifier, attribute, value,
// stable session identifier or shape name is written with its default.
bool DocumentedGap(const std::string& iPoint) {
  static const char* const points[] = {"DUVIPrdDocRoot::GetRootProducts",
                                       "DUVICheckableComponent::GetProductInfos",
                                       "DUVIAlias::GetAlias",
                                       "DUVIInstance::GetType",
                                       "DUVIInstance::GetValue",
                                       "DUVTarvProductStructureServices::GetPDMIdFromProduct",
                                       "DUVIAttributesDescription::ListAttributes",
                                       "DUVISiStableSessionId::GetStableSessionId",
                                       "DUVIProduct::ListShapeNames",
                                       "DUVIProduct::GetShapeRepresentation"};
  for (const char* point : points)
    if (iPoint == point) return true;
  return false;
}

const char* const kPrevious = "<previous/>\n";

// A fresh session and what came of exporting it.
struct Attempt {
  DUVDocument_var document = Session();
  std::string before = DescribeSession(document);
  HRESULT result = S_FALSE;
  bool raised = false;

  void Export(const std::string& iPath) {
    DUVUnicodeString message("kept");
    try {
      result = DUVKelXMLExpImp::ExportDocToXML(document.Get(), "Marker-1", DUVUnicodeString(iPath.c_str()), message);
    } catch (const DUVError&) {
      raised = true;  // the export lets the platform's errors through
    }
    EXPECT_EQ("kept", message.ToStdString());
  }
};

// The file as the reader sees it: its root and header, and its components' aliases.
std::string ReadBack(const std::string& iPath) {
  std::string path = iPath;
  DUVKelDiskParser parser(&path[0]);
  DUVUnicodeString root;
  if (FAILED(parser.LoadSequence(root))) return "unreadable";
  std::string out = root.ToStdString() + " " + parser.GetServerMarker().ToStdString() + " " +
                    parser.GetTransaction().ToStdString() + ":";
  for (int i = 0; i < parser.GetNbProd(); ++i)
    if (parser.IsValideNode(i, strCOMPONENT)) out += " " + parser.GetPrdName(i).ToStdString();
  return out;
}

class ExportFaults : public ::testing::Test {
protected:
  void SetUp() override {
    DUVSettingRepository::DropAll();
    DUVSettingRepository::Create("Clash")->Define("AutoComputeDepth", 7);
    DUVSettingRepository::Create("Knowledge")->Define("ExtendedLanguage", 5);
    dir = duvtest::ScratchDir();
  }
  void TearDown() override {
    DUVFaultInjection::Clear();
    DUVSettingRepository::DropAll();
  }

  void Loop(DUVFaultMode iMode) {
    const std::string normalPath = dir + "/normal.xml";
    Attempt normal;
    const std::vector<std::string> points = duvtest::RecordFaultPoints([&] { normal.Export(normalPath); });
    ASSERT_EQ(S_OK, normal.result);
    ASSERT_FALSE(normal.raised);
    ASSERT_GT(points.size(), 20u);
    RecordProperty("platform_calls", static_cast<int>(points.size()));
    const std::string expected = exptest::Describe(exptest::ParseFile(normalPath));
    const std::string normalRead = ReadBack(normalPath);
    ASSERT_EQ("Components Marker-1 Clash: Assembly Bolt Nut", normalRead);

    duvtest::ForEachFaultPoint(points, iMode, [&](const duvtest::FaultPoint& iPoint) {
      // Once onto an existing file, once where there is none.
      for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        const std::string target = dir + "/target.xml";
        fs::remove(target);
        if (existing) duvtest::WriteFileIn(dir, "target.xml", kPrevious);
        const std::set<std::string> beside = Entries(dir);
        Attempt run;
        iPoint.Run([&] { run.Export(target); });

        EXPECT_EQ(run.before, DescribeSession(run.document));
        EXPECT_EQ(7, duvtest::CommittedSetting("Clash", "AutoComputeDepth"));
        EXPECT_EQ(5, duvtest::CommittedSetting("Knowledge", "ExtendedLanguage"));
        std::set<std::string> expectedEntries = beside;
        if (!run.raised && SUCCEEDED(run.result)) expectedEntries.insert("target.xml");
        EXPECT_EQ(expectedEntries, Entries(dir)) << "a file appeared or went beside the target";
        if (run.raised || FAILED(run.result)) {
          // Nothing written: the previous file as it was, or still no file.
          if (existing) {
            EXPECT_EQ(kPrevious, duvtest::ReadFile(target));
          } else {
            EXPECT_FALSE(fs::exists(target));
          }
          continue;
        }
        EXPECT_EQ(S_OK, run.result);
        ASSERT_TRUE(fs::exists(target));
        const std::string read = ReadBack(target);
        if (DocumentedGap(iPoint.name)) {
          // The reader loads it, with the header of the export; the products it holds are the session's.
          EXPECT_EQ(0u, read.find("Components Marker-1 Clash:")) << read;
          EXPECT_LE(std::count(read.begin(), read.end(), ' '), std::count(normalRead.begin(), normalRead.end(), ' '));
        } else {
          EXPECT_EQ(expected, exptest::Describe(exptest::ParseFile(target)));
        }
      }
    });
  }

  std::string dir;
};

TEST_F(ExportFaults, APlatformCallFailingAnywhereGivesTheWholeFileOrNone) { Loop(DUVFaultMode::Fail); }

TEST_F(ExportFaults, AnErrorRaisedAtAnyPlatformCallWritesNothingAndLeavesTheSessionAsFound) {
  Loop(DUVFaultMode::Raise);
}

// A structure that cannot be expanded is not a session without products: the export fails, nothing is written and
// an existing file stays as it was.
TEST_F(ExportFaults, AStructureThatCannotBeExpandedIsAFailureAndWritesNothing) {
  const std::string target = duvtest::WriteFileIn(dir, "target.xml", kPrevious);
  Attempt run;
  {
    duvtest::FaultGuard guard;
    DUVFaultInjection::Arm("DUVTarvProductStructureServices::Expand", DUVFaultMode::Fail);
    run.Export(target);
  }
  EXPECT_FALSE(run.raised);
  EXPECT_EQ(E_FAIL, run.result);
  EXPECT_EQ(kPrevious, duvtest::ReadFile(target));
  EXPECT_EQ(run.before, DescribeSession(run.document));
}

}  // namespace
