// Export entry points: records, platform documents and indexed records written as exchange document files,
// and read back through the index parsing and the reader.
#include "ExportFixtures.h"

#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using exptest::Describe;
using exptest::EmptyHeaderRoot;
using exptest::LiveRecord;
using exptest::Record;
using exptest::RecordList;

// Path of a file in the scratch directory.
std::string ScratchFile(const char* iName) { return duvtest::ScratchDir() + "/" + iName; }

// Number of entries in the directory of a path (temporary files left behind would show here).
size_t EntriesBeside(const std::string& iPath) {
  // Counts every entry of the parent directory; an expected count of 1 proves no temporary file
  // was left beside the target.
  std::filesystem::path dir = std::filesystem::path(iPath).parent_path();
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ExportRecords, FileHoldsWhatTheTransformationBuilds) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc, "Écrou M8 螺栓");
  // One plain record with one shape, and one live record whose texts and up to two shapes come
  // from RichProduct.
  RecordList list{Record("A", "U1", "", {{"Std", "S1"}}), LiveRecord(p, 2)};
  // Header fields left unset are written as empty attributes.
  DUVKelTransactionInfos header;
  header._ServerMarker = "M";
  header._Transaction = "T";
  std::string path = ScratchFile("out.xml");
  // Preset so the test can see that a successful export leaves the message untouched.
  DUVUnicodeString message("kept");
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(*list, &header, path.c_str(), message));
  EXPECT_EQ("kept", message.ToStdString());
  // A plain record gets ComponentType Unknown and an empty Alien; the live record is read from its
  // product, with Alien=yes and empty shape ids.
  EXPECT_EQ(
      "Components(ServerMarker=M,ServerHost=,Transaction=T,PRCName=)"
      "[Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)"
      "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)]]" +
          exptest::RichComponent("Écrou M8 螺栓") + "]",
      Describe(exptest::ParseFile(path)));
  std::string text = duvtest::ReadFile(path);
  // The file opens with an XML declaration and holds the alias as raw UTF-8 bytes rather than
  // character references.
  EXPECT_EQ(0u, text.find("<?xml")) << text;
  EXPECT_NE(std::string::npos, text.find("Alias=\"Écrou M8 螺栓\"")) << "not written as UTF-8 bytes";
}

TEST(ExportRecords, FailureLeavesAnExistingFileAsItWas) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc);
  std::string path = ScratchFile("out.xml");
  // The target starts as a copy of a small file whose text is kept in previous for comparison.
  std::string previous = duvtest::ReadFile(duvtest::WriteFile("previous.xml", "<Components previous=\"1\"/>"));
  std::filesystem::copy_file(duvtest::WriteFile("previous.xml", previous), path);
  DUVUnicodeString message;

  // Without its placement interface the live record cannot be written: the export fails and the
  // target stays as it was.
  p->RemoveInterface<DUVIMovable>();
  RecordList list{Record("A", "U1", "", {}), LiveRecord(p)};
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, path.c_str(), message));
  EXPECT_EQ(previous, duvtest::ReadFile(path));

  // Restored so that the next failure comes only from the armed document dump.
  p->RestoreInterface(DUVIMovable::ClassId());
  {
    exptest::FaultGuard guard;
    DUVFaultInjection::Arm("DUVSiLaXMLServices::DumpDocument", DUVFaultMode::Fail);
    EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, path.c_str(), message));
  }
  EXPECT_EQ(previous, duvtest::ReadFile(path));
  // Only the target is left in its directory: no temporary file remains.
  EXPECT_EQ(1u, EntriesBeside(path));

  // A target in a directory that does not exist gives a negative code and no file; an empty path
  // does too.
  std::string nowhere = ScratchFile("missing-dir/out.xml");
  EXPECT_LT(DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, nowhere.c_str(), message), 0);
  EXPECT_FALSE(duvtest::FileExists(nowhere));
  EXPECT_LT(DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, "", message), 0);

  // The same export succeeds once the product is whole again.
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, path.c_str(), message));
  // The successful export replaced the previous content.
  EXPECT_NE(previous, duvtest::ReadFile(path));
}

