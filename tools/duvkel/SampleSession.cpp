// The sample session: a pump assembly of five products on a base plate.
//
// Placed so that the clash job finds every kind of pair: the bolt runs through the top of the pump
// housing (an interference), the housing stands on the plate and the nut sits on the bolt's head (two
// contacts at distance 0), and the nameplate stands 2 mm above the plate, clear of everything.
#include "SampleSession.h"

#include "ToolSupport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

namespace duvtool {

namespace {

// A knowledge attribute of a sample product; type is a knowledge type name of the dictionary.
struct SampleAttribute {
  // name becomes the parameter name. value is always text: AddAttribute converts it for the Real,
  // Integer and Boolean types, and hands it over as is for the others.
  const char* name;
  const char* type;
  const char* value;
};

// Each entry becomes one child of the root product. partNumber names the child when it is created,
// and alias is the shown name used in error messages.
struct SampleProduct {
  const char* alias;
  const char* partNumber;
  const char* pdmId;
  const char* sessionId;
  const char* knowledgeType;
  double position[12];  // Rx, Ry, Rz, then T
  // Each shape is attached as a "wvt" representation. The pump housing carries two.
  std::vector<SampleShape> shapes;
  std::vector<SampleAttribute> attributes;
};

// Shape files, in product order.
const SampleShape kPlate{"Body", "shp-bp200-body", "plate.stl"};
const SampleShape kHousing{"Body", "shp-ph2210-body", "housing.stl"};
const SampleShape kCover{"Cover", "shp-ph2210-cover", "housing-cover.stl"};
const SampleShape kBolt{"Body", "shp-m8x40-body", "bolt.stl"};
const SampleShape kNut{"Body", "shp-m8nut-body", "nut.stl"};
// id is both the key under which FillShapeRepository stores the file and the ShapeId of the
// exported shape table. file is relative to the samples directory's shapes folder.
const SampleShape kNameplate{"Body", "shp-np01-body", "nameplate.stl"};

// The list is built on the first call and then shared. Its order matters, because
// ExportSampleSession pairs the root's child i with entry i-1.
const std::vector<SampleProduct>& Products() {
  static const std::vector<SampleProduct> products = {
      {"Base plate",
       "BP-200",
       "PDM-4711-01",
       "ssid-0001",
       "Part",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
       {kPlate},
       {{"PartNumber", "String", "BP-200"},
        {"Material", "String", "S235JR"},
        {"Mass", "Real", "18.84"},
        {"Thickness", "Length", "10mm"}}},
      {"Pump housing",
       "PH-2210",
       "PDM-4711-02",
       "ssid-0002",
       "Part",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 30, 10},
       {kHousing, kCover},
       {{"PartNumber", "String", "PH-2210"},
        {"Material", "String", "EN-GJL-250"},
        {"Mass", "Real", "6.5"},
        {"Quantity", "Integer", "1"},
        {"Purchased", "Boolean", "false"}}},
      {"Bolt M8x40",
       "ISO4017-M8x40",
       "PDM-4711-03",
       "ssid-0003",
       "Part",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 60, 60, 30},
       {kBolt},
       {{"PartNumber", "String", "ISO4017-M8x40"},
        {"Quantity", "Integer", "4"},
        {"Purchased", "Boolean", "true"},
        {"Length", "Length", "40mm"}}},
      {"Écrou M8",
       "ISO4032-M8",
       "PDM-4711-04",
       "ssid-0004",
       "Part",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 60, 60, 70},
       {kNut},
       {{"PartNumber", "String", "ISO4032-M8"}, {"Purchased", "Boolean", "true"}}},
      // Turned a quarter turn about z: its own x axis points along y.
      {"Nameplate",
       "NP-01",
       "PDM-4711-05",
       "ssid-0005",
       "Part",
       {0, 1, 0, -1, 0, 0, 0, 0, 1, 190, 40, 12},
       {kNameplate},
       {{"PartNumber", "String", "NP-01"}, {"Text", "String", "Pump station A, 400 V"}}},
  };
  return products;
}

