/*
 * Frees indexed products and arrays or lists of them, and sets the caller's pointer to null so
 * that a second release does nothing. A product owns its position array and an array of shape
 * pointers; the array and list releases hand each entry to the single-product release.
 */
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

void DUVReleaseIndexedProducts(DUVIndexedProduct**& ioProducts, int iCount) {
  if (!ioProducts) return;
  for (int i = 0; i < iCount; ++i) DUVReleaseIndexedProduct(ioProducts[i]);
  delete[] ioProducts;
  ioProducts = nullptr;
}

void DUVReleaseIndexedProductList(DUVListPtrDUVIndexedProduct*& ioList) {
  if (!ioList) return;
  // The list is indexed from 1 to Size() inclusive; each entry is nulled in the list before the
  // list itself is deleted.
  for (int k = 1; k <= ioList->Size(); ++k) DUVReleaseIndexedProduct((*ioList)[k]);
  delete ioList;
  ioList = nullptr;
}

void DUVReleaseIndexedProductLists(DUVListPtrDUVIndexedProduct**& ioLists, int iCount) {
  if (!ioLists) return;
  for (int i = 0; i < iCount; ++i) DUVReleaseIndexedProductList(ioLists[i]);
  delete[] ioLists;
  ioLists = nullptr;
}
