// Session records: one component of a session and its shapes, as the exchange document writer reads them.
//
// Ownership: a DUVSiLaProductInfos owns its _Shapes table and the shape records in it; its
// destructor frees them. A list (DUVListPtrDUVSiLaProductInfos) owns nothing; DestroyListInfos
// frees a list together with its records.
#ifndef DUVSessionRecords_H
#define DUVSessionRecords_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

// One shape of a session component.
class DUV_API DUVSiLaShapeInfos {
public:
  DUVSiLaShapeInfos() = default;
  virtual ~DUVSiLaShapeInfos() = default;
  // Readable one-line description (iIndent blanks first).
  virtual DUVUnicodeString Dump(int iIndent);

  DUVUnicodeString _ShapeType;  // "ShapeType"
  DUVUnicodeString _ShapeId;    // "ShapeId"
  DUVUnicodeString _ShapeName;  // representation name on the platform
};

// One component of a session: either a live product (_Product) or texts and shape records.
class DUV_API DUVSiLaProductInfos {
public:
  DUVSiLaProductInfos() = default;
  DUVSiLaProductInfos(const DUVSiLaProductInfos&) = delete;
  DUVSiLaProductInfos& operator=(const DUVSiLaProductInfos&) = delete;
  // Frees the shape table and the shape records in it.
  virtual ~DUVSiLaProductInfos();
  // Readable description of the record (iIndent blanks first).
  virtual DUVUnicodeString Dump(int iIndent);

  DUVBaseUnknown_var _Product;            // live product of the session, or null
  DUVUnicodeString _Alias;                // alias (group name for the first record of a group)
  DUVUnicodeString _ComponentUuid;        // component identifier
  DUVUnicodeString _PartNumber;           // part number of the product (not written by the exporter)
  DUVUnicodeString _Alien;                // alien marker text
  int _Level = 0;                         // depth of the product in its structure
  DUVSiLaShapeInfos** _Shapes = nullptr;  // shape table (new[]), or null; owned
  int _NbShapes = 0;                      // entries of _Shapes
};

// Pointer list of session records (1-based; entries may be null; owns none of them).
class DUV_API DUVListPtrDUVSiLaProductInfos : public DUVListPtr<DUVSiLaProductInfos> {
public:
  explicit DUVListPtrDUVSiLaProductInfos(int iSizeHint = 0) : DUVListPtr<DUVSiLaProductInfos>(iSizeHint) {}
  ~DUVListPtrDUVSiLaProductInfos() override = default;
};

// Frees iCount records of the array (null entries allowed) and the array itself (new[]).
DUV_API void DeallocateProductsData(DUVSiLaProductInfos** iRecords, int iCount);

// Frees a list (new) and every record in it. The two flags are reserved and must be 0.
DUV_API void DestroyListInfos(DUVListPtrDUVSiLaProductInfos* iList, int iFlag1, int iFlag2);

#endif
