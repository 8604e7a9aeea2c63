// Shared by the clash tests: sessions set up for clash analyses with products made of real box meshes, fresh
// settings, the trace file, and a compact form of clash result documents.
#ifndef DUVKEL_CLASH_SESSION_H
#define DUVKEL_CLASH_SESSION_H

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "DomText.h"
#include "FaultPoints.h"
#include "Meshes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace clashtest {

using V3 = duvtest::Point3;
typedef std::array<double, 12> Placement;

inline Placement At(double x, double y, double z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}; }
// A quarter turn about z (x axis onto y), then a translation.
inline Placement QuarterTurnZ(double x, double y, double z) { return {0, 1, 0, -1, 0, 0, 0, 0, 1, x, y, z}; }

// An axis-aligned box as ASCII STL (twelve facets, no normals).
inline std::string BoxStl(V3 lo, V3 hi) {
  return duvtest::StlText(duvtest::BoxMesh(lo, hi), duvtest::StlNormals::Zero);
}

// The same box as Wavefront OBJ with quadrilateral faces.
inline std::string BoxObj(V3 lo, V3 hi) { return duvtest::ObjText(duvtest::BoxQuads(lo, hi)); }

// One scratch directory per test, made on first use.
inline const std::string& TestDir() {
  static std::string name, dir;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string current = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
  if (current != name) {
    name = current;
    dir = duvtest::ScratchDir();
  }
  return dir;
}

inline std::string PutFile(const std::string& iName, const std::string& iContent) {
  return duvtest::WriteFileIn(TestDir(), iName, iContent);
}

using duvtest::FaultGuard;

// Fresh "Clash" and "Knowledge" repositories with the given committed values, dropped again at the end.
struct Settings {
  explicit Settings(int iDepth = 7, int iLanguage = 5) {
    DUVSettingRepository::DropAll();
    DUVSettingRepository::Create("Clash")->Define("AutoComputeDepth", iDepth);
    DUVSettingRepository::Create("Knowledge")->Define("ExtendedLanguage", iLanguage);
  }
  ~Settings() { DUVSettingRepository::DropAll(); }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // The committed value, or -999 when there is none; -998 when a value is still pending.
  static int Value(const char* iRepository, const char* iKey) { return duvtest::CommittedSetting(iRepository, iKey); }
  static int Depth() { return Value("Clash", "AutoComputeDepth"); }
  static int Language() { return Value("Knowledge", "ExtendedLanguage"); }
};

// The trace file of the test, switched off again at the end.
struct Trace : duvtest::TraceFile {
  Trace() : duvtest::TraceFile(TestDir()) {}
};

// A product document set up for clash analyses, and products made of boxes.
class Session {
public:
  explicit Session(const DUVClashServices::Options& iOptions = DUVClashServices::Options())
      : doc(DUVDocument_var::Adopt(DUVDocument::Create())), raw(doc.Get()) {
    EXPECT_EQ(S_OK, DUVClashServices::Install(raw, iOptions));
  }

  // A product under the root with an alias, a PDM identifier (none when null), one representation per box
  // (ASCII STL; OBJ when iObj) and a placement.
  DUVProduct_var Product(const char* iAlias, const char* iPDMId, std::initializer_list<std::pair<V3, V3>> iBoxes,
                         const Placement& iPlacement = At(0, 0, 0), bool iObj = false) {
    DUVProduct_var p = doc->Root()->AddChild(DUVUnicodeString(std::string("PN-") + iAlias));
    DUVIAlias_var(p)->SetAlias(iAlias);
    if (iPDMId) p->SetPDMId(iPDMId);
    int k = 0;
    for (const auto& box : iBoxes) {
      const std::string name = std::string(iAlias) + "-" + std::to_string(++_files) + (iObj ? ".obj" : ".stl");
      const std::string path = PutFile(name, iObj ? BoxObj(box.first, box.second) : BoxStl(box.first, box.second));
      DUVBaseUnknown_var rep;
      EXPECT_EQ(S_OK, DUVIProduct_var(p)->AddShapeRepresentation("wvt", path.c_str(),
                                                                 ("Shape" + std::to_string(++k)).c_str(), rep, 1));
    }
    DUVIMovable_var(p)->SetPosition(DUVMathTransformation(iPlacement.data()));
    return p;
  }

  DUVClashes_var Clashes() const { return DUVClashes_var(doc->GetTechnologicalObject("Clashes").Get()); }
  DUVSiListContainer_var Lists() const { return DUVSiListContainer_var(doc->FindContainer("DUVSimListCont").Get()); }
  DUVFrmEditor_var Editor() const { return DUVFrmEditor_var(doc->GetEditor().Get()); }

