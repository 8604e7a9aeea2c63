// Index parsing: exchange documents (flat and grouped, from a buffer or a file) into indexed product records.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Owns what the flat overloads hand back.
struct Products {
  // A fresh holder has a null array and a count of -1, so its destructor hands the release a null
  // array, which the release test below shows is skipped, and tests can check that a call left the
  // count untouched.
  DUVIndexedProduct** array = nullptr;
  int count = -1;
  // Frees the records even when a fatal assertion leaves the test early.
  ~Products() { DUVReleaseIndexedProducts(array, count); }
};

// Owns what the grouped overload hands back.
struct Lists {
  // Same defaults as Products: a null array that the list release skips, and -1 as the "not
  // written" count.
  DUVListPtrDUVIndexedProduct** array = nullptr;
  int count = -1;
  ~Lists() { DUVReleaseIndexedProductLists(array, count); }
};

// One line per field, so that two records compare as text and a difference reads well.
std::string Describe(const DUVIndexedProduct* p) {
  // Null slots render as "null" so that arrays with empty slots still compare entry by entry.
  if (!p) return "null";
  std::string s = "alias=" + p->_Alias.ToStdString() + "\nuuid=" + p->_ComponentUuid.ToStdString() + "\nposition=";
  if (p->_Position) {
    // The position is read as twelve doubles; a null position prints "null" instead.
    for (int i = 0; i < 12; ++i) {
      char number[40];
      // Nine significant digits: 1234.567871 prints as 1234.56787, so exact values are checked
      // separately against the field itself.
      std::snprintf(number, sizeof number, " %.9g", p->_Position[i]);
      s += number;
    }
  } else {
    s += "null";
  }
  // The "(null table)" suffix separates a null shape table from a table of zero slots, which
  // prints only "shapes=0".
  s += "\nshapes=" + std::to_string(p->_NbShapes) + (p->_Shapes ? "" : " (null table)");
  // The null check in the loop condition keeps a nonzero count from reading through a null table.
  for (int j = 0; p->_Shapes && j < p->_NbShapes; ++j) {
    const DUVIndexedShape* shape = p->_Shapes[j];
    s += "\n  ";
    s += shape ? "id=" + shape->_ShapeId.ToStdString() + " type=" + shape->_ShapeType.ToStdString() +
                     " disk=" + shape->_ShapeOnDisk.ToStdString() + " name=" + shape->_ShapeName.ToStdString()
               : "null";
  }
  return s;
}

// Gives an empty vector for a null record or a null position, otherwise a copy of the twelve
// values.
std::vector<double> Position(const DUVIndexedProduct* p) {
  return p && p->_Position ? std::vector<double>(p->_Position, p->_Position + 12) : std::vector<double>();
}

// Builds one Component element with fixed type and empty Alien attribute; iBody is placed between
// the tags, so groups and shapes can be nested.
std::string Component(const std::string& iUuid, const std::string& iAlias, const std::string& iBody = "") {
  return "<Component ComponentUuid=\"" + iUuid + "\" ComponentType=\"Part\" Alias=\"" + iAlias + "\" Alien=\"\">" +
         iBody + "</Component>";
}

// Root element shared by every built document; each test appends children and the closing tag.
const char* const kHeader = "<Components ServerMarker=\"m\" ServerHost=\"h\" Transaction=\"t\" PRCName=\"p\">";

// The buffer overload, the path overload and the loaded-reader form on the same text; all must agree record by
// record.
void IndexBoth(const std::string& iName, const std::string& iXml, Products& oFromBuffer, Products& oFromPath) {
  // The buffer overloads take a char pointer, so they get a copy and iXml stays as given.
  std::string bytes = iXml;
  const int length = static_cast<int>(bytes.size());
  oFromBuffer.array = DUVKelXMLExpImp::ParseXMLDocForIndex(&bytes[0], length, oFromBuffer.count);
  const std::string path = duvtest::WriteFile(iName, iXml);
  // The path overload returns a status and fills the array and count through its reference
  // arguments.
  EXPECT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), oFromPath.array, oFromPath.count));
  // The reader must load the document before ParseLoadedDocForIndex; an unloaded reader yields
  // nothing.
  DUVKelDiskParser reader(&bytes[0], length);
  DUVUnicodeString root;
  ASSERT_EQ(S_OK, reader.LoadSequence(root));
  Products fromReader;
  fromReader.array = DUVKelXMLExpImp::ParseLoadedDocForIndex(reader, fromReader.count);
  // A fatal failure here returns from IndexBoth only, so callers still check the count themselves.
  ASSERT_NE(nullptr, oFromBuffer.array);
  ASSERT_NE(nullptr, oFromPath.array);
  ASSERT_NE(nullptr, fromReader.array);
  ASSERT_EQ(oFromBuffer.count, oFromPath.count);
  ASSERT_EQ(oFromBuffer.count, fromReader.count);
  // Compares all three results slot by slot as text, so empty slots must line up too.
  for (int i = 0; i < oFromBuffer.count; ++i) {
    EXPECT_EQ(Describe(oFromBuffer.array[i]), Describe(oFromPath.array[i]));
    EXPECT_EQ(Describe(oFromBuffer.array[i]), Describe(fromReader.array[i]));
  }
}