TEST(ExportRecords, GroupedListsAreWrittenAsGroups) {
  RecordList g1{Record("G1", "", "", {}), Record("A", "U1", "", {{"Std", "S1"}})};
  RecordList g2{Record("G2", "", "", {})};
  // The null list in the middle is skipped; each other list becomes a "Components" group carrying
  // only the alias of its first record, with the remaining records as its components.
  DUVListPtrDUVSiLaProductInfos* array[] = {g1.list, nullptr, g2.list};
  DUVListPtrDUVSiLaProductInfos** lists = array;
  std::string path = ScratchFile("grouped.xml");
  DUVUnicodeString message;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(lists, 3, nullptr, path.c_str(), message));
  EXPECT_EQ(EmptyHeaderRoot("Components(Alias=G1)[Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)"
                            "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)]]]Components(Alias=G2)"),
            Describe(exptest::ParseFile(path)));
}

// --- export of a platform document ---

TEST(ExportDocument, WritesEveryProductOfTheStructure) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var root = doc->Root();
  DUVIAlias_var(root)->SetAlias("Assembly");
  root->SetPDMId("PDM-0");
  DUVProduct_var rich = exptest::RichProduct(doc);
  DUVProduct_var sub = root->AddChild("Sub");
  DUVProduct_var leaf = sub->AddChild("Leaf");
  DUVIAlias_var(leaf)->SetAlias("Leaf");
  DUVIProduct_var(leaf)->SetProductId("Leaf.1");
  DUVProduct_var hidden = sub->AddChild("Hidden");
  // Without this interface the product is left out of the file.
  hidden->RemoveInterface<DUVICheckableComponent>();

  std::string path = ScratchFile("doc.xml");
  DUVUnicodeString message;
  // The document form writes the given marker and "Clash" as the transaction.
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(doc.Get(), "Marker-1", path.c_str(), message));
  // Placement written for products never moved: zero translation and the unit axes.
  const std::string identity =
      "ShapePosition()[T(Ux=0.000000,Uy=0.000000,Uz=0.000000)"
      "Rx(Ux=1.000000,Uy=0.000000,Uz=0.000000)Ry(Ux=0.000000,Uy=1.000000,Uz=0.000000)"
      "Rz(Ux=0.000000,Uy=0.000000,Uz=1.000000)]";
  // Products come in depth-first order: root, Bolt, Sub, then Leaf; Sub has neither PDM id nor
  // product id and gets an empty uuid, Leaf falls back on its product id.
  EXPECT_EQ(
      "Components(ServerMarker=Marker-1,ServerHost=,Transaction=Clash,PRCName=)"
      "[Component(ComponentUuid=PDM-0,ComponentType=Unknown,Alias=Assembly,Alien=yes)[" +
          identity + "ComponentShapes()]" + exptest::RichComponent() +
          "Component(ComponentUuid=,ComponentType=Unknown,Alias=,Alien=yes)[" + identity +
          "ComponentShapes()]"
          "Component(ComponentUuid=Leaf.1,ComponentType=Unknown,Alias=Leaf,Alien=yes)[" +
          identity + "ComponentShapes()]]",
      Describe(exptest::ParseFile(path)));
}

