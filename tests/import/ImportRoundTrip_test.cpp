// A session exported to an exchange document and imported into a new product document comes back with
// the same aliases, knowledge types, positions (to the six decimals of the format), attributes and shapes.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Formats with "%f", which keeps six decimals, so two coefficients compare equal exactly when they
// agree to the precision of the exchange format; 0.1 gives "0.100000".
std::string Fixed(double iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%f");
  return text.ToStdString();
}

// ListShapeNames hands back a list the caller owns, so the unique_ptr frees it; the list is
// 1-based, and a null list yields an empty vector.
std::vector<std::string> ShapeNames(const DUVProduct_var& iProduct) {
  DUVListValDUVUnicodeString* raw = nullptr;
  DUVIProduct_var(iProduct)->ListShapeNames(raw, 0, 1);
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  std::vector<std::string> out;
  for (int i = 1; names && i <= names->Size(); ++i) out.push_back((*names)[i].ToStdString());
  return out;
}

std::string Alias(const DUVProduct_var& iProduct) { return DUVIAlias_var(iProduct)->GetAlias().ToStdString(); }

// A product without a type reports "(none)", so two untyped products compare equal instead of
// dereferencing a null type.
std::string TypeName(const DUVProduct_var& iProduct) {
  DUVIType_var type = DUVIInstance_var(iProduct)->GetType();
  return type ? type->Name().ToStdString() : std::string("(none)");
}

