/*
 * Renders shape and component session records as indented text and frees records: a component
 * deletes its own shape array, and the free functions delete arrays or lists of components.
 */
#include "DUVKelXMLExportUtils/platform/product/DUVSessionRecords.h"

#include <string>

// A negative indent is treated as 0; the name attribute is printed only when the name is non-null.
DUVUnicodeString DUVSiLaShapeInfos::Dump(int iIndent) {
  std::string s(iIndent > 0 ? static_cast<size_t>(iIndent) : 0, ' ');
  s += "Shape type=\"" + _ShapeType.ToStdString() + "\" id=\"" + _ShapeId.ToStdString() + "\"";
  if (!_ShapeName.IsNull()) s += " name=\"" + _ShapeName.ToStdString() + "\"";
  return DUVUnicodeString(s);
}

// Deletes the first _NbShapes entries, then the array itself.
DUVSiLaProductInfos::~DUVSiLaProductInfos() {
  if (_Shapes) {
    for (int i = 0; i < _NbShapes; ++i) delete _Shapes[i];
    delete[] _Shapes;
  }
}

// Shape lines are indented two more spaces; listing stops at the first null entry.
DUVUnicodeString DUVSiLaProductInfos::Dump(int iIndent) {
  std::string pad(iIndent > 0 ? static_cast<size_t>(iIndent) : 0, ' ');
  std::string s = pad + "Component alias=\"" + _Alias.ToStdString() + "\" id=\"" + _ComponentUuid.ToStdString() + "\"" +
                  (_Product ? " (live product)" : "") + " shapes=" + std::to_string(_NbShapes);
  if (_Shapes)
    for (int i = 0; i < _NbShapes && _Shapes[i]; ++i) s += "\n" + _Shapes[i]->Dump(iIndent + 2).ToStdString();
  return DUVUnicodeString(s);
}

void DeallocateProductsData(DUVSiLaProductInfos** iRecords, int iCount) {
  if (!iRecords) return;
  for (int i = 0; i < iCount; ++i) delete iRecords[i];
  delete[] iRecords;
}

void DestroyListInfos(DUVListPtrDUVSiLaProductInfos* iList, int, int) {
  if (!iList) return;
  // The list is 1-based, hence the walk from Size() down to 1.
  for (int i = iList->Size(); i >= 1; --i) delete (*iList)[i];
  delete iList;
}