TEST(ExportDocument, DocumentsWithoutProductsGiveTheHeaderOnly) {
  const std::string expected = "Components(ServerMarker=M,ServerHost=,Transaction=Clash,PRCName=)";
  struct Case {
    const char* what;
    bool withRoot;
    bool withDocRoot;
    const char* faultPoint;
  } cases[] = {
      {"no root product", false, true, nullptr},
      {"no product structure interface", true, false, nullptr},
      {"failing root product query", true, true, "DUVIPrdDocRoot::GetRootProducts"},
      {"failing product infos", true, true, "DUVICheckableComponent::GetProductInfos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a root there is no product to add, so RichProduct is built only when one exists.
    DUVDocument_var doc = DUVDocument_var::Adopt(DUVDocument::Create(c.withRoot));
    if (c.withRoot) exptest::RichProduct(doc);
    if (!c.withDocRoot) doc->RemoveInterface<DUVIPrdDocRoot>();
    std::string path = ScratchFile("doc.xml");
    DUVUnicodeString message;
    exptest::FaultGuard guard;
    if (c.faultPoint) DUVFaultInjection::Arm(c.faultPoint, DUVFaultMode::Fail);
    // Every case still succeeds and writes the header alone.
    ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(doc.Get(), "M", path.c_str(), message));
    EXPECT_EQ(expected, Describe(exptest::ParseFile(path)));
  }
  std::string path = ScratchFile("null.xml");
  DUVUnicodeString message;
  // A null document likewise writes the header only.
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(static_cast<DUVDocument*>(nullptr), "M", path.c_str(), message));
  EXPECT_EQ(expected, Describe(exptest::ParseFile(path)));
}

TEST(ExportDocument, ProductWithoutPlacementFailsAndFreesTheRecords) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc);
  p->RemoveInterface<DUVIMovable>();
  std::string path = ScratchFile("doc.xml");
  DUVUnicodeString message;
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ExportDocToXML(doc.Get(), "M", path.c_str(), message));
  // The failure leaves no file where there was none.
  EXPECT_FALSE(duvtest::FileExists(path));
  // A platform error passes to the caller; the records gathered so far are freed on the way (sanitizer build).
  exptest::FaultGuard guard;
  // Raised rather than returned: the platform's own error reaches the caller instead of being
  // turned into E_FAIL.
  DUVFaultInjection::Arm("DUVIAlias::GetAlias", DUVFaultMode::Raise);
  EXPECT_THROW(DUVKelXMLExpImp::ExportDocToXML(doc.Get(), "M", path.c_str(), message), DUVError);
}

// --- indexed records ---

// Indexed products built by the test (freed with everything they hold).
struct Indexed {
  // Every product built through Add, each passed to the release function when the test ends.
  std::vector<DUVIndexedProduct*> products;
  ~Indexed() {
    for (DUVIndexedProduct*& p : products) DUVReleaseIndexedProduct(p);
  }
  // A product with shapes of (type, id); iNullAt leaves that slot null; iNoTable gives a null table.
  DUVIndexedProduct* Add(const char* iAlias, const char* iUuid,
                         std::initializer_list<std::pair<const char*, const char*>> iShapes, int iNullAt = -1,
                         bool iNoTable = false) {
    // Registered at once, so it is released even if the test stops before using it.
    DUVIndexedProduct* p = new DUVIndexedProduct();
    products.push_back(p);
    p->_Alias = iAlias;
    p->_ComponentUuid = iUuid;
    // Twelve coefficients ending in the translation 5,6,7; the round trip below shows they are not
    // written.
    p->_Position = new double[12]{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    p->_NbShapes = static_cast<int>(iShapes.size());
    // The shape count stays at the list size while no table is built, an input the writer refuses.
    if (iNoTable) return p;
    p->_Shapes = new DUVIndexedShape*[iShapes.size()]();
    int j = 0;
    for (const auto& s : iShapes) {
      if (j != iNullAt) {
        p->_Shapes[j] = new DUVIndexedShape();
        p->_Shapes[j]->_ShapeType = s.first;
        p->_Shapes[j]->_ShapeId = s.second;
        // Filled so that the round trip can show these texts are never written.
        p->_Shapes[j]->_ShapeName = "name-not-written";
        p->_Shapes[j]->_ShapeOnDisk = "disk-not-written";
      }
      ++j;
    }
    return p;
  }
};

TEST(WriteFromIndex, ComponentsCarryOnlyTextsAndShapes) {
  Indexed in;
  in.Add("A", "U1", {{"Std", "S1"}, {"Lod", "S2"}});
  // The null slot 0 of B is written as a shape with empty type and id, not skipped.
  in.Add("B", "U2", {{"Std", "S3"}, {"Lod", "S4"}}, 0);
  in.Add("C", "U3", {});
  std::string path = ScratchFile("index.xml");
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::WriteDocFromIndex(in.products.data(), 3, path.c_str()));
  EXPECT_EQ(EmptyHeaderRoot("Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)[ComponentShapes()"
                            "[ComponentShape(ShapeType=Std,ShapeId=S1)ComponentShape(ShapeType=Lod,ShapeId=S2)]]"
                            "Component(ComponentUuid=U2,ComponentType=Unknown,Alias=B,Alien=)[ComponentShapes()"
                            "[ComponentShape(ShapeType=,ShapeId=)ComponentShape(ShapeType=Lod,ShapeId=S4)]]"
                            "Component(ComponentUuid=U3,ComponentType=Unknown,Alias=C,Alien=)[ComponentShapes()]"),
            Describe(exptest::ParseFile(path)));

