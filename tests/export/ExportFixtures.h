// Shared by the export tests: a compact textual form of DOM trees, and builders of session records and live
// products.
#ifndef DUVKEL_EXPORT_FIXTURES_H
#define DUVKEL_EXPORT_FIXTURES_H

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "DomText.h"
#include "FaultPoints.h"
#include "TestSupport.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace exptest {

// Rank of an attribute name in the exchange document's order of creation (the DOM itself keeps
// attributes sorted by name); unknown names come last, by name.
inline int AttributeRank(const std::string& iName) {
  static const char* order[] = {"ServerMarker",  "ServerHost", "Transaction", "PRCName", "ComponentUuid",
                                "ComponentType", "Alias",      "Alien",       "Name",    "AttrType",
                                "AttrValue",     "Ux",         "Uy",          "Uz",      "ShapeType",
                                "ShapeId"};
  for (int i = 0; i < static_cast<int>(sizeof order / sizeof *order); ++i)
    if (iName == order[i]) return i;
  return 100;
}

// Element tree as text, attributes in the exchange document's order.
inline std::string Describe(const DOM_Node& iNode) { return duvtest::DomText(iNode, AttributeRank); }

// The written file as a DOM (safe parser).
inline DOM_Document ParseFile(const std::string& iPath) {
  DUVDOMParser parser;
  parser.parse(iPath.c_str());
  return parser.getDocument();
}

// The root "Components" with an empty header, then the given children.
inline std::string EmptyHeaderRoot(const std::string& iChildren = "") {
  return "Components(ServerMarker=,ServerHost=,Transaction=,PRCName=)" +
         (iChildren.empty() ? std::string() : "[" + iChildren + "]");
}

using duvtest::FaultGuard;

// A record without product: texts and a shape table of (type, id) pairs; iNullAt puts a null entry there.
inline DUVSiLaProductInfos* Record(const char* iAlias, const char* iUuid, const char* iAlien,
                                   std::initializer_list<std::pair<const char*, const char*>> iShapes,
                                   int iNullAt = -1) {
  DUVSiLaProductInfos* r = new DUVSiLaProductInfos();
  r->_Alias = iAlias;
  r->_ComponentUuid = iUuid;
  r->_Alien = iAlien;
  r->_NbShapes = static_cast<int>(iShapes.size());
  r->_Shapes = new DUVSiLaShapeInfos*[iShapes.size()]();
  int j = 0;
  for (const auto& s : iShapes) {
    if (j != iNullAt) {
      r->_Shapes[j] = new DUVSiLaShapeInfos();
      r->_Shapes[j]->_ShapeType = s.first;
      r->_Shapes[j]->_ShapeId = s.second;
    }
    ++j;
  }
  return r;
}

// A record of a live product, shapes to be taken from the product (iNbShapes of them at most).
inline DUVSiLaProductInfos* LiveRecord(const DUVProduct_var& iProduct, int iNbShapes = 0, const char* iAlias = "",
                                       const char* iUuid = "") {
  DUVSiLaProductInfos* r = new DUVSiLaProductInfos();
  r->_Product = DUVBaseUnknown_var(iProduct.Get());
  r->_NbShapes = iNbShapes;
  r->_Alias = iAlias;
  r->_ComponentUuid = iUuid;
  return r;
}

// A list of records owned by the test (freed with its records).
struct RecordList {
  DUVListPtrDUVSiLaProductInfos* list = new DUVListPtrDUVSiLaProductInfos(0);
  RecordList() = default;
  RecordList(std::initializer_list<DUVSiLaProductInfos*> iRecords) {
    for (DUVSiLaProductInfos* r : iRecords) list->Append(r);
  }
  ~RecordList() { DestroyListInfos(list, 0, 0); }
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  const DUVListPtrDUVSiLaProductInfos& operator*() const { return *list; }
};

// A new document with a root product.
inline DUVDocument_var NewDocument() { return DUVDocument_var::Adopt(DUVDocument::Create()); }

// Writes a file to attach as a shape representation and answers its path.
inline std::string ShapeFile(const std::string& iName) { return duvtest::WriteFile(iName, "wvt mesh"); }

// A product under the root with alias, PDM id, type, a few attributes, a stable session id, a placement
// and two representations ("Std" then "Lod").
inline DUVProduct_var RichProduct(const DUVDocument_var& iDocument, const char* iAlias = "Bolt") {
  DUVProduct_var p = iDocument->Root()->AddChild("PN-1");
  DUVIAlias_var(p)->SetAlias(iAlias);
  p->SetPDMId("PDM-1");
  DUVIDynamicAttributes_var dyn(p);
  dyn->SetType(DUVIType_var(DUVParmDictionary::FindType("Part")));
  DUVIAParameters_var params;
  DUVIAProduct_var(p)->Parameters(params);
  DUVIAParameter_var out;
  params->CreateString(DUVBstr("Material"), DUVBstr("Steel"), out);
  params->CreateReal(DUVBstr("Mass"), 0.25, out);
  dyn->DeclareAttribute("Note", nullptr);
  params->CreateTypedParameter(DUVBstr("Length"), DUVBstr("Length"), 12.5, out);
  DUVISiStableSessionId_var(p)->SetStableSessionId("SSID-9");
  double c[12] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 1234.56789, -0.1, 0.3};
  DUVIMovable_var(p)->SetPosition(DUVMathTransformation(c));
  DUVBaseUnknown_var rep;
  std::string file = ShapeFile("rich.wvt");
  DUVIProduct_var(p)->AddShapeRepresentation("wvt", file.c_str(), "Std", rep, 1);
  DUVIProduct_var(p)->AddShapeRepresentation("wvt", file.c_str(), "Lod", rep, 1);
  return p;
}

// The expected "Component" of RichProduct with its two shapes.
inline std::string RichComponent(const char* iAlias = "Bolt") {
  return std::string("Component(ComponentUuid=PDM-1,ComponentType=Part,Alias=") + iAlias +
         ",Alien=yes)"
         "[ComponentAttributes()"
         "[ComponentAttribute(Name=Material,AttrType=String,AttrValue=Steel)"
         "ComponentAttribute(Name=Mass,AttrType=Real,AttrValue=0.25)"
         "ComponentAttribute(Name=Note)"
         "ComponentAttribute(Name=Length,AttrType=Length,AttrValue=12.5mm)"
         "ComponentAttribute(Name=FakeZANUUID,AttrType=String,AttrValue=SSID-9)]"
         "ShapePosition()"
         "[T(Ux=1234.567871,Uy=-0.100000,Uz=0.300000)"
         "Rx(Ux=1.000000,Uy=0.000000,Uz=0.000000)"
         "Ry(Ux=0.000000,Uy=0.000000,Uz=-1.000000)"
         "Rz(Ux=0.000000,Uy=1.000000,Uz=0.000000)]"
         "ComponentShapes()"
         "[ComponentShape(ShapeType=Std,ShapeId=)ComponentShape(ShapeType=Lod,ShapeId=)]]";
}

}  // namespace exptest

#endif
