// Conversions of platform values into DOM values in the exchange document's formats, and of platform
// strings into system wide strings for the automation interfaces.
#include "format/DUVKelXMLValueConversions.h"

#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"

namespace duvkel {

DOMString DOMText(const DUVUnicodeString& iText) { return DOMString(iText.ConvertToChar()); }

DOMString DOMText(const int& iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%i");
  return DOMText(text);
}

DOMString DOMText(const double& iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%f");
  return DOMText(text);
}

namespace {

// An element named iName with the three coordinates as "Ux", "Uy", "Uz", in that order; not attached.
template <class Coords>
DOM_Element Vector(const DUVUnicodeString& iName, DOM_Document& iDocument, const Coords& iCoords) {
  float x = 0.f, y = 0.f, z = 0.f;
  iCoords.GetCoord(x, y, z);
  DOM_Element element = iDocument.createElement(DOMText(iName));
  element.setAttribute(DOMText(strPOS_COORD_Ux), DOMText(static_cast<double>(x)));
  element.setAttribute(DOMText(strPOS_COORD_Uy), DOMText(static_cast<double>(y)));
  element.setAttribute(DOMText(strPOS_COORD_Uz), DOMText(static_cast<double>(z)));
  return element;
}

}  // namespace

DOM_Element DOMVector(const DUVUnicodeString& iName, DOM_Document iDocument, const DUVMathVectorf& iVector) {
  return Vector(iName, iDocument, iVector);
}

DOM_Element DOMVector(const DUVUnicodeString& iName, DOM_Document iDocument, const DUVMathPointf& iPoint) {
  return Vector(iName, iDocument, iPoint);
}

unsigned short* SystemString(const DUVUnicodeString& iText) {
  DUVUnicodeString copy(iText);
  BSTR result = nullptr;
  copy.ConvertToBSTR(&result);
  return result;
}

}  // namespace duvkel
