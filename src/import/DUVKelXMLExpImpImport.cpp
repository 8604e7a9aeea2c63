// Import of an exchange document into a product document: one new product per component, under the
// document's root product, with its identifiers, alias, position, shapes from the shape repository,
// knowledge type and attributes.
//
// A position is checked before it is placed: a coefficient missing, not a number or not finite is traced and
// leaves that product at the identity.
//
// Everything taken here (the reader, handles, system wide strings, a shape copy that no representation took)
// is released on every path, also when a platform call raises: the one error caught is the one the platform
// may raise while a parameter of a named knowledge type is created and set, which ends that attribute only.
// Products made before an error stay in the document, and each is in the caller's lists.
#include "import/DUVKelXMLExpImpImport.h"

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "format/DUVKelXMLValueConversions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// The part number goes to the platform through the string's own conversion.
BSTR PartNumberBstr(const DUVUnicodeString& iText) {
  BSTR text = nullptr;
  iText.ConvertToBSTR(&text);
  return text;
}

// Longest start of iText within iMax bytes that does not cut a UTF-8 sequence.
std::string Bounded(const std::string& iText, size_t iMax) {
  if (iText.size() <= iMax) return iText;
  size_t end = iMax;
  while (end > 0 && (static_cast<unsigned char>(iText[end]) & 0xC0) == 0x80) --end;
  return iText.substr(0, end);
}

// 64-bit FNV-1a of the text, as 16 hexadecimal digits.
std::string Fingerprint(const std::string& iText) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : iText) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// The name under which a shape is copied into the temporary directory: alias.type.wvt. Alias and type come
// from the document, so '/', '\', NUL and the other control characters become '_': the name is then one
// path component, never "." or ".." since it ends in ".wvt", and cannot lead out of the directory. Names
// stay within the system's 255-byte limit. A name already taken in the directory (an earlier component
// with the same alias and shape type) is not overwritten, which would hand that component this one's
// shape: the copy is then named alias.type.<fingerprint of the shape id>.wvt.
DUVUnicodeString ShapeFileName(const DUVUnicodeString& iAlias, const DUVUnicodeString& iType,
                               const DUVUnicodeString& iShapeId, const DUVUnicodeString& iDirectory) {
  std::string base = DUVSafeFileName(iAlias.ToStdString() + "." + iType.ToStdString());
  base = Bounded(base, 255 - 4 - 17);  // room for ".<16 digits>" and ".wvt"
  const std::string name = base + ".wvt";
  const std::string taken = iDirectory.ToStdString() + "/" + name;
  if (DUVFileAccess(taken.c_str(), 0) != 0) return DUVUnicodeString(name);
  return DUVUnicodeString(base + "." + Fingerprint(iShapeId.ToStdString()) + ".wvt");
}

// Reads one position coefficient: the whole text, apart from white space around it, must be a number in fixed
// or exponent notation ('.' as the decimal point whatever the locale; the hexadecimal form the C conversion
// would also take is no number of this document), and the number must be finite. Answers null when it is, else
// why not; oValue is set only when it is.
const char* ReadCoefficient(const std::string& iText, double& oValue) {
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  const char* const begin = iText.c_str();
  const char* const last = begin + iText.size();
  const char* start = begin;
  while (start != last && blank(*start)) ++start;
  if (start == last) return "has no value";
  char* stop = nullptr;
  const double value = cLocale ? strtod_l(start, &stop, cLocale) : std::strtod(start, &stop);
  const char* rest = stop;
  while (rest != last && blank(*rest)) ++rest;
  if (stop == start || rest != last || iText.find_first_of("xX") != std::string::npos) return "is not a number";
  if (!std::isfinite(value)) return "is not a finite number";
  oValue = value;
  return nullptr;
}

// Document text as a trace shows it: control characters (a line break would start a forged trace line) become
// '?', and a text longer than iMax bytes is cut, with "..." after it.
std::string Shown(const std::string& iText, size_t iMax = 64) {
  std::string shown = Bounded(iText, iMax);
  for (char& c : shown) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return shown.size() < iText.size() ? shown + "..." : shown;
}

