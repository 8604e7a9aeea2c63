// The product-document platform: documents, products, knowledge parameters, placements, services.
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "FaultPoints.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using duvtest::FaultGuard;

// iWithRoot false builds a document without a root product, as DocumentWithoutRootProduct checks.
DUVDocument_var NewDocument(bool iWithRoot = true) { return DUVDocument_var::Adopt(DUVDocument::Create(iWithRoot)); }

// Walks the 1-based list from 1 to Size and reads each entry's part number through DUVIProduct.
std::vector<std::string> PartNumbers(const DUVListValDUVBaseUnknown_var& iProducts) {
  std::vector<std::string> out;
  for (int i = 1; i <= iProducts.Size(); ++i)
    out.push_back(DUVIProduct_var(iProducts[i])->GetPartNumber().ToStdString());
  return out;
}

TEST(ProductDocument, RootProductsChildrenAndExpansion) {
  DUVDocument_var doc = NewDocument();
  DUVIAProductDocument_var prdDoc(doc);
  ASSERT_TRUE(prdDoc);
  DUVIAProduct_var root;
  ASSERT_EQ(S_OK, prdDoc->RootProduct(root));
  DUVIAProducts_var children;
  ASSERT_EQ(S_OK, root->ChildProducts(children));
  DUVIAProduct_var a, b;
  ASSERT_EQ(S_OK, children->AddChildProduct(DUVBstr("A"), a));
  ASSERT_EQ(S_OK, children->AddChildProduct(DUVBstr("B"), b));
  // AddChild on the concrete product adds A1 under A, so the tree becomes Root, then A with child
  // A1, then B.
  DUVProduct_var(a)->AddChild("A1");
  int count = 0;
  // Count covers direct children only, so A1 is not included and the answer is 2.
  ASSERT_EQ(S_OK, children->Count(count));
  EXPECT_EQ(2, count);
  DUVIAProduct_var second;
  ASSERT_EQ(S_OK, children->Item(2, second));
  EXPECT_TRUE(second.SameObject(b));
  // An out-of-range position returns E_FAIL and also clears the out handle, which held B before
  // this call.
  EXPECT_EQ(E_FAIL, children->Item(3, second));
  EXPECT_FALSE(second);

  // The returned list belongs to the caller, hence the unique_ptr. The next test shows it is
  // nullptr when there is no root.
  std::unique_ptr<DUVListValDUVBaseUnknown_var> roots(DUVIPrdDocRoot_var(doc)->GetRootProducts());
  ASSERT_TRUE(roots);
  ASSERT_EQ(1, roots->Size());
  EXPECT_TRUE((*roots)[1].SameObject(root));

  DUVListValDUVBaseUnknown_var all;
  // For this tree Expand lists each product before its children and a whole subtree before the
  // next sibling: Root, A, A1, B.
  ASSERT_EQ(S_OK, DUVTarvProductStructureServices::Expand(DUVIProduct_var(root).Get(), all));
  EXPECT_EQ((std::vector<std::string>{"Root", "A", "A1", "B"}), PartNumbers(all));
  // A child of the root is level 1 (see GetProductInfos below), so the grandchild A1 at position 3
  // is level 2.
  EXPECT_EQ(2, DUVProduct_var(all[3])->Level());
}

// Without a root product, GetRootProducts answers nullptr and RootProduct returns E_FAIL with its
// out handle left empty.
TEST(ProductDocument, DocumentWithoutRootProduct) {
  DUVDocument_var doc = NewDocument(false);
  EXPECT_EQ(nullptr, DUVIPrdDocRoot_var(doc)->GetRootProducts());
  DUVIAProduct_var root;
  EXPECT_EQ(E_FAIL, DUVIAProductDocument_var(doc)->RootProduct(root));
  EXPECT_FALSE(root);
}

