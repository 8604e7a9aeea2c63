// Conversions of platform values into DOM values in the exchange document's formats, and of platform strings into
// system wide strings for the automation interfaces.
#ifndef DUVKelXMLValueConversions_H
#define DUVKelXMLValueConversions_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

class DUVMathVectorf;
class DUVMathPointf;

namespace duvkel {

// The text as a DOM string.
DOMString DOMText(const DUVUnicodeString& iText);
// The value printed "%i".
DOMString DOMText(const int& iValue);
// The value printed "%f".
DOMString DOMText(const double& iValue);

// An element named iName of iDocument with the three coordinates as "Ux", "Uy", "Uz" (printed "%f"), in that
// order; not attached.
DOM_Element DOMVector(const DUVUnicodeString& iName, DOM_Document iDocument, const DUVMathVectorf& iVector);
DOM_Element DOMVector(const DUVUnicodeString& iName, DOM_Document iDocument, const DUVMathPointf& iPoint);

// A new system wide string (SysFreeString) of the text.
unsigned short* SystemString(const DUVUnicodeString& iText);

}  // namespace duvkel

#endif