// The placement of the component (child iIndex of the root), read as the reader reads it: every "ShapePosition"
// block and every "Rx", "Ry", "Rz" and "T" in it are applied, so the last element of a kind in document order
// decides its three coefficients. A component without "ShapePosition" keeps the identity. Each coefficient that
// is missing (its element or its attribute), not a number or not finite is traced with the component's alias and
// identifier; then the placement is the identity and the answer false, since no coefficient of it can be trusted.
bool ReadPlacement(const DOM_NodeList& iRootChildren, int iIndex, const DUVUnicodeString& iAlias,
                   const DUVUnicodeString& iComponentId, DUVMathTransformation& oPlacement) {
  const DUVUnicodeString* const vectorNames[4] = {&strPOSITION_Rx, &strPOSITION_Ry, &strPOSITION_Rz, &strPOSITION_T};
  const DUVUnicodeString* const coordNames[3] = {&strPOS_COORD_Ux, &strPOS_COORD_Uy, &strPOS_COORD_Uz};
  const DOMString blockTag(strCOMPO_POSITION.ConvertToChar());
  const DOMString vectorTags[4] = {DOMString(strPOSITION_Rx.ConvertToChar()), DOMString(strPOSITION_Ry.ConvertToChar()),
                                   DOMString(strPOSITION_Rz.ConvertToChar()), DOMString(strPOSITION_T.ConvertToChar())};
  DOM_Node vectors[4];
  bool placed = false;
  const DOM_Node component = iRootChildren.item(static_cast<unsigned int>(iIndex));
  for (DOM_Node block = component.getFirstChild(); !block.isNull(); block = block.getNextSibling()) {
    if (block.getNodeType() != DOM_Node::ELEMENT_NODE || !block.nodeNameEquals(blockTag)) continue;
    placed = true;
    for (DOM_Node vector = block.getFirstChild(); !vector.isNull(); vector = vector.getNextSibling()) {
      if (vector.getNodeType() != DOM_Node::ELEMENT_NODE) continue;
      for (int v = 0; v < 4; ++v)
        if (vector.nodeNameEquals(vectorTags[v])) vectors[v] = vector;
    }
  }
  oPlacement = DUVMathTransformation();
  if (!placed) return true;

  const std::string alias = Shown(iAlias.ToStdString()), componentId = Shown(iComponentId.ToStdString());
  const auto trace = [&](const DUVUnicodeString& iVector, const std::string& iWhat) {
    DUVTrace(
        "ERROR: import: component \"%s\" (ComponentUuid \"%s\"): position \"%s\" %s; the product is left at "
        "the identity placement",
        alias.c_str(), componentId.c_str(), iVector.ConvertToChar(), iWhat.c_str());
  };
  double coefficients[DUVMathTransformation::NbCoefs] = {};
  bool whole = true;
  for (int v = 0; v < 4; ++v) {
    if (vectors[v].isNull()) {
      trace(*vectorNames[v], "is missing");
      whole = false;
      continue;
    }
    const DOM_NamedNodeMap attributes = vectors[v].getAttributes();
    for (int c = 0; c < 3; ++c) {
      const std::string coord = std::string("attribute \"") + coordNames[c]->ConvertToChar() + "\"";
      const DOM_Node attribute = attributes.getNamedItem(DOMString(coordNames[c]->ConvertToChar()));
      if (attribute.isNull()) {
        trace(*vectorNames[v], coord + " is missing");
        whole = false;
        continue;
      }
      const std::string text = attribute.getNodeValue().toUTF8();
      if (const char* problem = ReadCoefficient(text, coefficients[v * 3 + c])) {
        trace(*vectorNames[v], coord + " " + problem + ": \"" + Shown(text) + "\"");
        whole = false;
      }
    }
  }
  if (whole) oPlacement.SetCoef(coefficients, DUVMathTransformation::NbCoefs);
  return whole;
}

// The parameter collection of the product that carries the parameters; null when any step fails.
DUVIAParameters_var ParametersOf(const DUVIProduct_var& iProduct) {
  DUVIAProduct_var reference(iProduct->ReferenceProduct());
  DUVIAParameters_var parameters;
  if (reference) reference->Parameters(parameters);
  return parameters;
}