  // No clash and no list left in the document.
  ::testing::AssertionResult Clean() const {
    const int clashes = Clashes() ? Clashes()->Size() : 0, lists = Lists() ? Lists()->Size() : 0;
    if (clashes == 0 && lists == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << clashes << " clashes and " << lists << " lists left in the document";
  }

  DUVDocument_var doc;
  DUVDocument* raw;

private:
  int _files = 0;
};

inline DUVListValDUVBaseUnknown_var ListOf(std::initializer_list<DUVProduct_var> iProducts) {
  DUVListValDUVBaseUnknown_var list;
  for (const DUVProduct_var& p : iProducts) list.Append(DUVBaseUnknown_var(p.Get()));
  return list;
}

// Boxes used throughout: unit cubes and friends.
inline std::pair<V3, V3> Cube(double x, double y, double z, double size = 1.0) {
  return {V3{x, y, z}, V3{x + size, y + size, z + size}};
}

// A clash result document in short: the "ClashResult" attributes then one line per interference, attributes
// sorted by name (as the DOM keeps them), attribute children in brackets.
inline std::string Describe(const DOM_Node& iNode) { return duvtest::DomText(iNode); }

// The interferences of a clash result document as "kind alias1/alias2 figure" ("-" for no figure).
inline std::vector<std::string> Interferences(const DOM_Document& iDocument) {
  std::vector<std::string> out;
  if (iDocument.isNull()) return out;
  DOM_NodeList results = iDocument.getDocumentElement().getChildNodes();
  for (unsigned r = 0; r < results.getLength(); ++r) {
    if (!results.item(r).getNodeName().equals("ClashResult")) continue;
    DOM_NodeList items = results.item(r).getChildNodes();
    for (unsigned i = 0; i < items.getLength(); ++i) {
      DOM_Element e(items.item(i));
      if (e.isNull() || !e.getTagName().equals("Interference")) continue;
      std::string figure = e.hasAttribute("Figure") ? e.getAttribute("Figure").toUTF8() : "-";
      out.push_back(e.getAttribute("Kind").toUTF8() + " " + e.getAttribute("Alias1").toUTF8() + "/" +
                    e.getAttribute("Alias2").toUTF8() + " " + figure);
    }
    break;
  }
  return out;
}

// Parses a clash result text (safe parser).
inline DOM_Document ParseText(const char* iText) {
  DUVInputSource* source = nullptr;
  EXPECT_EQ(S_OK,
            DUVXMLParser::CreateMemBufInputSource(iText, static_cast<int>(std::strlen(iText)), "clash", 0, source));
  std::unique_ptr<DUVInputSource> owned(source);
  DUVDOMParser parser;
  parser.parse(*source);
  return parser.getDocument();
}

// Name, count and unchecked count of a clash result text as the exported reader answers them, with the root it
// reports.
struct GeneralInfos {
  std::string root, name;
  int count = -1;
  int unchecked = -1;
};
inline GeneralInfos ReadGeneralInfos(const std::string& iText) {
  std::string copy(iText);
  DUVKelDiskParser parser(&copy[0], static_cast<int>(copy.size()));
  DUVUnicodeString root, name;
  GeneralInfos infos;
  if (FAILED(parser.LoadSequence(root))) return infos;
  infos.root = root.ToStdString();
  parser.GetClashGeneralInfos(name, infos.count);
  parser.GetClashUncheckedCount(infos.unchecked);
  infos.name = name.ToStdString();
  return infos;
}

// A buffer handed back by the library, freed with free.
struct MallocText {
  char* text = nullptr;
  ~MallocText() { std::free(text); }
};

inline std::string ToText(const DOM_Document& iDocument) {
  DOMString text;
  EXPECT_EQ(S_OK, DUVXMLParser::WriteXML(iDocument, text));
  return text.toUTF8();
}

// An analysis made and computed through the platform's interfaces.
struct Analysis {
  DUVIAClash_var clash;
  DUVBaseUnknown_var lists[2];
  HRESULT computed = E_FAIL;

  Analysis(Session& ioSession, const DUVListValDUVBaseUnknown_var& iFirst, const DUVListValDUVBaseUnknown_var* iSecond,
           int iTypeCode = 3, int iFlagWord = 0x20, double iDistance = 0.0) {
    DUVIAClashes_var clashes(ioSession.Clashes());
    EXPECT_EQ(S_OK, clashes->AddClash(clash));
    DUVISiListFactory_var factory(ioSession.Lists());
    const DUVListValDUVBaseUnknown_var* selections[2] = {&iFirst, iSecond};
    DUVISiITFClash_var spec(clash);
    for (int s = 0; s < 2; ++s) {
      if (!selections[s]) continue;
      lists[s] = factory->CreateList(s ? "Second" : "First", 2, 1);
      for (int i = 1; i <= selections[s]->Size(); ++i)
        EXPECT_EQ(S_OK, DUVISiListExplicit_var(lists[s])->AddElement((*selections[s])[i]));
      EXPECT_EQ(S_OK, spec->SetSelection(lists[s], s));
    }
    EXPECT_EQ(S_OK, clash->SetComputationCase(iSecond ? 3 : 0));
    EXPECT_EQ(S_OK, spec->SetTypeCode(iTypeCode));
    EXPECT_EQ(S_OK, spec->SetFlagWord(iFlagWord));
    EXPECT_EQ(S_OK, spec->SetDistance(iDistance));
    computed = clash->Compute();
  }

  DOM_Document Export(const char* iName = "", const char* iVersion = "1.1") const {
    return DUVIDMUDBIntegration_var(clash)->ExportToDOM(iName, iVersion, 0);
  }
  std::vector<std::string> Found() const { return Interferences(Export()); }
  DUVIClashResult_var Result() const { return DUVISiITFClash_var(clash)->GetResultFeature(); }
};

}  // namespace clashtest

#endif