// Builds a source document with two products carrying aliases, PDM ids, types, positions,
// parameters and shape files, plus an empty target that each import fills; products and ids keep
// growing across imports within one test.
class ImportRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    scratch = duvtest::ScratchDir();
    // Each test gets its own repository folder under its scratch directory, so shapes stored by
    // one test never satisfy another.
    fs::create_directories(scratch + "/repository");
    DUVKelWvtRepository::SetRepositoryPath((scratch + "/repository").c_str());
    source = DUVDocument_var::Adopt(DUVDocument::Create());
    // The bolt's coefficients are not the identity, and its translation 1234.56789 carries more
    // digits than six decimals, which exercises the precision comparison in ExpectSameSession.
    bolt = AddProduct("Bolt", "PDM-B", "Part", "SID-B",
                      {0.866025403784, 0.5, 0.0, -0.5, 0.866025403784, 0.0, 0.0, 0.0, 1.0, 1234.56789, -0.5, 0.1});
    // The non-ASCII alias has to survive the document encoding; the empty stable id means the nut
    // gets none, since AddProduct skips it.
    nut = AddProduct("Écrou 螺母", "PDM-N", "Component", "", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    {
      DUVIAParameters_var params(bolt->Parameters());
      DUVIAParameter_var p;
      // The ampersand and angle brackets must survive export and import for the value texts to
      // match.
      params->CreateString(DUVBstr("Material"), DUVBstr("Steel & <iron>"), p);
      params->CreateReal(DUVBstr("Mass"), 12.5, p);
      params->CreateInteger(DUVBstr("Count"), -7, p);
      // Both a false and a true boolean, so an import that mapped every boolean to one value would
      // be caught.
      params->CreateBoolean(DUVBstr("Visible"), false, p);
      params->CreateBoolean(DUVBstr("Painted"), true, p);
      params->CreateTypedParameter(DUVBstr("Len"), DUVBstr("Length"), 42.25, p);
      // PartNumber is also read back through GetPartNumber in the first test, not only as a
      // parameter.
      params->CreateString(DUVBstr("PartNumber"), DUVBstr("PN-B"), p);
    }
    {
      DUVIAParameters_var params(nut->Parameters());
      DUVIAParameter_var p;
      params->CreateReal(DUVBstr("Torque"), 0.1, p);
    }
    // Bolt gets two shape types and nut one; the source file names come from alias and type, so
    // the two "Std" files do not collide.
    Attach(bolt, "Std", "bolt standard");
    Attach(bolt, "Fine", "bolt fine");
    Attach(nut, "Std", "nut standard");
    target = DUVDocument_var::Adopt(DUVDocument::Create(true, "Imported"));
  }
  void TearDown() override {
    // Clearing the entries and resetting the path keeps this test's repository from reaching later
    // tests.
    DUVKelWvtRepository::Clear();
    DUVKelWvtRepository::SetRepositoryPath("");
  }

  DUVProduct_var AddProduct(const char* iAlias, const char* iPdmId, const char* iType, const char* iStableId,
                            std::vector<double> iCoefs) {
    // Every product is added under the root as "PN"; the alias, not this name, tells them apart.
    DUVProduct_var p = source->Root()->AddChild("PN");
    DUVIAlias_var(p)->SetAlias(iAlias);
    p->SetPDMId(iPdmId);
    DUVIDynamicAttributes_var(p)->SetType(DUVIType_var(DUVParmDictionary::FindType(iType)));
    // An empty iStableId (first character NUL) sets no stable session id.
    if (*iStableId) DUVISiStableSessionId_var(p)->SetStableSessionId(iStableId);
    DUVMathTransformation position;
    // SetCoef reads 12 values, so iCoefs must hold at least 12.
    position.SetCoef(iCoefs.data(), 12);
    DUVIMovable_var(p)->SetPosition(position);
    return p;
  }
  void Attach(const DUVProduct_var& iProduct, const char* iType, const std::string& iContent) {
    // An ASSERT_* failing in this void helper returns only from Attach; SetUp carries on.
    const std::string file = scratch + "/" + Alias(iProduct) + "." + iType + ".src";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(iContent.c_str(), f);
    std::fclose(f);
    DUVBaseUnknown_var representation;
    ASSERT_EQ(S_OK, DUVIProduct_var(iProduct)->AddShapeRepresentation("wvt", file.c_str(), iType, representation, 1));
  }

  HRESULT ImportFile(const std::string& iPath) {
    DUVDocument* doc = target.Get();
    // The path form of the import; products and ids are fields, so results are appended to
    // whatever earlier imports in the same test left.
    return DUVKelXMLExpImp::ImportDocFromXML(iPath.c_str(), doc, products, ids);
  }

  // The imported product made from the component whose identifier is iId.
  DUVProduct_var Imported(const char* iId) {
    // Searches the 1-based id list; a miss records a failure and returns an empty var, which the
    // caller's ASSERT_TRUE then stops on.
    for (int i = 1; i <= ids.Size(); ++i)
      if (ids[i] == iId) return DUVProduct_var(products[i]);
    ADD_FAILURE() << "no product imported for " << iId;
    return DUVProduct_var();
  }

  // Alias, type, position and every parameter of the original are found on the imported product.
  void ExpectSameSession(const DUVProduct_var& iOriginal, const DUVProduct_var& iImported) {
    ASSERT_TRUE(iImported);
    EXPECT_EQ(Alias(iOriginal), Alias(iImported));
    EXPECT_EQ(TypeName(iOriginal), TypeName(iImported));
    DUVMathTransformation before, after;
    ASSERT_EQ(S_OK, DUVIMovable_var(iOriginal)->GetPosition(before));
    ASSERT_EQ(S_OK, DUVIMovable_var(iImported)->GetPosition(after));
    // The original is narrowed to float before formatting, matching what comes back: 1234.56789 as
    // a float is 1234.56787109375, which prints as "1234.567871" on both sides.
    for (int k = 0; k < 12; ++k)
      EXPECT_EQ(Fixed(static_cast<float>(before.Coef(k))), Fixed(after.Coef(k))) << "coefficient " << k;

    DUVParameterSet_var originals = iOriginal->Parameters();
    DUVParameterSet_var imported = iImported->Parameters();
    // Only the original's parameters are checked, so extra parameters the import adds on its own
    // do not fail the comparison.
    for (int k = 1; k <= originals->Size(); ++k) {
      DUVIValue_var value = originals->At(k);
      SCOPED_TRACE(value->Name().ToStdString());
      DUVIValue_var copy = imported->Find(value->Name());
      ASSERT_TRUE(copy);
      EXPECT_EQ(value->Type()->Name(), copy->Type()->Name());
      EXPECT_EQ(value->ValueText(), copy->ValueText());
    }
    DUVUnicodeString beforeId, afterId;
    DUVISiStableSessionId_var(iOriginal)->GetStableSessionId(beforeId);
    DUVISiStableSessionId_var(iImported)->GetStableSessionId(afterId);
    EXPECT_EQ(beforeId, afterId);
  }

  std::string scratch;
  DUVDocument_var source, target;
  DUVProduct_var bolt, nut;
  DUVListValDUVBaseUnknown_var products;
  DUVListValDUVUnicodeString ids;
};

