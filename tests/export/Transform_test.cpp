// Session records (with and without live products) and a transaction header into the exchange document DOM.
#include "ExpImpTestPeer.h"
#include "ExportFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using exptest::Describe;
using exptest::EmptyHeaderRoot;
using exptest::LiveRecord;
using exptest::Record;
using exptest::RecordList;
using Peer = DUVKelXMLExpImpTestPeer;

// Flat runs the list form of the transform into a fresh DOM document, checks the returned code
// against iExpected (success unless given), and returns the tree as text from Describe. This lets
// a whole tree be compared as one string. A wrong code is only recorded by EXPECT_EQ; the text is
// still returned.
std::string Flat(const RecordList& iList, const DUVKelTransactionInfos* iHeader = nullptr, HRESULT iExpected = S_OK) {
  DOM_Document doc;
  EXPECT_EQ(iExpected, Peer::Transform(*iList, iHeader, doc));
  return Describe(doc);
}

TEST(TransformFlat, EmptyListGivesTheHeaderOnly) {
  RecordList empty;
  // With no records and no header, the output is the bare root from EmptyHeaderRoot. With a
  // header, its four fields become attributes of the Components root in the order shown, and the
  // accented name passes through as is.
  EXPECT_EQ(EmptyHeaderRoot(), Flat(empty));
  DUVKelTransactionInfos header;
  header._ServerMarker = "M1";
  header._ServerHost = "host.example";
  header._Transaction = "T-42";
  header._PRCName = "Prc é";
  EXPECT_EQ("Components(ServerMarker=M1,ServerHost=host.example,Transaction=T-42,PRCName=Prc é)", Flat(empty, &header));
}

TEST(TransformFlat, RecordsWithoutProductAreWrittenFromTheirTexts) {
  // Each case builds its record on demand through make, so every iteration puts a new record into
  // a list of its own.
  struct Case {
    const char* what;
    std::function<DUVSiLaProductInfos*()> make;
    const char* component;
  } cases[] = {
      {"two shapes",
       [] {
         return Record("A", "U1", "", {{"Std", "S1"}, {"Lod", "S2"}});
       },
       "Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)"
       "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)ComponentShape(ShapeType=Lod,ShapeId=S2)]]"},
      {"null second entry stops the shapes",
       [] {
         // The trailing 1 makes the second shape entry null. The expected text stops the shapes at
         // that entry, so S3 is not written although it follows. The alien text "x" is copied into
         // Alien unchanged.
         return Record("A", "U1", "x", {{"Std", "S1"}, {"Lod", "S2"}, {"Cgr", "S3"}}, 1);
       },
       "Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=x)"
       "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)]]"},
      {"table of zero entries", [] { return Record("B", "U2", "", {}); },
       "Component(ComponentUuid=U2,ComponentType=Unknown,Alias=B,Alien=)[ComponentShapes()]"},
      {"no table at all",
       [] {
         // The record has a shape count of 3 but no shape table. The expected text has an empty
         // ComponentShapes, so the count alone makes no shapes, and the unset texts give empty
         // attributes.
         DUVSiLaProductInfos* r = new DUVSiLaProductInfos();
         r->_NbShapes = 3;
         return r;
       },
       "Component(ComponentUuid=,ComponentType=Unknown,Alias=,Alien=)[ComponentShapes()]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordList list{c.make()};
    EXPECT_EQ(EmptyHeaderRoot(c.component), Flat(list));
  }
}

TEST(TransformFlat, NullRecordsAreSkipped) {
  // Null entries at the start, middle and end leave no trace, and the two real records keep their
  // order.
  RecordList list{nullptr, Record("A", "U1", "", {}), nullptr, Record("B", "U2", "", {}), nullptr};
  EXPECT_EQ(EmptyHeaderRoot("Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)[ComponentShapes()]"
                            "Component(ComponentUuid=U2,ComponentType=Unknown,Alias=B,Alien=)[ComponentShapes()]"),
            Flat(list));
}

TEST(TransformFlat, LiveProductIsDescribedFromThePlatform) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc);
  // The record's own texts are not used for a live product (but for a failed PDM lookup).
  RecordList list{LiveRecord(p, 2, "RecordAlias", "RecordUuid")};
  // The alias, identifier, attributes, position and shapes all match RichComponent; neither
  // RecordAlias nor RecordUuid appears.
  EXPECT_EQ(EmptyHeaderRoot(exptest::RichComponent()), Flat(list));
}