  // A count of 0 with a non-null array succeeds and writes the empty header alone.
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::WriteDocFromIndex(in.products.data(), 0, path.c_str()));
  EXPECT_EQ(EmptyHeaderRoot(), Describe(exptest::ParseFile(path)));
}

TEST(WriteFromIndex, BadInputWritesNothingAndKeepsTheFile) {
  std::string path = ScratchFile("index.xml");
  // The target starts as a copy of a known file whose text must survive every failure.
  std::filesystem::copy_file(duvtest::WriteFile("old.xml", "<Components old=\"1\"/>"), path);
  const std::string old = duvtest::ReadFile(path);
  struct Case {
    const char* what;
    std::function<void(Indexed&)> make;
  } cases[] = {
      {"null product after good ones",
       [](Indexed& in) {
         in.Add("A", "U1", {{"Std", "S1"}});
         // A null product after valid ones fails the whole write; nothing is written.
         in.products.push_back(nullptr);
       }},
      {"null shape table",
       [](Indexed& in) {
         in.Add("A", "U1", {{"Std", "S1"}});
         in.Add("B", "U2", {{"Std", "S2"}}, -1, true);
       }},
      {"negative shape count", [](Indexed& in) { in.Add("A", "U1", {})->_NbShapes = -2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Indexed in;
    c.make(in);
    EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(in.products.data(), static_cast<int>(in.products.size()),
                                                         path.c_str()));
    EXPECT_EQ(old, duvtest::ReadFile(path));
  }
  // A null array fails even with count 0, unlike the non-null array with count 0 above.
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(static_cast<DUVIndexedProduct**>(nullptr), 0, path.c_str()));
  DUVListPtrDUVIndexedProduct** noLists = nullptr;
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(noLists, 0, path.c_str()));
  EXPECT_EQ(old, duvtest::ReadFile(path));
  // Only the target is left in its directory after the failures.
  EXPECT_EQ(1u, EntriesBeside(path));
}

// Flat indexed records handed back by the index parsing, freed at scope end.
struct Parsed {
  DUVIndexedProduct** array = nullptr;
  int count = 0;
  ~Parsed() { DUVReleaseIndexedProducts(array, count); }
  // The component records, without the null slots of other root children.
  std::vector<const DUVIndexedProduct*> Components() const {
    std::vector<const DUVIndexedProduct*> out;
    // Slots without a record are skipped; only component records are returned.
    for (int i = 0; i < count; ++i)
      if (array[i]) out.push_back(array[i]);
    return out;
  }
};

// Alias, uuid and one (type,id) per shape, e.g. "A|U1|(Std,S1)"; every shape slot must be
// non-null.
std::string Summary(const DUVIndexedProduct* p) {
  std::string s = p->_Alias.ToStdString() + "|" + p->_ComponentUuid.ToStdString() + "|";
  for (int j = 0; j < p->_NbShapes; ++j)
    s += "(" + p->_Shapes[j]->_ShapeType.ToStdString() + "," + p->_Shapes[j]->_ShapeId.ToStdString() + ")";
  return s;
}

