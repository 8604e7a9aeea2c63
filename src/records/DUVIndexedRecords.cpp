#include "DUVKelXMLExportUtils/records/DUVIndexedRecords.h"

void DUVReleaseIndexedProduct(DUVIndexedProduct*& ioProduct) {
  if (!ioProduct) return;
  delete[] ioProduct->_Position;
  if (ioProduct->_Shapes) {
    for (int i = 0; i < ioProduct->_NbShapes; ++i) delete ioProduct->_Shapes[i];
    delete[] ioProduct->_Shapes;
  }
  delete ioProduct;
  ioProduct = nullptr;
}