// Creates one parameter in iParameters, chosen by type name. String is created directly; Real,
// Integer and Boolean take their value converted from the text; any other type is created with a
// 0.0 placeholder and then given its text. iProduct prefixes the messages.
void AddAttribute(const DUVIAParameters_var& iParameters, const SampleAttribute& iAttribute,
                  const std::string& iProduct) {
  const std::string what = iProduct + ": attribute " + iAttribute.name;
  const std::string type = iAttribute.type;
  DUVIAParameter_var parameter;
  HRESULT hr = E_FAIL;
  Guarded(what, [&] {
    if (type == "String") {
      hr = iParameters->CreateString(DUVBstr(iAttribute.name), DUVBstr(iAttribute.value), parameter);
    } else if (type == "Real" || type == "Integer" || type == "Boolean") {
      // The numeric forms take their value from the text, as the import reads it back.
      DUVUnicodeString text(iAttribute.value);
      if (type == "Real") {
        double value = 0.0;
        // The text is read as a double, so "18.84" gives 18.84.
        text.ConvertToNum(&value, "%le");
        hr = iParameters->CreateReal(DUVBstr(iAttribute.name), value, parameter);
      } else if (type == "Integer") {
        int value = 0;
        text.ConvertToNum(&value, "%d");
        hr = iParameters->CreateInteger(DUVBstr(iAttribute.name), value, parameter);
      } else {
        // Any text other than exactly "false" gives true, so "true" and also "no" both count as
        // true.
        hr = iParameters->CreateBoolean(DUVBstr(iAttribute.name), text != "false", parameter);
      }
    } else {
      // The value is then set from text such as "10mm" for a Length. This runs only when creation
      // succeeded and produced a parameter, and its result replaces hr.
      hr = iParameters->CreateTypedParameter(DUVBstr(iAttribute.name), DUVBstr(iAttribute.type), 0.0, parameter);
      if (SUCCEEDED(hr) && parameter) hr = parameter->SetValueText(DUVBstr(iAttribute.value));
    }
  });
  Check(hr, what, "creating the parameter");
}

// The file is opened in binary mode so the shape bytes reach the repository unchanged.
std::string ReadWhole(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  if (!in) throw JobError{iPath + ": cannot open: " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  // A stream failure that did not come from reaching the end of the file counts as a read error.
  if (!in && !in.eof()) throw JobError{iPath + ": cannot read"};
  return text.str();
}

}  // namespace

// The shapes are concatenated in product order. The housing contributes two, so the five products
// give six shapes.
std::vector<SampleShape> SampleShapes() {
  std::vector<SampleShape> shapes;
  for (const SampleProduct& product : Products())
    shapes.insert(shapes.end(), product.shapes.begin(), product.shapes.end());
  return shapes;
}

DUVDocument_var BuildSampleSession(const std::string& iSamplesDir) {
  // Adopt takes ownership of the newly created document, which the returned handle then carries.
  DUVDocument_var document = DUVDocument_var::Adopt(DUVDocument::Create(true, "PumpStation", "PumpStation"));
  DUVProduct_var root = document->Root();
  DUVIAlias_var(root)->SetAlias("Pump station");
  for (const SampleProduct& sample : Products()) {
    const std::string what = std::string("sample product \"") + sample.alias + "\"";
    DUVProduct_var product = root->AddChild(sample.partNumber);
    DUVIAlias_var alias(product);
    DUVISiStableSessionId_var session(product);
    DUVIDynamicAttributes_var dynamic(product);
    DUVIMovable_var movable(product);
    DUVIAProduct_var automation(product);
    DUVIProduct_var shapes(product);
    // All six interfaces come from the same product, and a missing one stops the build before any
    // value is set on that product.
    if (!alias || !session || !dynamic || !movable || !automation || !shapes)
      throw JobError{what + ": the platform product lacks an interface"};
    Check(alias->SetAlias(sample.alias), what, "SetAlias");
    product->SetPDMId(sample.pdmId);
    Check(session->SetStableSessionId(sample.sessionId), what, "SetStableSessionId");
    // The type name is looked up in the parameter dictionary, and an unknown name raises JobError.
    // Every sample uses "Part".
    DUVICkeType_var type = DUVParmDictionary::FindType(sample.knowledgeType);
    if (!type) throw JobError{what + ": unknown knowledge type " + sample.knowledgeType};
    Check(dynamic->SetType(DUVIType_var(type)), what, "SetType");
    Check(movable->SetPosition(DUVMathTransformation(sample.position)), what, "SetPosition");

    DUVIAParameters_var parameters;
    Check(automation->Parameters(parameters), what, "Parameters");
    if (!parameters) throw JobError{what + ": no parameter collection"};
    for (const SampleAttribute& attribute : sample.attributes) AddAttribute(parameters, attribute, what);

    for (const SampleShape& shape : sample.shapes) {
      const std::string file = iSamplesDir + "/shapes/" + shape.file;
      // The file is opened and closed only to prove it is readable, so a missing file is reported
      // with its path and errno before anything is attached.
      if (std::FILE* f = std::fopen(file.c_str(), "rb")) std::fclose(f);
      else throw JobError{file + ": cannot open: " + std::strerror(errno)};
      DUVBaseUnknown_var representation;
      Check(shapes->AddShapeRepresentation("wvt", DUVUnicodeString(file), shape.type, representation, 1), file,
            "attaching the shape to " + what);
    }
  }
  return document;
}