TEST(ProductDocument, InterfacesCanBeWithdrawnOneByOne) {
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  const DUVIID* ids[] = {&DUVIProduct::ClassId(),
                         &DUVIAProduct::ClassId(),
                         &DUVISiStableSessionId::ClassId(),
                         &DUVIAlias::ClassId(),
                         &DUVIMovable::ClassId(),
                         &DUVIDynamicAttributes::ClassId(),
                         &DUVIInstance::ClassId(),
                         &DUVIAttributesDescription::ClassId(),
                         &DUVICheckableComponent::ClassId(),
                         &DUVILinkableObject::ClassId(),
                         &DUVISpecObject::ClassId()};
  // Each interface is first offered, then withdrawn so that QueryInterface returns E_NOINTERFACE.
  // It is restored afterwards so the next id starts from the full set.
  for (const DUVIID* id : ids) {
    SCOPED_TRACE(id->name);
    EXPECT_TRUE(p->Offers(*id));
    p->RemoveInterface(*id);
    // out is preset to a non-null value to prove that a refused query writes nullptr.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, p->QueryInterface(*id, &out));
    EXPECT_EQ(nullptr, out);
    p->RestoreInterface(*id);
  }
  // Withdrawing the product-document interface leaves the general document interface still
  // available.
  doc->RemoveInterface<DUVIAProductDocument>();
  EXPECT_FALSE(DUVIAProductDocument_var(doc));
  EXPECT_TRUE(DUVIADocument_var(doc));
}

TEST(ProductDocument, TechnologicalObjectsAndContainersAreFoundByName) {
  DUVDocument_var doc = NewDocument();
  DUVDocument_var other = NewDocument();
  // A second document serves as an arbitrary object to store under a name.
  DUVBaseUnknown_var clashes(static_cast<DUVBaseUnknown*>(other.Get()));
  doc->SetTechnologicalObject("Clashes", clashes);
  DUVIAProduct_var root(doc->Root());
  DUVBaseUnknown_var found;
  ASSERT_EQ(S_OK, root->GetTechnologicalObject(DUVBstr("Clashes"), found));
  EXPECT_EQ(clashes.Get(), found.Get());
  // The lookup is case-sensitive: "clashes" is not found, and the out handle is cleared.
  EXPECT_EQ(E_FAIL, root->GetTechnologicalObject(DUVBstr("clashes"), found));
  EXPECT_FALSE(found);
  // Storing nullptr under a name removes that entry.
  doc->SetTechnologicalObject("Clashes", nullptr);
  EXPECT_EQ(E_FAIL, root->GetTechnologicalObject(DUVBstr("Clashes"), found));

  doc->SetContainer("DUVSimListCont", clashes);
  EXPECT_EQ(clashes.Get(), doc->FindContainer("DUVSimListCont").Get());
  // FindContainer returns an empty handle for a name never set.
  EXPECT_FALSE(doc->FindContainer("Other"));

  // The editor starts empty, and SetEditor(nullptr) empties it again.
  EXPECT_FALSE(doc->GetEditor());
  doc->SetEditor(clashes);
  EXPECT_EQ(clashes.Get(), doc->GetEditor().Get());
  doc->SetEditor(nullptr);
  EXPECT_FALSE(doc->GetEditor());
}

// The product handle outlives the document. Afterwards the product reports no document and finds
// no technological objects, yet still accepts calls such as SetAlias.
TEST(ProductDocument, ProductOutlivingItsDocumentLosesOnlyTheLink) {
  DUVProduct_var p;
  {
    DUVDocument_var doc = NewDocument();
    p = doc->Root()->AddChild("P");
    EXPECT_EQ(doc.Get(), DUVILinkableObject_var(p)->DocumentOf());
    // Even with the product stored in its own document, DocumentOf reads nullptr once the block
    // ends.
    doc->SetTechnologicalObject("Clashes", DUVBaseUnknown_var(static_cast<DUVBaseUnknown*>(p.Get())));
  }
  EXPECT_EQ(nullptr, DUVILinkableObject_var(p)->DocumentOf());
  DUVBaseUnknown_var found;
  EXPECT_EQ(E_FAIL, DUVIAProduct_var(p)->GetTechnologicalObject(DUVBstr("Clashes"), found));
  EXPECT_EQ(S_OK, DUVIAlias_var(p)->SetAlias("still usable"));
}

