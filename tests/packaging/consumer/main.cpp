// Indexes a small exchange document held in memory through the installed library and checks the
// records; exits non-zero on the first difference.
#include <DUVKelXMLExportUtils.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each failed Expect adds one here; main turns any nonzero count into exit status 1 once all
// checks have run.
int failures = 0;

void Expect(bool iOk, const char* iWhat) {
  if (!iOk) {
    std::fprintf(stderr, "check failed: %s\n", iWhat);
    ++failures;
  }
}

// Two components: the first has a position block and two shapes, one of them unnamed, and the
// second has an empty ComponentShapes element.
const char kDocument[] =
    "<Components ServerMarker=\"m\" ServerHost=\"h\" Transaction=\"t\" PRCName=\"p\">"
    "<Component ComponentUuid=\"id-1\" ComponentType=\"Part\" Alias=\"\xC3\x89\x63rou M8\" Alien=\"\">"
    "<ShapePosition><T Ux=\"10.5\" Uy=\"-2\" Uz=\"3\"/><Rx Ux=\"1\" Uy=\"0\" Uz=\"0\"/>"
    "<Ry Ux=\"0\" Uy=\"1\" Uz=\"0\"/><Rz Ux=\"0\" Uy=\"0\" Uz=\"1\"/></ShapePosition>"
    "<ComponentShapes><ComponentShape ShapeType=\"Tessellated\" ShapeId=\"s-1\"/>"
    "<ComponentShape ShapeType=\"Envelope\" ShapeId=\"s-2\" ShapeName=\"env\"/></ComponentShapes>"
    "</Component>"
    "<Component ComponentUuid=\"id-2\" ComponentType=\"Part\" Alias=\"Plate\" Alien=\"\"><ComponentShapes/></Component>"
    "</Components>";

}  // namespace

int main() {
  // The entry point takes a writable char*, so the literal is first copied into a string.
  std::string buffer(kDocument);
  const int length = static_cast<int>(buffer.size());
  int count = -1;
  DUVIndexedProduct** products = DUVKelXMLExpImp::ParseXMLDocForIndex(&buffer[0], length, count);
  Expect(products != nullptr, "an array comes back");
  if (!products) return 1;
  Expect(count == 2, "two slots, one per component");
  if (count == 2 && products[0] && products[1]) {
    const DUVIndexedProduct& nut = *products[0];
    Expect(nut._Alias == "\xC3\x89\x63rou M8", "non-ASCII alias read back unchanged");
    Expect(nut._ComponentUuid == "id-1", "component id");
    // Positions are stored axes first, three values per axis, so the translation begins at index
    // 9: T.Ux = 10.5 sits at 9 and T.Uy = -2 at 10.
    Expect(nut._Position && nut._Position[0] == 1.0 && nut._Position[9] == 10.5 && nut._Position[10] == -2.0,
           "position: axes then translation");
    Expect(nut._NbShapes == 2 && nut._Shapes && nut._Shapes[1] && nut._Shapes[1]->_ShapeId == "s-2" &&
               nut._Shapes[1]->_ShapeName == "env" && nut._Shapes[0]->_ShapeName.IsNull(),
           "shapes with their attributes");
    // An empty ComponentShapes element still yields a non-null table of zero length.
    Expect(products[1]->_NbShapes == 0 && products[1]->_Shapes != nullptr, "no shapes: an empty table");
  } else {
    Expect(false, "both slots hold a record");
  }
  // The array goes back together with the same count the parse reported.
  DUVReleaseIndexedProducts(products, count);

  // A document of another kind gives no array and leaves the count alone.
  char clash[] = "<ClashElement/>";
  // No parse of this document would set 7, so finding it afterwards shows the count was left
  // alone.
  int untouched = 7;
  Expect(DUVKelXMLExpImp::ParseXMLDocForIndex(clash, static_cast<int>(std::strlen(clash)), untouched) == nullptr &&
             untouched == 7,
         "not an exchange document");

  if (failures) return 1;
  std::printf("installed package: ok\n");
  return 0;
}