// Creates the parameter of one attribute (name, type, value as the document gives them).
void CopyAttribute(const DUVIAParameters_var& iParameters, const DUVUnicodeString& iName, const DUVUnicodeString& iType,
                   const DUVUnicodeString& iValue) {
  const DUVBstr name(duvkel::SystemString(iName));
  DUVIAParameter_var parameter;
  if (iType == "Real") {
    double value = 0.0;
    iValue.ConvertToNum(&value, "%le");
    iParameters->CreateReal(name, value, parameter);
  } else if (iType == "String") {
    const DUVBstr initial(duvkel::SystemString(DUVUnicodeString("String")));
    iParameters->CreateString(name, initial, parameter);
    if (parameter) {
      const DUVBstr value(duvkel::SystemString(iValue));
      parameter->SetValueText(value);
    }
  } else if (iType == "Integer") {
    int value = 0;
    iValue.ConvertToNum(&value, "%d");
    iParameters->CreateInteger(name, value, parameter);
  } else if (iType == "Boolean") {
    iParameters->CreateBoolean(name, !(iValue == "false"), parameter);
  } else if (iType == "List") {
    // Lists do not travel: nothing is created.
  } else {
    const DUVBstr type(duvkel::SystemString(iType));
    DUVTry {
      iParameters->CreateTypedParameter(name, type, 0.0, parameter);
      if (parameter && !iValue.IsNull()) {
        const DUVBstr value(duvkel::SystemString(iValue));
        parameter->SetValueText(value);
      }
    }
    DUVCatch(DUVError, error) {
      // An unknown type or a value the type refuses ends this attribute; the others go on.
      static_cast<void>(error);
    }
    DUVEndTry
  }
}

// A shape copy in the temporary directory, removed again unless a representation took it: a copy that no
// product refers to (the representation refused, or an error raised on the way) is not left behind.
class ShapeCopy {
public:
  explicit ShapeCopy(const DUVUnicodeString& iPath) : _path(iPath.ToStdString()) {}
  ~ShapeCopy() {
    if (!_kept) std::remove(_path.c_str());
  }
  ShapeCopy(const ShapeCopy&) = delete;
  ShapeCopy& operator=(const ShapeCopy&) = delete;
  void Keep() { _kept = true; }

private:
  std::string _path;
  bool _kept = false;
};

// Shapes of component iIndex, fetched from the repository by "ShapeId" and attached to the product.
// E_FAIL when any shape could not be fetched or attached, each such shape traced with the component and the
// repository file looked for; the others are attached all the same.
HRESULT AttachShapes(DUVKelDiskParser& iParser, int iIndex, const DUVIProduct_var& iProduct,
                     const DUVUnicodeString& iComponentId) {
  HRESULT result = S_OK;
  const int nbShapes = iParser.GetNbShapes(iIndex);
  for (int j = 0; j < nbShapes; ++j) {
    const DUVUnicodeString shapeId = iParser.GetShapeAttrValue(iIndex, j, strSHAPE_ID);
    const DUVUnicodeString shapeType = iParser.GetShapeAttrValue(iIndex, j, strSHAPE_TYPE);
    const DUVUnicodeString directory = DUVGetTempDirectory();
    DUVIAlias_var alias(iProduct);
    const DUVUnicodeString aliasText = alias ? alias->GetAlias() : DUVUnicodeString();
    const DUVUnicodeString fileName = ShapeFileName(aliasText, shapeType, shapeId, directory);

    DUVUnicodeString path;
    DUVKelWvtRepository repository;
    const auto trace = [&](const char* iWhat) {
      const DUVUnicodeString folder = DUVKelWvtRepository::GetRepositoryPath();
      DUVTrace(
          "ERROR: import: component \"%s\" (ComponentUuid \"%s\"): shape \"%s\" (\"%s\") %s: \"%s/%s.wvt\"; "
          "the product is without it",
          Shown(aliasText.ToStdString()).c_str(), Shown(iComponentId.ToStdString()).c_str(),
          Shown(shapeId.ToStdString()).c_str(), Shown(shapeType.ToStdString()).c_str(), iWhat,
          Shown(folder.ToStdString(), 4096).c_str(), Shown(shapeId.ToStdString()).c_str());
    };
    if (FAILED(repository.RetrieveWvtFromRepository(shapeId, directory, fileName, path))) {
      trace("could not be fetched from the shape repository");
      result = E_FAIL;
    } else {
      ShapeCopy copy(path);
      DUVBaseUnknown_var representation;
      if (SUCCEEDED(iProduct->AddShapeRepresentation("wvt", path, shapeType, representation, 1))) {
        copy.Keep();
      } else {
        trace("could not be attached, its file is not a readable shape");
        result = E_FAIL;  // the shape is lost to the product as surely as one the repository lacks
      }
    }
    DUVIAProduct_var automation(iProduct);
    if (automation) automation->AfterShape();
  }
  return result;
}