// Every listed type is found, and its name reads the same through DUVICkeType and DUVIType.
TEST(Knowledge, DictionaryKnowsTheUsualTypes) {
  for (const char* name : {"String", "Real", "Integer", "Boolean", "List", "Length", "Angle", "Product"}) {
    DUVICkeType_var t = DUVParmDictionary::FindType(name);
    ASSERT_TRUE(t) << name;
    EXPECT_EQ(name, t->Name().ToStdString());
    EXPECT_EQ(name, DUVIType_var(t)->Name().ToStdString());
  }
  // Type names are case-sensitive, so "string" is not found.
  EXPECT_FALSE(DUVParmDictionary::FindType("string"));
  EXPECT_FALSE(DUVParmDictionary::FindType("Unknown"));
  // AddType registers a new type that FindType then returns as the same object.
  DUVICkeType_var added = DUVParmDictionary::AddType("Bracket");
  EXPECT_EQ(added.Get(), DUVParmDictionary::FindType("Bracket").Get());
}

TEST(Knowledge, ParameterTextMustFitItsType) {
  // A null shown value means SetValueText must throw DUVError and keep the previous value.
  // Otherwise the value reads back in the shown form. For example, Real "-2e3" shows "-2000", a
  // bare Length "12.5" gains "mm", and Boolean accepts only lower case.
  struct Case {
    const char* type;
    const char* text;
    const char* shown;  // nullptr: refused
  } cases[] = {
      {"String", "any text é", "any text é"},
      {"String", "", ""},
      {"Real", "1.5", "1.5"},
      {"Real", "0.1", "0.1"},
      {"Real", "-2e3", "-2000"},
      {"Real", "abc", nullptr},
      {"Real", "1.5x", nullptr},
      {"Real", "", nullptr},
      {"Integer", "12", "12"},
      {"Integer", "-3", "-3"},
      {"Integer", "1.5", nullptr},
      {"Integer", "99999999999", nullptr},
      {"Boolean", "true", "true"},
      {"Boolean", "false", "false"},
      {"Boolean", "False", nullptr},
      {"Length", "12.5mm", "12.5mm"},
      {"Length", "12.5", "12.5mm"},
      {"Length", "12.5 mm", "12.5mm"},
      {"Length", "12.5deg", nullptr},
      {"Angle", "30deg", "30deg"},
      {"List", "a", nullptr},
      {"Feature", "Pad.1", "Pad.1"},
  };
  DUVDocument_var doc = NewDocument();
  DUVIAParameters_var params;
  ASSERT_EQ(S_OK, DUVIAProduct_var(doc->Root())->Parameters(params));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " <- \"" + c.text + "\"");
    DUVIAParameter_var p;
    // Every case creates a fresh parameter under the same name "p" with a starting value of 0.0,
    // and each creation succeeds.
    ASSERT_EQ(S_OK, params->CreateTypedParameter(DUVBstr("p"), DUVBstr(c.type), 0.0, p));
    ASSERT_TRUE(p);
    EXPECT_EQ(c.type, p->TypeName().ToStdString());
    DUVBstr before;
    // The text before the change is captured so a refused case can check that nothing changed.
    p->ValueText(before.Out());
    std::string old = before.Text().ToStdString();
    if (c.shown) {
      EXPECT_EQ(S_OK, p->SetValueText(DUVBstr(c.text)));
      // The value is read back through DUVIValue, a second view of the same parameter.
      EXPECT_EQ(c.shown, DUVIValue_var(p)->ValueText().ToStdString());
    } else {
      EXPECT_THROW(p->SetValueText(DUVBstr(c.text)), DUVError);
      EXPECT_EQ(old, DUVIValue_var(p)->ValueText().ToStdString());
    }
  }
}

