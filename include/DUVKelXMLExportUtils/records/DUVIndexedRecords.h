// Records of the shape index: indexed products and shapes, their pointer list, and the transaction header.
//
// Ownership: records handed out by the index parsing belong to the receiver. A record's
// _Position (new double[12]), its _Shapes table (new[]) and the shapes in it (new) are separate
// allocations that the record does not free by itself; DUVReleaseIndexedProduct frees all of them, and
// DUVReleaseIndexedProducts and DUVReleaseIndexedProductLists free the arrays the index parsing answers.
#ifndef DUVIndexedRecords_H
#define DUVIndexedRecords_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

// One shape of an indexed product.
class DUV_API DUVIndexedShape {
public:
  DUVIndexedShape() = default;
  DUVUnicodeString _ShapeId;      // "ShapeId"
  DUVUnicodeString _ShapeOnDisk;  // "ShapeOnDisk"
  DUVUnicodeString _ShapeName;    // "ShapeName"
  DUVUnicodeString _ShapeType;    // "ShapeType"
};

// One component as the shape index needs it. A default-constructed record has empty texts,
// a null _Position, a null _Shapes table and _NbShapes 0.
class DUV_API DUVIndexedProduct {
public:
  DUVIndexedProduct() = default;
  DUVUnicodeString _Alias;              // display name (or group name for a group head)
  DUVUnicodeString _ComponentUuid;      // component identifier
  double* _Position = nullptr;          // 12 coefficients: Rx, Ry, Rz then T (Ux, Uy, Uz each); new[]
  DUVIndexedShape** _Shapes = nullptr;  // _NbShapes slots (new[]); a slot may be null
  int _NbShapes = 0;                    // number of slots of _Shapes
};

// Frees an indexed product with its position, shape table and shapes, and nulls the pointer.
DUV_API void DUVReleaseIndexedProduct(DUVIndexedProduct*& ioProduct);

// Pointer list of indexed products (1-based; entries may be null; owns none of them).
class DUV_API DUVListPtrDUVIndexedProduct : public DUVListPtr<DUVIndexedProduct> {
public:
  explicit DUVListPtrDUVIndexedProduct(int iSizeHint = 0) : DUVListPtr<DUVIndexedProduct>(iSizeHint) {}
  ~DUVListPtrDUVIndexedProduct() override = default;
};

// Frees an array of iCount indexed products (new[], as the index parsing hands it over): each product with
// DUVReleaseIndexedProduct (null entries skipped), then the array; nulls the pointer. A null array is ignored.
DUV_API void DUVReleaseIndexedProducts(DUVIndexedProduct**& ioProducts, int iCount);
// Frees a list of indexed products with the products in it (see DUVReleaseIndexedProduct); nulls the pointer.
// A null list is ignored.
DUV_API void DUVReleaseIndexedProductList(DUVListPtrDUVIndexedProduct*& ioList);
// Frees an array of iCount lists (new[], as the grouped index parsing hands it over): each list with its products
// (null lists skipped), then the array; nulls the pointer. A null array is ignored.
DUV_API void DUVReleaseIndexedProductLists(DUVListPtrDUVIndexedProduct**& ioLists, int iCount);

// Transaction header of an exchange document (the four root attributes).
class DUV_API DUVKelTransactionInfos {
public:
  DUVKelTransactionInfos() = default;
  virtual ~DUVKelTransactionInfos() = default;
  DUVUnicodeString _ServerMarker;  // "ServerMarker"
  DUVUnicodeString _ServerHost;    // "ServerHost"
  DUVUnicodeString _Transaction;   // "Transaction"
  DUVUnicodeString _PRCName;       // "PRCName"
};

#endif