TEST(WriteFromIndex, RoundTripThroughIndexParsingKeepsTextsByteForByte) {
  Indexed in;
  in.Add("Écrou M8 螺栓 \xF0\x9F\x94\xA9", "U-é-1", {{"Std", "S1"}, {"Lod", "S-ü"}});
  // XML special characters, both quote kinds, and a null shape slot 0.
  in.Add("a<b&\"c\"'", "U2", {{"Std", "S3"}}, 0);
  in.Add("", "", {});
  std::string path = ScratchFile("roundtrip.xml");
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::WriteDocFromIndex(in.products.data(), 3, path.c_str()));

  Parsed out;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(path), out.array, out.count));
  std::vector<const DUVIndexedProduct*> back = out.Components();
  ASSERT_EQ(3u, back.size());
  EXPECT_EQ("Écrou M8 螺栓 \xF0\x9F\x94\xA9|U-é-1|(Std,S1)(Lod,S-ü)", Summary(back[0]));
  // The null slot comes back as a shape with empty type and id: "(,)".
  EXPECT_EQ("a<b&\"c\"'|U2|(,)", Summary(back[1]));
  // Empty alias and uuid come back empty: "||".
  EXPECT_EQ("||", Summary(back[2]));
  for (const DUVIndexedProduct* p : back)
    for (int j = 0; j < p->_NbShapes; ++j) {
      EXPECT_EQ("", p->_Shapes[j]->_ShapeName.ToStdString());
      EXPECT_EQ("", p->_Shapes[j]->_ShapeOnDisk.ToStdString());
    }
  // No position is written: the reader leaves the 12 coefficients zero.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(0.0, back[0]->_Position[i]) << i;

  DUVKelTransactionInfos* header = nullptr;
  // The header is allocated by the call and owned by the caller; the index writer writes every
  // header field empty.
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::RetrieveTransactionInfos(DUVUnicodeString(path), header));
  std::unique_ptr<DUVKelTransactionInfos> owned(header);
  EXPECT_EQ("", header->_ServerMarker.ToStdString() + header->_ServerHost.ToStdString() +
                    header->_Transaction.ToStdString() + header->_PRCName.ToStdString());
}

// Grouped lists handed back by the index parsing, freed at scope end.
struct ParsedLists {
  DUVListPtrDUVIndexedProduct** array = nullptr;
  int count = 0;
  ~ParsedLists() { DUVReleaseIndexedProductLists(array, count); }
};

