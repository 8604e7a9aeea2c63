// The entry point class itself: it holds no state; every operation is static. Its private conversions are those
// of format/DUVKelXMLValueConversions.h.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"

#include "format/DUVKelXMLValueConversions.h"

DUVKelXMLExpImp::DUVKelXMLExpImp() = default;
// Copies only the DUVBaseUnknown part of iOther; the assignment below leaves the target unchanged
// and returns it.
DUVKelXMLExpImp::DUVKelXMLExpImp(const DUVKelXMLExpImp& iOther) : DUVBaseUnknown(iOther) {}
DUVKelXMLExpImp& DUVKelXMLExpImp::operator=(const DUVKelXMLExpImp&) { return *this; }
DUVKelXMLExpImp::~DUVKelXMLExpImp() = default;

// Each GetDOMString overload forwards its value unchanged to the duvkel::DOMText overload for the
// same type.
DOMString DUVKelXMLExpImp::GetDOMString(const DUVUnicodeString& iText) { return duvkel::DOMText(iText); }
DOMString DUVKelXMLExpImp::GetDOMString(const int& iValue) { return duvkel::DOMText(iValue); }
DOMString DUVKelXMLExpImp::GetDOMString(const double& iValue) { return duvkel::DOMText(iValue); }

// Both GetDOMVector overloads pass name, document and coordinates on to duvkel::DOMVector, so
// vectors and points are written the same way.
DOM_Element DUVKelXMLExpImp::GetDOMVector(const DUVUnicodeString& iName, DOM_Document iDocument,
                                          const DUVMathVectorf& iVector) {
  return duvkel::DOMVector(iName, iDocument, iVector);
}

DOM_Element DUVKelXMLExpImp::GetDOMVector(const DUVUnicodeString& iName, DOM_Document iDocument,
                                          const DUVMathPointf& iPoint) {
  return duvkel::DOMVector(iName, iDocument, iPoint);
}

// Returns whatever duvkel::SystemString makes of iText.
unsigned short* DUVKelXMLExpImp::ConvToBstr(const DUVUnicodeString& iText) { return duvkel::SystemString(iText); }
