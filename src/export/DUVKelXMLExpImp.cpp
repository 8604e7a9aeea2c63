// The entry point class itself: it holds no state; every operation is static.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"

DUVKelXMLExpImp::DUVKelXMLExpImp() = default;
DUVKelXMLExpImp::DUVKelXMLExpImp(const DUVKelXMLExpImp& iOther) : DUVBaseUnknown(iOther) {}
DUVKelXMLExpImp& DUVKelXMLExpImp::operator=(const DUVKelXMLExpImp&) { return *this; }
DUVKelXMLExpImp::~DUVKelXMLExpImp() = default;