TEST(TransformFlat, LiveProductShapesFollowTheRecordsCountAndTheNameList) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc);
  // The product offers two shape names, Std and Lod, and both come out with an empty ShapeId.
  const std::string both = "[ComponentShape(ShapeType=Std,ShapeId=)ComponentShape(ShapeType=Lod,ShapeId=)]";
  struct Case {
    int nbShapes;
    std::string shapes;
  } cases[] = {{0, ""}, {1, "[ComponentShape(ShapeType=Std,ShapeId=)]"}, {2, both}, {5, both}, {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nbShapes);
    RecordList list{LiveRecord(p, c.nbShapes)};
    std::string text = Flat(list);
    // The search includes the closing bracket of ComponentShapes, so an extra shape after the
    // expected ones would fail the check.
    EXPECT_NE(std::string::npos, text.find("ComponentShapes()" + c.shapes + "]")) << text;
  }
  // A record with its own shape table uses it, not the product's representations.
  DUVSiLaProductInfos* own = Record("", "", "", {{"Own", "O1"}});
  // The record keeps its own one-entry table while pointing at the live product. The check below
  // shows that the table's Own/O1 entry wins over the product's Std and Lod.
  own->_Product = DUVBaseUnknown_var(p.Get());
  RecordList list{own};
  std::string text = Flat(list);
  EXPECT_NE(std::string::npos, text.find("ComponentShapes()[ComponentShape(ShapeType=Own,ShapeId=O1)]]")) << text;
}