TEST(Knowledge, CreatedParametersAreListedAsAttributes) {
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  DUVIAParameters_var params;
  ASSERT_EQ(S_OK, DUVIAProduct_var(p)->Parameters(params));
  DUVIAParameter_var out;
  ASSERT_EQ(S_OK, params->CreateString(DUVBstr("Material"), DUVBstr("Steel"), out));
  ASSERT_EQ(S_OK, params->CreateReal(DUVBstr("Mass"), 0.25, out));
  // Note is declared as an attribute with no type. It appears in the attribute list but is not a
  // parameter.
  ASSERT_EQ(S_OK, DUVIDynamicAttributes_var(p)->DeclareAttribute("Note", nullptr));
  ASSERT_EQ(S_OK, params->CreateInteger(DUVBstr("Count"), 7, out));
  ASSERT_EQ(S_OK, params->CreateBoolean(DUVBstr("Valid"), false, out));
  // An unknown type name, or an Integer started at 1e12, throws DUVError and adds nothing to the
  // list.
  EXPECT_THROW(params->CreateTypedParameter(DUVBstr("X"), DUVBstr("NoSuchType"), 0.0, out), DUVError);
  EXPECT_THROW(params->CreateTypedParameter(DUVBstr("Y"), DUVBstr("Integer"), 1e12, out), DUVError);

  DUVListValDUVAttributeInfos list;
  ASSERT_EQ(S_OK, DUVIAttributesDescription_var(p)->ListAttributes(list, 1));
  // Five entries come back in creation order, the declared Note among the four parameters.
  ASSERT_EQ(5, list.Size());
  const char* names[] = {"Material", "Mass", "Note", "Count", "Valid"};
  const char* types[] = {"String", "Real", nullptr, "Integer", "Boolean"};
  const char* values[] = {"Steel", "0.25", nullptr, "7", "false"};
  DUVIInstance_var instance(p);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(names[i], list[i + 1].Name().ToStdString());
    if (types[i]) EXPECT_EQ(types[i], list[i + 1].Type()->Name().ToStdString());
    else EXPECT_FALSE(list[i + 1].Type());
    // Note has no type and no value, so GetValue returns an empty handle for it.
    DUVIValue_var v = instance->GetValue(names[i]);
    if (values[i]) EXPECT_EQ(values[i], v->ValueText().ToStdString());
    else EXPECT_FALSE(v);
  }
  int count = 0;
  params->Count(count);
  // Only the four parameters are counted; the declared attribute Note is not.
  EXPECT_EQ(4, count);
  DUVBstr name;
  // Item is 1-based over parameters alone, so position 3 is Count rather than Note.
  ASSERT_EQ(S_OK, params->Item(3, out));
  out->Name(name.Out());
  EXPECT_EQ("Count", name.Text().ToStdString());
}

