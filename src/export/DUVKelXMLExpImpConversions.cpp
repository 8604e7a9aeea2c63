// Conversions of platform values into DOM values in the exchange document's formats, and of platform
// strings into system wide strings for the automation interfaces.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"

DOMString DUVKelXMLExpImp::GetDOMString(const DUVUnicodeString& iText) { return DOMString(iText.ConvertToChar()); }

DOMString DUVKelXMLExpImp::GetDOMString(const int& iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%i");
  return GetDOMString(text);
}

DOMString DUVKelXMLExpImp::GetDOMString(const double& iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%f");
  return GetDOMString(text);
}

namespace {

// An element named iName with the three coordinates as "Ux", "Uy", "Uz", in that order; not attached.
template <class Coords, class ToText>
DOM_Element Vector(const DOMString& iName, DOM_Document& iDocument, const Coords& iCoords, ToText iToText) {
  float x = 0.f, y = 0.f, z = 0.f;
  iCoords.GetCoord(x, y, z);
  DOM_Element element = iDocument.createElement(iName);
  element.setAttribute(iToText(strPOS_COORD_Ux), iToText(static_cast<double>(x)));
  element.setAttribute(iToText(strPOS_COORD_Uy), iToText(static_cast<double>(y)));
  element.setAttribute(iToText(strPOS_COORD_Uz), iToText(static_cast<double>(z)));
  return element;
}

}  // namespace

DOM_Element DUVKelXMLExpImp::GetDOMVector(const DUVUnicodeString& iName, DOM_Document iDocument,
                                          const DUVMathVectorf& iVector) {
  return Vector(GetDOMString(iName), iDocument, iVector, [](const auto& v) { return GetDOMString(v); });
}

DOM_Element DUVKelXMLExpImp::GetDOMVector(const DUVUnicodeString& iName, DOM_Document iDocument,
                                          const DUVMathPointf& iPoint) {
  return Vector(GetDOMString(iName), iDocument, iPoint, [](const auto& v) { return GetDOMString(v); });
}

unsigned short* DUVKelXMLExpImp::ConvToBstr(const DUVUnicodeString& iText) {
  DUVUnicodeString copy(iText);
  BSTR result = nullptr;
  copy.ConvertToBSTR(&result);
  return result;
}