// What a live product without one interface (or with one failing operation) turns into.
TEST(TransformFlat, LiveProductMissingPiecesAreLeftOutOrDefaulted) {
  struct Case {
    const char* what;
    std::function<void(DUVProduct*)> change;
    // faultPoint names a platform operation that is armed to fail for that case only; a null
    // faultPoint means nothing is armed.
    const char* faultPoint;
    std::function<void(const std::string&)> check;
  } cases[] = {
      {"no PDM identifier", [](DUVProduct* p) { p->ClearPDMId(); }, nullptr,
       [](const std::string& t) { EXPECT_NE(std::string::npos, t.find("ComponentUuid=RecordUuid,")) << t; }},
      {"failing PDM lookup", nullptr, "DUVTarvProductStructureServices::GetPDMIdFromProduct",
       [](const std::string& t) { EXPECT_NE(std::string::npos, t.find("ComponentUuid=RecordUuid,")) << t; }},
      {"no alias interface", [](DUVProduct* p) { p->RemoveInterface<DUVIAlias>(); }, nullptr,
       [](const std::string& t) { EXPECT_NE(std::string::npos, t.find(",Alias=,Alien=yes)")) << t; }},
      {"no instance interface", [](DUVProduct* p) { p->RemoveInterface<DUVIInstance>(); }, nullptr,
       [](const std::string& t) {
         // Without the instance interface, the type falls back to Unknown and the attribute block
         // is dropped, but the placement is still written.
         EXPECT_NE(std::string::npos, t.find("ComponentType=Unknown,")) << t;
         EXPECT_EQ(std::string::npos, t.find("ComponentAttributes")) << t;
         EXPECT_NE(std::string::npos, t.find("ShapePosition")) << t;
       }},
      {"no type", [](DUVProduct* p) { DUVIDynamicAttributes_var(p)->SetType(nullptr); }, nullptr,
       [](const std::string& t) { EXPECT_NE(std::string::npos, t.find("ComponentType=Unknown,")) << t; }},
      {"no attribute description", [](DUVProduct* p) { p->RemoveInterface<DUVIAttributesDescription>(); }, nullptr,
       [](const std::string& t) { EXPECT_EQ(std::string::npos, t.find("ComponentAttributes")) << t; }},
      {"no stable session identifier", [](DUVProduct* p) { p->RemoveInterface<DUVISiStableSessionId>(); }, nullptr,
       [](const std::string& t) {
         // Without the stable session identifier, the last regular attribute is followed directly
         // by ShapePosition and no FakeZANUUID entry is written.
         EXPECT_NE(std::string::npos, t.find("AttrValue=12.5mm)]ShapePosition")) << t;
         EXPECT_EQ(std::string::npos, t.find("FakeZANUUID")) << t;
       }},
      {"failing value queries", nullptr, "DUVIInstance::GetValue",
       [](const std::string& t) {
         // When value queries fail, an attribute keeps its name and type but loses AttrValue. The
         // FakeZANUUID entry, which comes from the stable session identifier, still carries
         // SSID-9.
         EXPECT_NE(std::string::npos, t.find("(Name=Material,AttrType=String)")) << t;
         EXPECT_NE(std::string::npos, t.find("(Name=FakeZANUUID,AttrType=String,AttrValue=SSID-9)")) << t;
       }},
      {"failing shape name query", nullptr, "DUVIProduct::ListShapeNames",
       [](const std::string& t) { EXPECT_NE(std::string::npos, t.find("ComponentShapes()]")) << t; }},
      {"failing representation query", nullptr, "DUVIProduct::GetShapeRepresentation",
       [](const std::string& t) {
         // The record asks for 2 shapes, so both entries are still written, each with type Unknown
         // and an empty id.
         EXPECT_NE(std::string::npos,
                   t.find("[ComponentShape(ShapeType=Unknown,ShapeId=)ComponentShape(ShapeType=Unknown,ShapeId=)]"))
             << t;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DUVDocument_var doc = exptest::NewDocument();
    DUVProduct_var p = exptest::RichProduct(doc);
    if (c.change) c.change(p.Get());
    RecordList list{LiveRecord(p, 2, "RecordAlias", "RecordUuid")};
    exptest::FaultGuard guard;
    // The fault is armed after the record is built, so only calls made during Flat can hit it.
    if (c.faultPoint) DUVFaultInjection::Arm(c.faultPoint, DUVFaultMode::Fail);
    c.check(Flat(list));
  }
}

TEST(TransformFlat, EmptyAttributeListGivesNoAttributesAndNoSessionIdentifier) {
  DUVDocument_var doc = exptest::NewDocument();
  // The stable session identifier is set, yet the expected text has no attribute block. The
  // identifier only appears inside ComponentAttributes, which is left out when the attribute list
  // is empty.
  DUVProduct_var p = doc->Root()->AddChild("Plain");
  DUVISiStableSessionId_var(p)->SetStableSessionId("SSID-1");
  p->SetPDMId("PDM-2");
  RecordList list{LiveRecord(p)};
  // The identity placement is printed with six decimals: a zero translation, then unit axes for
  // Rx, Ry and Rz.
  EXPECT_EQ(EmptyHeaderRoot("Component(ComponentUuid=PDM-2,ComponentType=Unknown,Alias=,Alien=yes)"
                            "[ShapePosition()[T(Ux=0.000000,Uy=0.000000,Uz=0.000000)"
                            "Rx(Ux=1.000000,Uy=0.000000,Uz=0.000000)Ry(Ux=0.000000,Uy=1.000000,Uz=0.000000)"
                            "Rz(Ux=0.000000,Uy=0.000000,Uz=1.000000)]ComponentShapes()]"),
            Flat(list));
}

TEST(TransformFlat, LiveProductWithoutPlacementStopsEverything) {
  struct Case {
    const char* what;
    std::function<void(DUVProduct*)> change;
  } cases[] = {
      {"no movable interface", [](DUVProduct* p) { p->RemoveInterface<DUVIMovable>(); }},
      {"failing placement query", [](DUVProduct* p) { p->SetPositionResult(E_INVALIDARG); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DUVDocument_var doc = exptest::NewDocument();
    DUVProduct_var good = exptest::RichProduct(doc, "Good");
    DUVProduct_var bad = exptest::RichProduct(doc, "Bad");
    c.change(bad.Get());
    // Plain records sit before and after the two live ones, and a good live product comes first,
    // so the check below shows that earlier output is not kept.
    RecordList list{Record("A", "U1", "", {}), LiveRecord(good, 2), LiveRecord(bad, 2), Record("B", "U2", "", {})};
    DOM_Document out;
    // One product without a usable placement makes the whole call return E_FAIL.
    EXPECT_EQ(E_FAIL, Peer::Transform(*list, nullptr, out));
    ASSERT_FALSE(out.isNull());
    // The document object still exists, but it has no root element and no child nodes at all.
    EXPECT_TRUE(out.getDocumentElement().isNull());
    EXPECT_FALSE(out.hasChildNodes());
  }
}

TEST(TransformFlat, ResultIsTheLastPlacementQueryCode) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var first = exptest::RichProduct(doc, "First");
  DUVProduct_var second = exptest::RichProduct(doc, "Second");
  // The transform returns the code of the last placement query made. In the first list, second's
  // S_OK replaces first's S_FALSE. In the second list, S_FALSE survives because the trailing plain
  // record makes no placement query.
  first->SetPositionResult(S_FALSE);
  {
    RecordList list{LiveRecord(first), LiveRecord(second)};
    Flat(list, nullptr, S_OK);
  }
  {
    RecordList list{LiveRecord(second), LiveRecord(first), Record("A", "U", "", {})};
    Flat(list, nullptr, S_FALSE);
  }
}

TEST(TransformFlat, PlatformErrorsPassToTheCaller) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc);
  RecordList list{LiveRecord(p, 2)};
  exptest::FaultGuard guard;
  DUVFaultInjection::Arm("DUVIAttributesDescription::ListAttributes", DUVFaultMode::Raise);
  DOM_Document out;
  // The raised DUVError is not caught inside the transform; it reaches the caller.
  EXPECT_THROW(Peer::Transform(*list, nullptr, out), DUVError);
}

// --- grouped form ---

struct Groups {
  // Groups owns the lists and builds the parallel array of their inner lists, which the grouped
  // transform takes. A null list gives a null array entry.
  std::vector<RecordList*> lists;
  std::vector<DUVListPtrDUVSiLaProductInfos*> array;
  ~Groups() {
    // Deleting a null entry is allowed, so lists added as nullptr need no special case.
    for (RecordList* l : lists) delete l;
  }
  void Add(RecordList* iList) {
    lists.push_back(iList);
    array.push_back(iList ? iList->list : nullptr);
  }
};

TEST(TransformGrouped, OneGroupPerListNamedByItsHeadRecord) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var p = exptest::RichProduct(doc);
  Groups g;
  g.Add(new RecordList{Record("G1", "head-uuid", "", {{"X", "Y"}}), Record("A", "U1", "", {{"Std", "S1"}}), nullptr,
                       LiveRecord(p, 2)});
  g.Add(nullptr);
  g.Add(new RecordList{});
  // The null list, the empty list and the list with a null head all produce nothing; even the
  // record "Lost" after the null head is not written.
  g.Add(new RecordList{nullptr, Record("Lost", "U9", "", {})});
  // A group made of its head alone still gives an empty Components element. Its name comes from
  // the record's alias text G2, although the record holds a live product.
  g.Add(new RecordList{LiveRecord(p, 0, "G2", "U0")});
  DOM_Document out;
  ASSERT_EQ(S_OK, Peer::Transform(g.array.data(), static_cast<int>(g.array.size()), nullptr, out));
  EXPECT_EQ(EmptyHeaderRoot("Components(Alias=G1)"
                            "[Component(ComponentUuid=U1,ComponentType=Unknown,Alias=A,Alien=)"
                            "[ComponentShapes()[ComponentShape(ShapeType=Std,ShapeId=S1)]]" +
                            exptest::RichComponent() +
                            "]"
                            "Components(Alias=G2)"),
            Describe(out));
}