TEST(WriteFromIndex, GroupedRoundTripThroughIndexParsing) {
  Indexed in;
  DUVListPtrDUVIndexedProduct g1, g2, g3;
  // The first entry of each list is the group head: only its alias is written, on the "Components"
  // element.
  g1.Append(in.Add("Groupe é", "", {}));
  g1.Append(in.Add("A", "U1", {{"Std", "S1"}}));
  g1.Append(in.Add("B", "U2", {}));
  g2.Append(in.Add("G2", "", {}));
  DUVListPtrDUVIndexedProduct* array[] = {&g1, &g2};
  std::string path = ScratchFile("grouped.xml");
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::WriteDocFromIndex(array, 2, path.c_str()));
  EXPECT_EQ(EmptyHeaderRoot("Components(Alias=Groupe é)"
                            "[Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)"
                            "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)]]"
                            "Component(ComponentUuid=U2,ComponentType=Unknown,Alias=B,Alien=)[ComponentShapes()]]"
                            "Components(Alias=G2)"),
            Describe(exptest::ParseFile(path)));

  ParsedLists out;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(path), out.array, out.count));
  std::vector<std::vector<std::string>> groups;
  for (int i = 0; i < out.count; ++i) {
    // Slots without a list are skipped.
    if (!out.array[i]) continue;
    std::vector<std::string> g;
    // Whitespace after a group adds a null entry to its list: only the records count here.
    for (int k = 1; k <= out.array[i]->Size(); ++k) {
      const DUVIndexedProduct* p = (*out.array[i])[k];
      // The head is shown by its alias only, the others by their full summary.
      if (p) g.push_back(k == 1 ? p->_Alias.ToStdString() : Summary(p));
    }
    groups.push_back(g);
  }
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Groupe é", "A|U1|(Std,S1)", "B|U2|"}, {"G2"}}), groups);

  // Group heads as the index parsing makes them carry no shape table: writing them back is refused.
  DUVListPtrDUVIndexedProduct** again = out.array;
  // Parsed lists come back with heads lacking a shape table, so rewriting them is refused.
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(again, out.count, path.c_str()));

  // A null list among good ones fails the whole write.
  DUVListPtrDUVIndexedProduct* withNull[] = {&g1, nullptr, &g2};
  // A null list fails the whole indexed write, whereas the record export above skips one.
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(withNull, 3, path.c_str()));
  // An entry without shape table in the last list fails too, after the first lists were built.
  g3.Append(in.Add("G3", "", {}));
  g3.Append(in.Add("Bad", "U9", {{"Std", "S"}}, -1, true));
  DUVListPtrDUVIndexedProduct* withBad[] = {&g1, &g2, &g3};
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(withBad, 3, path.c_str()));
  // A second attempt fails the same way.
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::WriteDocFromIndex(withBad, 3, path.c_str()));
  // The file still holds what the first grouped write produced: the failed writes changed nothing.
  EXPECT_EQ(EmptyHeaderRoot("Components(Alias=Groupe é)"
                            "[Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)"
                            "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)]]"
                            "Component(ComponentUuid=U2,ComponentType=Unknown,Alias=B,Alien=)[ComponentShapes()]]"
                            "Components(Alias=G2)"),
            Describe(exptest::ParseFile(path)));
}

TEST(ExportRoundTrip, LiveProductAliasAndAttributeValuesSurviveByteForByte) {
  const char* alias = "Écrou M8 螺栓 \xF0\x9F\x94\xA9";
  const char* value = "Stahl ÄÖÜ 鋼 <&>\"'";
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc, alias);
  DUVIAParameters_var params;
  DUVIAProduct_var(p)->Parameters(params);
  DUVIAParameter_var out;
  // A second string attribute with a non-ASCII name and a value holding XML special characters.
  params->CreateString(DUVBstr("Werkstoff é"), DUVBstr(value), out);
  RecordList list{LiveRecord(p, 2)};
  std::string path = ScratchFile("live.xml");
  DUVUnicodeString message;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ExportDocToXML(*list, nullptr, path.c_str(), message));

  Parsed parsed;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(path), parsed.array, parsed.count));
  std::vector<const DUVIndexedProduct*> back = parsed.Components();
  ASSERT_EQ(1u, back.size());
  // The uuid is the PDM id; both shapes come back with empty ids.
  EXPECT_EQ(std::string(alias) + "|PDM-1|(Std,)(Lod,)", Summary(back[0]));
  // Rotation then translation as set by RichProduct, read back at single precision, so 1234.56789
  // returns as 1234.567871 within 1e-6.
  const double expected[12] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 1234.567871, -0.1, 0.3};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(expected[i], back[0]->_Position[i], 1e-6) << i;

  // The reader takes a modifiable path, so a copy is passed.
  std::string pathCopy = path;
  DUVKelDiskParser reader(&pathCopy[0]);
  DUVUnicodeString root;
  ASSERT_EQ(S_OK, reader.LoadSequence(root));
  int component = -1;
  // The last component node found is kept.
  for (int i = 0; i < reader.GetNbProd(); ++i)
    if (reader.IsValideNode(i, strCOMPONENT)) component = i;
  ASSERT_GE(component, 0);
  EXPECT_EQ(alias, reader.GetPrdName(component).ToStdString());
  EXPECT_EQ(value, reader.GetAttrValue(component, "Werkstoff é").ToStdString());
  // The stable session id is written as the FakeZANUUID attribute, as RichComponent shows.
  EXPECT_EQ("SSID-9", reader.GetAttrValue(component, strCOMPO_FAKE_ZANUUID).ToStdString());
}

}  // namespace