// Knowledge type, attributes and the "UUIDFake" marker of the product made from component iIndex.
void CopyKnowledge(DUVKelDiskParser& iParser, int iIndex, const DUVIProduct_var& iProduct,
                   const DUVUnicodeString& iProductId) {
  DUVIDynamicAttributes_var dynamic(iProduct);
  if (!dynamic) return;
  DUVICkeType_var type = DUVParmDictionary::FindType(iParser.GetPrdType(iIndex));
  if (type) dynamic->SetType(DUVIType_var(type));

  const int nbAttributes = iParser.GetNbRealAttr(iIndex);
  for (int k = 1; k <= nbAttributes; ++k) {
    DUVUnicodeString name, attributeType, value;
    iParser.GetSetOfRealAttr(iIndex, k, name, attributeType, value);
    const DUVIAParameters_var parameters = ParametersOf(iProduct);
    if (parameters) CopyAttribute(parameters, name, attributeType, value);
  }

  const DUVIAParameters_var parameters = ParametersOf(iProduct);
  if (parameters) {
    const DUVBstr name(duvkel::SystemString(DUVUnicodeString("UUIDFake"))), value(duvkel::SystemString(iProductId));
    DUVIAParameter_var marker;
    parameters->CreateString(name, value, marker);
  }
}

// Builds the product of component iIndex under iChildren. A product made is appended to oProducts, its
// "ComponentUuid" to oComponentIds, as soon as it is in the document: a caller who receives an error raised
// further on still finds every product the call added. E_FAIL when the component could not be built whole:
// no product, an identifier, alias or position the product refused, a position coefficient missing, not a
// number or not finite, or a shape not fetched or not attached.
HRESULT BuildProduct(DUVKelDiskParser& iParser, const DOM_NodeList& iRootChildren, int iIndex,
                     const DUVIAProducts_var& iChildren, DUVListValDUVBaseUnknown_var& oProducts,
                     DUVListValDUVUnicodeString& oComponentIds) {
  const DUVUnicodeString partNumber = iParser.GetAttrValue(iIndex, strCOMPO_PART_NUMBER);
  const DUVUnicodeString componentId = iParser.GetCompoAttr(iIndex, strCOMPO_ID);
  const DUVUnicodeString productId = iParser.GetPrdId(iIndex);

  DUVIAProduct_var created;
  {
    const DUVBstr text(PartNumberBstr(partNumber));
    iChildren->AddChildProduct(text, created);
  }
  // A component the platform could not make a product of is lost: the import cannot succeed.
  if (!created) return E_FAIL;
  HRESULT result = S_OK;
  DUVIProduct_var product(created);
  if (product) {
    // The list holds the DUVIProduct interface itself, with a reference of its own.
    product->AddRef();
    oProducts.Append(DUVBaseUnknown_var::Adopt(product.Get()));
    oComponentIds.Append(componentId);
  }

  if (product && !productId.IsNull() && FAILED(product->SetProductId(productId))) result = E_FAIL;
  DUVISiStableSessionId_var session(created);
  if (session) {
    const DUVUnicodeString fake = iParser.GetAttrValue(iIndex, strCOMPO_FAKE_ZANUUID);
    if (!fake.IsNull() && FAILED(session->SetStableSessionId(fake))) result = E_FAIL;
  }
  const DUVUnicodeString name = iParser.GetPrdName(iIndex);
  DUVIAlias_var alias(created);
  if (alias && FAILED(alias->SetAlias(name))) result = E_FAIL;

  {
    // A position that cannot be trusted leaves the product at the identity: the rest is built all the same.
    DUVMathTransformation placement;
    if (!ReadPlacement(iRootChildren, iIndex, name, componentId, placement)) result = E_FAIL;
    DUVIMovable_var movable(created);
    if (movable && FAILED(movable->SetPosition(placement))) result = E_FAIL;
  }

  if (!product) return result;
  if (FAILED(AttachShapes(iParser, iIndex, product, componentId))) result = E_FAIL;
  CopyKnowledge(iParser, iIndex, product, productId);
  return result;
}

}  // namespace

