// Products as the clash geometry engine takes them: their shape files, what messages call each, and their
// placement (internal to the library).
#ifndef DUVClashProducts_H
#define DUVClashProducts_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "geometry/DUVClashGeometry.h"

#include <string>
#include <vector>

// What the engine needs of one product: an identifier (its alias, else its part number), each shape file with what
// messages call it (the representation's name and the file the user can open, never a private copy of the shape
// repository) and the 12-coefficient position. False, with the result to answer and the reason, when iProduct is not
// a product of this platform or its shapes or position cannot be read.
bool DUVDescribeClashProduct(const DUVBaseUnknown_var& iProduct, DUVClashProduct& oProduct, HRESULT& oResult,
                             std::string& oReason);

// iText with every path of a private copy among the products' shape files replaced by its repository file: what a
// shape file reader or the engine says may quote the path it read.
std::string DUVWithoutPrivateCopies(std::string iText, const std::vector<const DUVClashProduct*>& iProducts);

#endif