TEST(Product, PlacementDefaultsToIdentityAndCanFail) {
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  DUVIMovable_var movable(p);
  DUVMathTransformation t;
  double c[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
  t.SetCoef(c, 3);
  // GetPosition overwrites t, which was loaded with other coefficients, with the identity when no
  // position has been set.
  ASSERT_EQ(S_OK, movable->GetPosition(t));
  EXPECT_EQ(DUVMathTransformation(), t);

  ASSERT_EQ(S_OK, movable->SetPosition(DUVMathTransformation(c)));
  DUVMathTransformation back;
  ASSERT_EQ(S_OK, movable->GetPosition(back));
  double out[12] = {};
  back.GetCoef(out, 12);
  // All twelve coefficients must come back exactly as they were set.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(c[i], out[i]) << i;

  // SetPositionResult forces GetPosition's return code: S_FALSE and E_INVALIDARG are passed
  // straight through. It is reset to S_OK so that the injected faults below are the only cause of
  // failure.
  p->SetPositionResult(S_FALSE);
  EXPECT_EQ(S_FALSE, movable->GetPosition(back));
  p->SetPositionResult(E_INVALIDARG);
  EXPECT_EQ(E_INVALIDARG, movable->GetPosition(back));
  p->SetPositionResult(S_OK);
  FaultGuard guard;
  // Armed with no count, the point fires on its first hit. Fail mode turns into E_FAIL, and Raise
  // mode throws DUVError.
  DUVFaultInjection::Arm("DUVIMovable::GetPosition", DUVFaultMode::Fail);
  EXPECT_EQ(E_FAIL, movable->GetPosition(back));
  DUVFaultInjection::Arm("DUVIMovable::GetPosition", DUVFaultMode::Raise);
  EXPECT_THROW(movable->GetPosition(back), DUVError);
}

TEST(Product, PDMIdentifierIsPerProduct) {
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  DUVUnicodeString id("untouched");
  // On failure, the identifier argument is left untouched. Failure happens when no PDM id is set,
  // after ClearPDMId, and for a null product.
  EXPECT_EQ(E_FAIL, DUVTarvProductStructureServices::GetPDMIdFromProduct(DUVIProduct_var(p).Get(), id));
  EXPECT_EQ("untouched", id.ToStdString());
  p->SetPDMId("PDM-7");
  EXPECT_EQ(S_OK, DUVTarvProductStructureServices::GetPDMIdFromProduct(DUVIProduct_var(p).Get(), id));
  EXPECT_EQ("PDM-7", id.ToStdString());
  p->ClearPDMId();
  EXPECT_EQ(E_FAIL, DUVTarvProductStructureServices::GetPDMIdFromProduct(DUVIProduct_var(p).Get(), id));
  EXPECT_EQ(E_FAIL, DUVTarvProductStructureServices::GetPDMIdFromProduct(nullptr, id));
}

TEST(Product, ShapeRepresentationsAreNamedAndTypedByName) {
  std::string dir = duvtest::ScratchDir();
  std::string file = dir + "/bolt.wvt";
  std::filesystem::copy_file(duvtest::WriteFile("bolt.wvt", "mesh"), file);
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  DUVIProduct_var product(p);
  DUVBaseUnknown_var rep;
  // A representation type other than "wvt" is refused, and so is a file that does not exist.
  EXPECT_EQ(E_FAIL, product->AddShapeRepresentation("cgr", file.c_str(), "Std", rep, 1));
  EXPECT_EQ(E_FAIL, product->AddShapeRepresentation("wvt", (dir + "/missing.wvt").c_str(), "Std", rep, 1));
  ASSERT_EQ(S_OK, product->AddShapeRepresentation("wvt", file.c_str(), "Std", rep, 1));
  ASSERT_EQ(S_OK, product->AddShapeRepresentation("wvt", file.c_str(), "Lod", rep, 1));
  // Adding "Std" a second time keeps one entry. The names list holds 2, in order of first
  // addition.
  ASSERT_EQ(S_OK, product->AddShapeRepresentation("wvt", file.c_str(), "Std", rep, 1));

  DUVListValDUVUnicodeString* raw = nullptr;
  ASSERT_EQ(S_OK, product->ListShapeNames(raw, 0, 1));
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  ASSERT_EQ(2, names->Size());
  EXPECT_EQ("Std", (*names)[1].ToStdString());
  EXPECT_EQ("Lod", (*names)[2].ToStdString());

  int status = 0;
  // A found shape sets status to 1. A name never added returns E_FAIL, clears rep and sets status
  // to 0.
  ASSERT_EQ(S_OK, product->GetShapeRepresentation(rep, "Lod", status, 1, 0));
  EXPECT_EQ(1, status);
  // Braces are needed here: with parentheses the line would parse as a function declaration rather
  // than a variable.
  DUVIInstance_var instance{DUVISpecObject_var(rep)};
  ASSERT_TRUE(instance);
  // The representation's type name is the shape name it was added under.
  EXPECT_EQ("Lod", instance->GetType()->Name().ToStdString());
  EXPECT_EQ(file, p->ShapePath("Lod").ToStdString());
  EXPECT_EQ(E_FAIL, product->GetShapeRepresentation(rep, "None", status, 1, 0));
  EXPECT_FALSE(rep);
  EXPECT_EQ(0, status);

  // The returned infos belong to the caller. For this product they carry a shape count of 2 with a
  // null _Shapes, the part number and level 1.
  std::unique_ptr<DUVSiLaProductInfos> infos(DUVICheckableComponent_var(p)->GetProductInfos(1));
  ASSERT_TRUE(infos);
  EXPECT_EQ(p.Get(), DUVProduct_var(infos->_Product).Get());
  EXPECT_EQ(nullptr, infos->_Shapes);
  EXPECT_EQ(2, infos->_NbShapes);
  EXPECT_EQ("P", infos->_PartNumber.ToStdString());
  EXPECT_EQ(1, infos->_Level);
}

// The alias and the product id set on the product come back in _Alias and _ComponentUuid.
// _NbShapes is 0 because no shape was added.
TEST(Product, ProductInfosCarryAliasAndIdentifier) {
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  DUVIAlias_var(p)->SetAlias("Bolt");
  DUVIProduct_var(p)->SetProductId("Bolt.1");
  std::unique_ptr<DUVSiLaProductInfos> infos(DUVICheckableComponent_var(p)->GetProductInfos(1));
  ASSERT_TRUE(infos);
  EXPECT_EQ("Bolt", infos->_Alias.ToStdString());
  EXPECT_EQ("Bolt.1", infos->_ComponentUuid.ToStdString());
  EXPECT_EQ(0, infos->_NbShapes);
  FaultGuard guard;
  DUVFaultInjection::Arm("DUVICheckableComponent::GetProductInfos", DUVFaultMode::Fail);
  // With the fault armed, GetProductInfos answers nullptr instead of an error code.
  EXPECT_EQ(nullptr, DUVICheckableComponent_var(p)->GetProductInfos(1));
}

TEST(Platform, EveryOperationReachesItsFaultPoint) {
  DUVDocument_var doc = NewDocument();
  DUVProduct_var p = doc->Root()->AddChild("P");
  FaultGuard guard;
  // Recording shows that each call hits exactly one fault point, named interface::method, in call
  // order.
  DUVFaultInjection::StartRecording();
  DUVIAlias_var(p)->GetAlias();
  DUVIInstance_var(p)->GetType();
  DUVUnicodeString id;
  DUVTarvProductStructureServices::GetPDMIdFromProduct(DUVIProduct_var(p).Get(), id);
  DUVIAParameters_var params;
  DUVIAProduct_var(p)->Parameters(params);
  DUVIAParameter_var out;
  params->CreateString(DUVBstr("a"), DUVBstr("b"), out);
  EXPECT_EQ((std::vector<std::string>{"DUVIAlias::GetAlias", "DUVIInstance::GetType",
                                      "DUVTarvProductStructureServices::GetPDMIdFromProduct",
                                      "DUVIAProduct::Parameters", "DUVIAParameters::CreateString"}),
            DUVFaultInjection::Recorded());

  DUVFaultInjection::Arm("DUVIAParameters::CreateString", DUVFaultMode::Fail);
  // An armed Fail returns E_FAIL and leaves the out handle empty.
  EXPECT_EQ(E_FAIL, params->CreateString(DUVBstr("a"), DUVBstr("b"), out));
  EXPECT_FALSE(out);
  DUVFaultInjection::Arm("DUVIAParameters::CreateString", DUVFaultMode::Raise);
  EXPECT_THROW(params->CreateString(DUVBstr("a"), DUVBstr("b"), out), DUVError);
  // The root-products query signals an injected failure by returning nullptr.
  DUVFaultInjection::Arm("DUVIPrdDocRoot::GetRootProducts", DUVFaultMode::Fail);
  EXPECT_EQ(nullptr, DUVIPrdDocRoot_var(doc)->GetRootProducts());
}

// The single root element carries a non-ASCII attribute value, so the written encoding can be
// checked.
DOM_Document SmallDocument(const char* iRoot) {
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Element root = doc.createElement(iRoot);
  root.setAttribute("a", "é");
  doc.appendChild(root);
  return doc;
}

TEST(XMLDump, WritesTheDocumentOrLeavesTheFileAsItWas) {
  std::string dir = duvtest::ScratchDir();
  std::string path = dir + "/out.xml";
  DUVVar<DUVSiLaXMLServices> dump = DUVVar<DUVSiLaXMLServices>::Adopt(new DUVSiLaXMLServices());
  ASSERT_EQ(S_OK, dump->DumpDocument(SmallDocument("Components"), path.c_str(), "", "", "Components", 0, 0));
  std::string written = duvtest::ReadFile(path);
  // The attribute must appear as the same UTF-8 text inside quotes.
  EXPECT_NE(std::string::npos, written.find("<?xml")) << written;
  EXPECT_NE(std::string::npos, written.find("a=\"é\"")) << written;

  struct Case {
    const char* what;
    DOM_Document document;
    const char* reserved;
    int flag;
    HRESULT expected;
  } cases[] = {
      {"root of another name", SmallDocument("Other"), "", 0, E_FAIL},
      {"document without root", DOM_Document::createDocument(), "", 0, E_FAIL},
      {"null document", DOM_Document(), "", 0, E_FAIL},
      {"reserved text", SmallDocument("Components"), "x", 0, E_INVALIDARG},
      {"reserved flag", SmallDocument("Components"), "", 1, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, dump->DumpDocument(c.document, path.c_str(), c.reserved, "", "Components", c.flag, 0));
    // After every refusal, the earlier output file is unchanged byte for byte.
    EXPECT_EQ(written, duvtest::ReadFile(path));
  }
  {
    FaultGuard guard;
    DUVFaultInjection::Arm("DUVSiLaXMLServices::DumpDocument", DUVFaultMode::Fail);
    EXPECT_EQ(E_FAIL, dump->DumpDocument(SmallDocument("Components"), path.c_str(), "", "", "Components", 0, 0));
  }
  EXPECT_EQ(written, duvtest::ReadFile(path));
  std::string unwritable = dir + "/no/such/dir/out.xml";
  // A directory that does not exist makes the dump fail with a negative code and creates no file.
  EXPECT_LT(dump->DumpDocument(SmallDocument("Components"), unwritable.c_str(), "", "", "Components", 0, 0), 0);
  EXPECT_FALSE(duvtest::FileExists(unwritable));
  // One entry, out.xml, means no refused, failed or injected dump left a file behind in the
  // directory.
  EXPECT_EQ(1u, static_cast<unsigned>(
                    std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator())));
}