// Every root child takes one slot, text and comments included, but only Component children get a
// record: the indented case has whitespace, a, whitespace, b, whitespace, c, whitespace, giving 7
// slots with records at 1, 3 and 5.
TEST(IndexParsing, OneSlotPerRootChildWithRecordsForComponentsOnly) {
  const std::string a = Component("u1", "A"), b = Component("u2", "B"), c = Component("u3", "C");
  struct Case {
    const char* name;
    std::string xml;
    int count;
    std::vector<int> records;
  } cases[] = {
      {"ip-compact.xml", std::string(kHeader) + a + b + c + "</Components>", 3, {0, 1, 2}},
      {"ip-indented.xml",
       std::string(kHeader) + "\n  " + a + "\n  " + b + "\n  " + c + "\n</Components>\n",
       7,
       {1, 3, 5}},
      {"ip-mixed.xml",
       std::string(kHeader) + "<!-- c -->" + a + "<Other/>" + "<?pi x?>" + b + "</Components>",
       5,
       {1, 4}},
      {"ip-grouped-read-flat.xml",
       std::string(kHeader) + "<Components Alias=\"G\">" + a + b + "</Components></Components>",
       1,
       {}},
      {"ip-empty-root.xml", kHeader + std::string("</Components>"), 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Products fromBuffer, fromPath;
    IndexBoth(k.name, k.xml, fromBuffer, fromPath);
    ASSERT_EQ(k.count, fromBuffer.count);
    std::vector<int> records;
    // Collects the indices of non-null slots, which are exactly those holding a record.
    for (int i = 0; i < fromBuffer.count; ++i)
      if (fromBuffer.array[i]) records.push_back(i);
    EXPECT_EQ(k.records, records);
  }
}

TEST(IndexParsing, RecordFieldsOfAnIndentedFile) {
  const std::string path = duvtest::DataPath("parser/flat-indented.xml");
  Products fromBuffer, fromPath;
  IndexBoth("ip-flat-indented.xml", duvtest::ReadFile(path), fromBuffer, fromPath);
  // Whitespace, a comment and three components: records in slots 1, 5 and 7.
  ASSERT_EQ(9, fromPath.count);
  // The six slots not holding a component must be null.
  for (int i : {0, 2, 3, 4, 6, 8}) EXPECT_EQ(nullptr, fromPath.array[i]) << i;

  const DUVIndexedProduct* nut = fromPath.array[1];
  ASSERT_NE(nullptr, nut);
  EXPECT_EQ(
      "alias=\xC3\x89\x63rou M8\nuuid=uuid-1\nposition= 1 0 0 0 1 0 0 0 1 1234.56787 -35.25 12\nshapes=2\n"
      "  id=shp-1 type=Tessellated disk=/repo/shp-1.cgr name=Nut\n"
      "  id=shp-1-env type=Envelope disk= name=",
      Describe(nut));
  // Checks the stored double at full precision, beyond the nine digits Describe prints.
  EXPECT_EQ(1234.567871, nut->_Position[9]);

  const DUVIndexedProduct* bolt = fromPath.array[5];
  ASSERT_NE(nullptr, bolt);
  // Compared byte for byte as the UTF-8 the string converts to.
  EXPECT_EQ(std::string("\xE8\x9E\xBA\xE6\xA0\x93"), bolt->_Alias.ToStdString());
  EXPECT_EQ(0, bolt->_NbShapes);
  EXPECT_NE(nullptr, bolt->_Shapes);  // a table of zero slots, not a null pointer
  // A component with no placement still gets a position of twelve zeros rather than a null
  // pointer.
  EXPECT_EQ(std::vector<double>(12, 0.0), Position(bolt));

  EXPECT_EQ((std::vector<double>{0, 1, 0, -1, 0, 0, 0, 0, 1, 150, -0.25, 0.1}), Position(fromPath.array[7]));
  EXPECT_EQ("uuid-3", fromPath.array[7]->_ComponentUuid);
}

// Documents whose root is not the exchange root, including one differing only in case, and a
// missing file must leave every output as it was.
TEST(IndexParsing, NonExchangeSourcesLeaveTheOutputsAlone) {
  struct Case {
    const char* name;
    const char* xml;  // null: no such file
    HRESULT pathResult;
  } cases[] = {
      {"ip-clash.xml", "<ClashElement><ClashResult Name=\"c\" NbInterf=\"2\"/></ClashElement>", S_OK},
      {"ip-errors.xml", "<Errors><Error Message=\"m\" ErrorId=\"1\"/></Errors>", S_OK},
      {"ip-unknown.xml", "<components><Component ComponentUuid=\"u\" Alias=\"a\"/></components>", S_OK},
      {"ip-missing.xml", nullptr, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing case only builds a path in the scratch directory; no file is written there.
    const std::string path = c.xml ? duvtest::WriteFile(c.name, c.xml) : duvtest::ScratchDir() + "/" + c.name;
    DUVIndexedProduct** products = nullptr;
    DUVListPtrDUVIndexedProduct** lists = nullptr;
    int count = -1;
    // An existing non-exchange file still answers S_OK from both path overloads, with null
    // outputs; only the missing file answers E_FAIL.
    EXPECT_EQ(c.pathResult, DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), products, count));
    EXPECT_EQ(c.pathResult, DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), lists, count));
    EXPECT_EQ(nullptr, products);
    EXPECT_EQ(nullptr, lists);
    EXPECT_EQ(-1, count);
    if (c.xml) {
      std::string bytes = c.xml;
      const int length = static_cast<int>(bytes.size());
      EXPECT_EQ(nullptr, DUVKelXMLExpImp::ParseXMLDocForIndex(&bytes[0], length, count));
      // The grouped buffer overload answers S_OK with null lists, whereas the grouped reader
      // overload below answers E_FAIL.
      EXPECT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(&bytes[0], length, lists, count));
      EXPECT_EQ(nullptr, lists);
      EXPECT_EQ(-1, count);
      DUVKelDiskParser reader(&bytes[0], length);
      DUVUnicodeString root;
      ASSERT_EQ(S_OK, reader.LoadSequence(root));
      EXPECT_EQ(nullptr, DUVKelXMLExpImp::ParseLoadedDocForIndex(reader, count));
      EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ParseLoadedDocForIndex(reader, lists, count));
      EXPECT_EQ(nullptr, lists);
      EXPECT_EQ(-1, count);
    }
  }
  // A reader that has not loaded anything holds no exchange document.
  std::string bytes = std::string(kHeader) + "</Components>";
  // Built but never given LoadSequence, so it holds no loaded document.
  DUVKelDiskParser unloaded(&bytes[0], static_cast<int>(bytes.size()));
  DUVListPtrDUVIndexedProduct** lists = nullptr;
  int count = -1;
  EXPECT_EQ(nullptr, DUVKelXMLExpImp::ParseLoadedDocForIndex(unloaded, count));
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::ParseLoadedDocForIndex(unloaded, lists, count));
  EXPECT_EQ(nullptr, lists);
  EXPECT_EQ(-1, count);
}