HRESULT DUVKelXMLExpImp::ImportDocFromXML(const DUVUnicodeString& iPath, DUVDocument*& iDocument,
                                          DUVListValDUVBaseUnknown_var& oProducts,
                                          DUVListValDUVUnicodeString& oComponentIds) {
  // The reader takes a modifiable text but only reads it. A path cut short by a NUL would name another file.
  std::string path = iPath.ToStdString();
  if (path.find('\0') != std::string::npos) return E_FAIL;
  DUVKelDiskParser parser(&path[0]);
  DUVUnicodeString rootName;
  const HRESULT loaded = parser.LoadSequence(rootName);
  if (FAILED(loaded) || rootName != strCOMPONENTS) return E_FAIL;
  return GenerateSessionFromXML(&parser, iDocument, oProducts, oComponentIds);
}

HRESULT DUVKelXMLExpImp::ImportDocFromXML(const char* iBuffer, const int& iLength, DUVDocument*& iDocument,
                                          DUVListValDUVBaseUnknown_var& oProducts,
                                          DUVListValDUVUnicodeString& oComponentIds) {
  // The reader takes a modifiable buffer but only reads it.
  DUVKelDiskParser parser(const_cast<char*>(iBuffer), iLength);
  DUVUnicodeString rootName;
  const HRESULT loaded = parser.LoadSequence(rootName);
  if (FAILED(loaded) || rootName != strCOMPONENTS) return E_FAIL;
  return GenerateSessionFromXML(&parser, iDocument, oProducts, oComponentIds);
}

HRESULT DUVKelXMLExpImp::GenerateSessionFromXML(DUVKelDiskParser* iParser, DUVDocument*& iDocument,
                                                DUVListValDUVBaseUnknown_var& oProducts,
                                                DUVListValDUVUnicodeString& oComponentIds) {
  return duvkel::GenerateSessionFromXML(iParser, iDocument, oProducts, oComponentIds);
}

HRESULT duvkel::GenerateSessionFromXML(DUVKelDiskParser* iParser, DUVDocument* iDocument,
                                       DUVListValDUVBaseUnknown_var& oProducts,
                                       DUVListValDUVUnicodeString& oComponentIds) {
  const DUVIADocument_var document(static_cast<DUVBaseUnknown*>(iDocument));
  if (!document) return E_FAIL;
  const DUVIAProductDocument_var productDocument(document);
  if (!productDocument) return S_OK;
  DUVIAProduct_var root;
  productDocument->RootProduct(root);
  if (!root) return S_OK;
  DUVIAProducts_var children;
  root->ChildProducts(children);
  if (!children || !iParser) return S_OK;

  const DOM_NodeList rootChildren = iParser->GetChildrenOfRootElement();
  HRESULT result = S_OK;
  const int count = iParser->GetNbProd();
  for (int i = 0; i < count; ++i) {
    if (!iParser->IsValideNode(i, strCOMPONENT)) continue;
    if (FAILED(BuildProduct(*iParser, rootChildren, i, children, oProducts, oComponentIds))) result = E_FAIL;
  }
  return result;
}