void ExportSampleSession(const DUVDocument_var& iDocument, const std::string& iPath) {
  // The records are gathered as the export of a whole document gathers them (one per product, described
  // from the live product), and given a shape table: a record's own shape table carries the repository
  // identifiers, which the description of a live product's representations leaves empty.
  struct Records {
    // Records owns the list and every record appended to it. Its destructor frees them on return
    // and when a JobError is raised alike.
    DUVListPtrDUVSiLaProductInfos* list = new DUVListPtrDUVSiLaProductInfos(0);
    ~Records() { DestroyListInfos(list, 0, 0); }
  } records;
  DUVProduct_var root = iDocument->Root();
  const std::vector<SampleProduct>& samples = Products();
  // Children are numbered from 1, and child i pairs with Products()[i-1]. That holds for a
  // document made by BuildSampleSession; a child beyond the list makes at() throw
  // std::out_of_range.
  for (int i = 1; i <= root->ChildCount(); ++i) {
    DUVICheckableComponent_var checkable(root->Child(i));
    // The unique_ptr holds the record until it is appended, so a throw before Append still frees
    // it.
    std::unique_ptr<DUVSiLaProductInfos> record(checkable ? checkable->GetProductInfos(1) : nullptr);
    if (!record) throw JobError{iPath + ": no session record for product " + std::to_string(i)};
    const std::vector<SampleShape>& shapes = samples.at(static_cast<size_t>(i - 1)).shapes;
    // The value-initialised array leaves every slot null until it is filled in the loop below.
    record->_Shapes = new DUVSiLaShapeInfos*[shapes.size()]();
    record->_NbShapes = static_cast<int>(shapes.size());
    for (size_t j = 0; j < shapes.size(); ++j) {
      record->_Shapes[j] = new DUVSiLaShapeInfos();
      record->_Shapes[j]->_ShapeType = shapes[j].type;
      record->_Shapes[j]->_ShapeId = shapes[j].id;
      // The shape name repeats the representation name, for example "Cover" for the housing's
      // second shape.
      record->_Shapes[j]->_ShapeName = shapes[j].type;
    }
    // The record is released only after Append, so from then on the list is its sole owner.
    records.list->Append(record.get());
    record.release();
  }
  DUVKelTransactionInfos header;
  header._ServerMarker = "DUVKEL-SAMPLE";
  header._ServerHost = "localhost";
  header._Transaction = "TX-SAMPLE-0001";
  header._PRCName = "Pump station";
  DUVUnicodeString message;
  HRESULT hr = E_FAIL;
  Guarded(iPath,
          [&] { hr = DUVKelXMLExpImp::ExportDocToXML(*records.list, &header, DUVUnicodeString(iPath), message); });
  Check(hr, iPath, "ExportDocToXML");
}

// create_directories reports no error for a directory that already exists. The second check
// rejects a path that exists but is not a directory.
void RequireOutputDirectory(const std::string& iDir) {
  std::error_code ec;
  std::filesystem::create_directories(iDir, ec);
  if (ec) throw JobError{iDir + ": cannot create the output directory: " + ec.message()};
  if (!std::filesystem::is_directory(iDir, ec)) throw JobError{iDir + ": not a directory"};
}

void FillShapeRepository(const std::string& iSamplesDir, const std::string& iRepositoryDir) {
  RequireOutputDirectory(iRepositoryDir);
  // The repository path is process-wide setting and stays pointed at iRepositoryDir after this
  // returns.
  DUVKelWvtRepository::SetRepositoryPath(DUVUnicodeString(iRepositoryDir));
  for (const SampleShape& shape : SampleShapes()) {
    const std::string file = iSamplesDir + "/shapes/" + shape.file;
    // A file that cannot be read raises JobError naming the file. A refused Store is reported
    // against the repository folder and the shape id.
    Check(DUVKelWvtRepository::Store(shape.id, ReadWhole(file)), iRepositoryDir,
          std::string("storing the shape ") + shape.id);
  }
}

}  // namespace duvtool