// Negative lengths and a null buffer give a null array without touching the count; only a zero
// length reaches the parser and throws.
TEST(IndexParsing, BuffersWithoutBytesGiveNothing) {
  char text[] = "<Components/>";
  int count = -1;
  // Both -1 and the smallest int are rejected before any parsing.
  for (int length : {-1, -2147483647 - 1})
    EXPECT_EQ(nullptr, DUVKelXMLExpImp::ParseXMLDocForIndex(text, length, count));
  const int some = 13;
  EXPECT_EQ(nullptr, DUVKelXMLExpImp::ParseXMLDocForIndex(nullptr, some, count));
  EXPECT_EQ(-1, count);
  const int zero = 0;
  EXPECT_THROW(DUVKelXMLExpImp::ParseXMLDocForIndex(text, zero, count), DUVXMLParseError);  // an empty document
  EXPECT_EQ(-1, count);
}

// Mismatched tags, a second root, an unclosed root and an undefined entity each throw
// DUVXMLParseError, and the count stays -1.
TEST(IndexParsing, MalformedBuffersRaise) {
  for (const char* xml :
       {"<a><b></a>", "<Components/><Components/>", "<Components>", "<Components>&undefined;</Components>"}) {
    SCOPED_TRACE(xml);
    std::string bytes = xml;
    const int length = static_cast<int>(bytes.size());
    int count = -1;
    EXPECT_THROW(DUVKelXMLExpImp::ParseXMLDocForIndex(&bytes[0], length, count), DUVXMLParseError);
    EXPECT_EQ(-1, count);
  }
}