TEST_F(ImportRoundTrip, DocumentExportComesBackExceptItsShapes) {
  const std::string path = scratch + "/session.xml";
  DUVUnicodeString message;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(source.Get(), "marker", path.c_str(), message));

  // The document export describes shapes by type only (no "ShapeId"), so the repository cannot give
  // them back: everything else is imported and the result reports the missing shapes.
  EXPECT_EQ(E_FAIL, ImportFile(path));
  // The whole-document export also describes the root, so three products come back.
  ASSERT_EQ(3, products.Size()) << "the root product and its two children";
  ExpectSameSession(bolt, Imported("PDM-B"));
  ExpectSameSession(nut, Imported("PDM-N"));
  EXPECT_EQ("PN-B", DUVIProduct_var(Imported("PDM-B"))->GetPartNumber().ToStdString());
  EXPECT_TRUE(ShapeNames(Imported("PDM-B")).empty());

  // The shape types did travel in the document.
  std::string text = path;
  // The parser takes a mutable char buffer, so a writable copy of the path is passed rather than
  // path.c_str().
  DUVKelDiskParser parser(&text[0]);
  DUVUnicodeString root;
  ASSERT_EQ(S_OK, parser.LoadSequence(root));
  std::vector<std::string> types;
  for (int i = 0; i < parser.GetNbProd(); ++i) {
    // Only Component elements of the bolt are inspected; in this export its ComponentUuid is the
    // PDM id "PDM-B".
    if (!parser.IsValideNode(i, "Component") || parser.GetCompoAttr(i, "ComponentUuid") != "PDM-B") continue;
    for (int j = 0; j < parser.GetNbShapes(i); ++j) {
      types.push_back(parser.GetShapeAttrValue(i, j, "ShapeType").ToStdString());
      EXPECT_EQ("", parser.GetShapeAttrValue(i, j, "ShapeId").ToStdString());
    }
  }
  // The exported shape types must also follow the order ListShapeNames gives on the original.
  EXPECT_EQ(ShapeNames(bolt), types);
}

TEST_F(ImportRoundTrip, RecordsWithShapeIdentifiersBringTheShapesBack) {
  // Live products described by records whose shape tables name repository shapes.
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("bolt-std", "bolt standard"));
  // The stored contents equal the files Attach wrote, so the byte comparison at the end holds when
  // the import fetches from the repository.
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("bolt-fine", "bolt fine"));
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("nut-std", "nut standard"));
  // Deleter that passes the list to DestroyListInfos instead of a plain delete.
  struct ListRelease {
    void operator()(DUVListPtrDUVSiLaProductInfos* iList) const { DestroyListInfos(iList, 0, 0); }
  };
  std::unique_ptr<DUVListPtrDUVSiLaProductInfos, ListRelease> list(new DUVListPtrDUVSiLaProductInfos(0));
  // Maps alias.type to the repository key; the nut's key is built from its alias so the non-ASCII
  // text is spelled once.
  const std::map<std::string, std::string> idsOf = {
      {"Bolt.Std", "bolt-std"}, {"Bolt.Fine", "bolt-fine"}, {Alias(nut) + ".Std", "nut-std"}};
  for (const DUVProduct_var& product : {bolt, nut}) {
    // The record stays owned by the unique_ptr until release hands it to Append, so an ASSERT
    // failure in between does not leak it.
    std::unique_ptr<DUVSiLaProductInfos> record(DUVICheckableComponent_var(product)->GetProductInfos(1));
    ASSERT_TRUE(record);
    const std::vector<std::string> names = ShapeNames(product);
    // The trailing () zero-fills the pointer array before each slot is filled.
    record->_Shapes = new DUVSiLaShapeInfos*[names.size()]();
    record->_NbShapes = static_cast<int>(names.size());
    for (size_t j = 0; j < names.size(); ++j) {
      record->_Shapes[j] = new DUVSiLaShapeInfos();
      record->_Shapes[j]->_ShapeType = names[j].c_str();
      // at() throws on a missing key, so a shape type absent from idsOf stops the test instead of
      // exporting an empty id.
      record->_Shapes[j]->_ShapeId = idsOf.at(Alias(product) + "." + names[j]).c_str();
    }
    list->Append(record.release());
  }
  const std::string path = scratch + "/records.xml";
  DUVUnicodeString message;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, path.c_str(), message));

  ASSERT_EQ(S_OK, ImportFile(path));
  // The records cover only bolt and nut, so no root product is imported this time.
  ASSERT_EQ(2, products.Size());
  for (const DUVProduct_var& original : {bolt, nut}) {
    SCOPED_TRACE(Alias(original));
    DUVUnicodeString pdm;
    // The imported product is looked up by the PDM id the platform reports for the original.
    ASSERT_EQ(S_OK, DUVTarvProductStructureServices::GetPDMIdFromProduct(DUVIProduct_var(original).Get(), pdm));
    DUVProduct_var imported = Imported(pdm.ConvertToChar());
    ExpectSameSession(original, imported);
    EXPECT_EQ(ShapeNames(original), ShapeNames(imported));
    // Each imported shape file must hold the same bytes as the original's, which shows the
    // repository copy was used.
    for (const std::string& name : ShapeNames(original))
      EXPECT_EQ(duvtest::ReadFile(original->ShapePath(name.c_str()).ToStdString()),
                duvtest::ReadFile(imported->ShapePath(name.c_str()).ToStdString()));
  }
}

}  // namespace