TEST(TransformGrouped, CountLimitsTheListsAndFailuresStopEverything) {
  DUVDocument_var doc = exptest::NewDocument();
  DUVProduct_var bad = exptest::RichProduct(doc);
  bad->RemoveInterface<DUVIMovable>();
  Groups g;
  g.Add(new RecordList{Record("G1", "", "", {})});
  g.Add(new RecordList{Record("G2", "", "", {}), LiveRecord(bad)});
  DOM_Document out;
  // A count of 1 reads only the first array entry, so the group with the bad product is never
  // reached.
  ASSERT_EQ(S_OK, Peer::Transform(g.array.data(), 1, nullptr, out));
  EXPECT_EQ(EmptyHeaderRoot("Components(Alias=G1)"), Describe(out));
  // With the count raised to 2, the bad product fails the whole call. The same out document loses
  // the G1 tree it held from the previous call.
  EXPECT_EQ(E_FAIL, Peer::Transform(g.array.data(), 2, nullptr, out));
  EXPECT_TRUE(out.getDocumentElement().isNull());
  ASSERT_EQ(S_OK, Peer::Transform(g.array.data(), 0, nullptr, out));
  EXPECT_EQ(EmptyHeaderRoot(), Describe(out));
  // A count without an array is refused rather than read.
  EXPECT_EQ(E_FAIL, Peer::Transform(nullptr, 3, nullptr, out));
  // A null array is accepted only with a count of 0, which gives success.
  EXPECT_EQ(S_OK, Peer::Transform(nullptr, 0, nullptr, out));
}

}  // namespace