// --- grouped form ------------------------------------------------------------------------------

std::vector<std::string> Entries(const DUVListPtrDUVIndexedProduct* iList) {
  std::vector<std::string> entries;
  // The list is indexed from 1 to Size, so k starts at 1.
  for (int k = 1; iList && k <= iList->Size(); ++k) entries.push_back(Describe((*iList)[k]));
  return entries;
}

std::string Head(const std::string& iAlias) {
  // A group's own entry: only its alias is set, with an empty uuid, a null position and a null
  // shape table.
  return "alias=" + iAlias + "\nuuid=\nposition=null\nshapes=0 (null table)";
}

TEST(IndexParsing, GroupedIndentedFile) {
  Lists lists;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(duvtest::DataPath("parser/grouped-indented.xml").c_str(),
                                                       lists.array, lists.count));
  ASSERT_NE(nullptr, lists.array);
  // Root children: whitespace, group, whitespace, group, whitespace.
  ASSERT_EQ(5, lists.count);
  // Whitespace root children keep null slots in the grouped form as well.
  for (int i : {0, 2, 4}) EXPECT_EQ(nullptr, lists.array[i]) << i;

  // The whitespace after each group adds one null entry to that group's list.
  const std::vector<std::string> pump = {Head("Pump unit"),
                                         "alias=Housing\nuuid=uuid-1\nposition= 0 0 0 0 0 0 0 0 0 0 0 0\nshapes=1\n"
                                         "  id=shp-1 type=Tessellated disk= name=",
                                         "alias=Impeller\nuuid=uuid-2\nposition= 1 0 0 0 1 0 0 0 1 10 20 30\nshapes=0",
                                         "null"};
  // Entries in order: the group head, its two components, then the null added by the following
  // whitespace.
  EXPECT_EQ(pump, Entries(lists.array[1]));
  const std::vector<std::string> motor = {
      Head("Motor unit"),
      "alias=\xC3\x89\x63rou M8\nuuid=uuid-3\nposition= 0 0 0 0 0 0 0 0 0 0 0 0\nshapes=1\n"
      "  id=shp-3 type=Envelope disk= name=Nut",
      "null"};
  EXPECT_EQ(motor, Entries(lists.array[3]));
}

// Each case wraps its body in the root, then checks every source gives the same slots and entries.
TEST(IndexParsing, GroupedCompactAndStrayChildren) {
  const std::string a = Component("a", "A"), b = Component("b", "B");
  struct Case {
    const char* name;
    std::string body;
    int count;
    std::vector<std::vector<std::string>> slots;  // entries per slot; {"-"} marks a null slot
  } cases[] = {
      {"ipg-two.xml",
       "<Components Alias=\"G\">" + a + b + "</Components>",
       1,
       {{Head("G"), "alias=A\nuuid=a\nposition= 0 0 0 0 0 0 0 0 0 0 0 0\nshapes=0",
         "alias=B\nuuid=b\nposition= 0 0 0 0 0 0 0 0 0 0 0 0\nshapes=0"}}},
      {"ipg-empty-group.xml", "<Components Alias=\"\"/>", 1, {{Head("")}}},
      {"ipg-flat.xml", a + b, 2, {{"-"}, {"-"}}},
      // Before the first group nothing is appended anywhere (and nothing is built); after it, every
      // other root child adds a null entry and then the components it holds.
      {"ipg-stray.xml",
       a + "<Other>" + b + "</Other><Components Alias=\"G1\">" + a + "</Components>" + Component("y", "Y") + "<Other>" +
           Component("z", "Z") + "<Junk/></Other><!-- c --><Components Alias=\"G2\"/>",
       7,
       {{"-"},
        {"-"},
        {Head("G1"), "alias=A\nuuid=a\nposition= 0 0 0 0 0 0 0 0 0 0 0 0\nshapes=0", "null", "null",
         "alias=Z\nuuid=z\nposition= 0 0 0 0 0 0 0 0 0 0 0 0\nshapes=0", "null"},
        {"-"},
        {"-"},
        {"-"},
        {Head("G2")}}},
  };
  // The same from the file, from a buffer of its bytes and from a reader that has loaded them.
  enum Source { File, Buffer, LoadedReader };
  for (const Case& c : cases)
    for (const Source source : {File, Buffer, LoadedReader}) {
      // Trace names the case and the source so a failure shows which of the three paths differs.
      SCOPED_TRACE(std::string(c.name) + (source == File ? " (file)" : source == Buffer ? " (buffer)" : " (reader)"));
      // Rebuilt on each pass so every source starts from the same bytes.
      std::string bytes = kHeader + c.body + "</Components>";
      const std::string path = duvtest::WriteFile(c.name, bytes);
      const int length = static_cast<int>(bytes.size());
      Lists lists;
      // Loaded for every source so the reader path needs no separate setup; the other paths simply
      // ignore it.
      DUVKelDiskParser reader(&bytes[0], length);
      DUVUnicodeString root;
      ASSERT_EQ(S_OK, reader.LoadSequence(root));
      ASSERT_EQ(S_OK, source == File ? DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), lists.array, lists.count)
                      : source == Buffer
                          ? DUVKelXMLExpImp::ParseXMLDocForIndex(&bytes[0], length, lists.array, lists.count)
                          : DUVKelXMLExpImp::ParseLoadedDocForIndex(reader, lists.array, lists.count));
      ASSERT_EQ(c.count, lists.count);
      // Guards the case table itself: one expected slot list per counted slot.
      ASSERT_EQ(static_cast<size_t>(c.count), c.slots.size());
      for (int i = 0; i < c.count; ++i) {
        SCOPED_TRACE(i);
        // A {"-"} slot means the whole list pointer must be null, not a list with entries.
        if (c.slots[static_cast<size_t>(i)] == std::vector<std::string>{"-"}) EXPECT_EQ(nullptr, lists.array[i]);
        else EXPECT_EQ(c.slots[static_cast<size_t>(i)], Entries(lists.array[i]));
      }
    }
}