TEST(ShapeRepository, RetrievesStoredShapesInsideTheDirectoryOnly) {
  std::string dir = duvtest::ScratchDir();
  // The stored content is 8 bytes with an embedded NUL. The length constructor keeps all of them,
  // and the read-back must match all 8.
  DUVKelWvtRepository::Store("S1", std::string("wvt\0data", 8));
  DUVKelWvtRepository repository;
  struct Case {
    const char* fileName;
    const char* expectedName;
  } cases[] = {{"Bolt.Std.wvt", "Bolt.Std.wvt"},
               {"../../escape.Std.wvt", ".._.._escape.Std.wvt"},
               {"/etc/x.wvt", "_etc_x.wvt"},
               {"a\\b\n.wvt", "a_b_.wvt"}};
  // The file name is written inside dir with each '/', '\\' and control character replaced by '_'.
  // So "../../escape.Std.wvt" becomes ".._.._escape.Std.wvt" and stays in dir.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    DUVUnicodeString path;
    ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("S1", dir.c_str(), c.fileName, path));
    EXPECT_EQ(dir + "/" + c.expectedName, path.ToStdString());
    EXPECT_EQ(std::string("wvt\0data", 8), duvtest::ReadFile(path.ToStdString()));
  }
  DUVUnicodeString path("untouched");
  // An unknown key, or a directory that does not exist, returns E_FAIL and leaves path as it was.
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S2", dir.c_str(), "x.wvt", path));
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", (dir + "/missing").c_str(), "x.wvt", path));
  EXPECT_EQ("untouched", path.ToStdString());

  // A link planted at the target is not followed.
  std::string victim = duvtest::WriteFile("victim.txt", "keep");
  // link.wvt points at a file outside the directory. Retrieval through it fails, and that file
  // keeps its content.
  ASSERT_EQ(0, symlink(victim.c_str(), (dir + "/link.wvt").c_str()));
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", dir.c_str(), "link.wvt", path));
  EXPECT_EQ("keep", duvtest::ReadFile(victim));
  // Clear empties the repository, so even S1 is no longer found.
  DUVKelWvtRepository::Clear();
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", dir.c_str(), "x.wvt", path));
}

}  // namespace