TEST(IndexParsing, GroupedRootWithoutGroups) {
  // A root holding only whitespace yields one slot, and that slot is null because no group came
  // before it.
  const std::string path = duvtest::WriteFile("ipg-empty-root.xml", kHeader + std::string("\n</Components>"));
  Lists lists;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), lists.array, lists.count));
  EXPECT_EQ(1, lists.count);
  ASSERT_NE(nullptr, lists.array);
  EXPECT_EQ(nullptr, lists.array[0]);

  // An empty root yields a count of zero yet a non-null array.
  const std::string bare = duvtest::WriteFile("ipg-bare-root.xml", "<Components/>");
  Lists none;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::ParseXMLDocForIndex(bare.c_str(), none.array, none.count));
  EXPECT_EQ(0, none.count);
  EXPECT_NE(nullptr, none.array);
}

// --- releasing what the index parsing answers ---

// A record with every part the release frees: a position and a shape table with one shape and one null slot.
DUVIndexedProduct* FullRecord() {
  DUVIndexedProduct* p = new DUVIndexedProduct();
  p->_Position = new double[12]();
  p->_NbShapes = 2;
  // The null second slot checks that the release skips empty shape entries.
  p->_Shapes = new DUVIndexedShape* [2] { new DUVIndexedShape(), nullptr };
  return p;
}

// The arrays are freed whole, entries and lists included (a leak or a double free fails the sanitizer build), and the
// caller's pointer is nulled; null arrays and null entries are skipped.
TEST(IndexedRecordRelease, FreesArraysSkippingNullEntries) {
  DUVIndexedProduct** noProducts = nullptr;
  // A null array with a nonzero count is skipped and stays null.
  DUVReleaseIndexedProducts(noProducts, 3);
  EXPECT_EQ(nullptr, noProducts);

  // Mixes a full record, a null slot and a record with no position or shapes.
  DUVIndexedProduct** products = new DUVIndexedProduct* [3] { FullRecord(), nullptr, new DUVIndexedProduct() };
  DUVReleaseIndexedProducts(products, 3);
  EXPECT_EQ(nullptr, products);

  DUVListPtrDUVIndexedProduct** noLists = nullptr;
  DUVReleaseIndexedProductLists(noLists, 2);
  EXPECT_EQ(nullptr, noLists);

  DUVListPtrDUVIndexedProduct* group = new DUVListPtrDUVIndexedProduct();
  // The list holds a full record, a null entry and a bare record, all freed with the list.
  group->Append(FullRecord());
  group->Append(nullptr);
  group->Append(new DUVIndexedProduct());
  DUVListPtrDUVIndexedProduct** lists =
      new DUVListPtrDUVIndexedProduct* [3] { group, nullptr, new DUVListPtrDUVIndexedProduct() };
  DUVReleaseIndexedProductLists(lists, 3);
  EXPECT_EQ(nullptr, lists);

  DUVListPtrDUVIndexedProduct* noList = nullptr;
  // The single-list release also accepts a null pointer and leaves it null.
  DUVReleaseIndexedProductList(noList);
  EXPECT_EQ(nullptr, noList);
}

}  // namespace
