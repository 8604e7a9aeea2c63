// The product-document platform: documents, products and their interfaces, the product structure and
// PDM services, the XML dump service (DUVXMLDump.h), and (DUVShapeRepository.h) the shape repository.
//
// Every object is a DUVObject: its interfaces are tear-offs that can be withdrawn one by one
// (RemoveInterface<I>()), so that an object lacking any interface can be built. Every fallible
// operation starts with a fault point named "Interface::Operation" (DUVFaultInjection): armed to fail,
// it answers a negative result, a null object or an empty text; armed to raise, it raises DUVError.
//
// Ownership: objects are reference counted. Create() functions answer a new object with a count of 1
// owned by the caller (adopt it: DUVDocument_var::Adopt(DUVDocument::Create())). Handles (..._var) hold
// their own reference. Lists and records answered through a pointer are new and belong to the caller.
// Text on the automation interfaces (names DUVIA...) passes as system wide strings (BSTR): arguments stay
// the caller's, strings answered belong to the caller (SysFreeString).
#ifndef DUVProductPlatform_H
#define DUVProductPlatform_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/product/DUVSessionRecords.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLDump.h"
#include "DUVKelXMLExportUtils/platform/product/DUVKnowledgeTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <memory>
#include <string>

class DUVDocument;
class DUVProduct;
class DUVIProduct;
class DUVIAProduct;
class DUVIAProducts;
typedef DUVVar<DUVIProduct> DUVIProduct_var;
typedef DUVVar<DUVIAProduct> DUVIAProduct_var;
typedef DUVVar<DUVIAProducts> DUVIAProducts_var;

// --- Interfaces of documents -------------------------------------------------------------------

// A document, automation side.
class DUV_API DUVIADocument : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIADocument)
  // New system wide string (caller frees) with the document's name.
  virtual HRESULT Name(BSTR& oName) = 0;
};
typedef DUVVar<DUVIADocument> DUVIADocument_var;

// The product structure of a document.
class DUV_API DUVIPrdDocRoot : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIPrdDocRoot)
  // New list (the caller deletes it) of handles on the root products; null when there is none.
  virtual DUVListValDUVBaseUnknown_var* GetRootProducts() = 0;
};
typedef DUVVar<DUVIPrdDocRoot> DUVIPrdDocRoot_var;

// A product document, automation side (reached with a COM-style query on the document).
class DUV_API DUVIAProductDocument : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAProductDocument)
  // The root product (a new reference in oRoot); E_FAIL and null when the document has none.
  virtual HRESULT RootProduct(DUVIAProduct_var& oRoot) = 0;
};
typedef DUVVar<DUVIAProductDocument> DUVIAProductDocument_var;

// --- Interfaces of products -------------------------------------------------------------------

// A feature of the design tree (products, shape representations).
class DUV_API DUVISpecObject : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVISpecObject)
  // The name shown for the object (a product's alias, a representation's name).
  virtual DUVUnicodeString GetDisplayName() = 0;
};
typedef DUVVar<DUVISpecObject> DUVISpecObject_var;
typedef DUVListValVar<DUVISpecObject> DUVListValDUVISpecObject_var;

// A product: identifier, reference and shape representations.
class DUV_API DUVIProduct : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIProduct)
  // Sets the product identifier.
  virtual HRESULT SetProductId(DUVUnicodeString iId) = 0;
  // The product identifier (empty until set).
  virtual DUVUnicodeString GetProductId() = 0;
  // The part number the product was made with.
  virtual DUVUnicodeString GetPartNumber() = 0;
  // The product that carries the parameters (here the product itself); null on failure.
  virtual DUVIProduct_var ReferenceProduct() = 0;
  // Attaches the shape file iPath (format "wvt", readable) as the representation named iName, replacing
  // one of the same name; oRepresentation receives it. E_FAIL for another format or an unreadable file.
  virtual HRESULT AddShapeRepresentation(const DUVUnicodeString& iFormat, const DUVUnicodeString& iPath,
                                         const DUVUnicodeString& iName, DUVBaseUnknown_var& oRepresentation,
                                         int iFlag) = 0;
  // oNames receives a new list (the caller deletes it) of the representation names, in the order added.
  virtual HRESULT ListShapeNames(DUVListValDUVUnicodeString*& oNames, int iContext, int iFlag) = 0;
  // oRepresentation receives the representation named iName (ioStatus: 1 found, 0 not); E_FAIL when absent.
  virtual HRESULT GetShapeRepresentation(DUVBaseUnknown_var& oRepresentation, const DUVUnicodeString& iName,
                                         int& ioStatus, int iFlag1, int iFlag2) = 0;
};

// A product, automation side.
class DUV_API DUVIAProduct : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAProduct)
  // The collection of child products.
  virtual HRESULT ChildProducts(DUVIAProducts_var& oChildren) = 0;
  // The collection of parameters.
  virtual HRESULT Parameters(DUVIAParameters_var& oParameters) = 0;
  // Tells the product that its shapes changed (counted: DUVProduct::AfterShapeCount).
  virtual HRESULT AfterShape() = 0;
  // The technological object registered under iName in the product's document; E_FAIL and null if none.
  virtual HRESULT GetTechnologicalObject(const unsigned short* iName, DUVBaseUnknown_var& oObject) = 0;
};

// The child products of a product, automation side.
class DUV_API DUVIAProducts : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAProducts)
  // Adds a new child product made with that part number; oProduct receives it (null on failure).
  virtual HRESULT AddChildProduct(const unsigned short* iPartNumber, DUVIAProduct_var& oProduct) = 0;
  // Number of child products.
  virtual HRESULT Count(int& oCount) = 0;
  // Child at a 1-based position (E_FAIL and null outside 1..Count).
  virtual HRESULT Item(int iIndex, DUVIAProduct_var& oProduct) = 0;
};

// The stable identifier of a product within its session.
class DUV_API DUVISiStableSessionId : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVISiStableSessionId)
  // Sets the identifier.
  virtual HRESULT SetStableSessionId(DUVUnicodeString iId) = 0;
  // oId receives the identifier (empty until set).
  virtual HRESULT GetStableSessionId(DUVUnicodeString& oId) = 0;
};
typedef DUVVar<DUVISiStableSessionId> DUVISiStableSessionId_var;

// The alias (display name) of a product.
class DUV_API DUVIAlias : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAlias)
  // Sets the alias.
  virtual HRESULT SetAlias(const DUVUnicodeString& iAlias) = 0;
  // The alias set (empty until set).
  virtual DUVUnicodeString GetAlias() = 0;
};
typedef DUVVar<DUVIAlias> DUVIAlias_var;

// The placement of a product.
class DUV_API DUVIMovable : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIMovable)
  // Sets the placement.
  virtual HRESULT SetPosition(const DUVMathTransformation& iPosition) = 0;
  // oPosition receives the placement (the identity until set); answers DUVProduct::SetPositionResult's code.
  virtual HRESULT GetPosition(DUVMathTransformation& oPosition) = 0;
};
typedef DUVVar<DUVIMovable> DUVIMovable_var;

// Knowledge typing of a product.
class DUV_API DUVIDynamicAttributes : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIDynamicAttributes)
  // Types the product (null removes the type).
  virtual HRESULT SetType(const DUVIType_var& iType) = 0;
  // Declares an attribute without value (iType may be null).
  virtual HRESULT DeclareAttribute(const DUVUnicodeString& iName, const DUVICkeType_var& iType) = 0;
};
typedef DUVVar<DUVIDynamicAttributes> DUVIDynamicAttributes_var;

// Knowledge view of an object: its type and attribute values.
class DUV_API DUVIInstance : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIInstance)
  // The object's type, or null when it has none.
  virtual DUVIType_var GetType() = 0;
  // The value of the first attribute named iName, or null when it has no value.
  virtual DUVIValue_var GetValue(const DUVUnicodeString& iName) = 0;
};
typedef DUVVar<DUVIInstance> DUVIInstance_var;

// The knowledge attributes of an object.
class DUV_API DUVIAttributesDescription : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAttributesDescription)
  // Appends to oList the description of every attribute, in creation order.
  virtual HRESULT ListAttributes(DUVListValDUVAttributeInfos& oList, int iFlag) = 0;
};
typedef DUVVar<DUVIAttributesDescription> DUVIAttributesDescription_var;

// Session description of a product.
class DUV_API DUVICheckableComponent : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVICheckableComponent)
  // A new record (the caller deletes it) with _Product, _Alias (alias), _ComponentUuid (product id),
  // _PartNumber and _Level set; _Shapes stays null and _NbShapes counts the representations, so that
  // the writer describes the shapes from the product itself. Null on failure.
  virtual DUVSiLaProductInfos* GetProductInfos(int iFlag) = 0;
};
typedef DUVVar<DUVICheckableComponent> DUVICheckableComponent_var;

// Link from an object to its document.
class DUV_API DUVILinkableObject : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVILinkableObject)
  // The document the object belongs to (borrowed: no reference is added), or null once it is gone.
  virtual DUVDocument* DocumentOf() = 0;
};
typedef DUVVar<DUVILinkableObject> DUVILinkableObject_var;

// --- Concrete objects ---------------------------------------------------------------------------

// A product document. Offers DUVIADocument, DUVIPrdDocRoot and DUVIAProductDocument; other platform
// services attach their own interfaces (AddInterface), technological objects, containers and an editor to it.
class DUV_API DUVDocument : public DUVSelfQuery<DUVDocument> {
public:
  DUV_DECLARE_INTERFACE(DUVDocument)
  // A new document named iName, with a root product made with the part number iRootPartNumber unless
  // iWithRootProduct is false. Count 1, owned by the caller.
  static DUVDocument* Create(bool iWithRootProduct = true, const DUVUnicodeString& iName = "Product1",
                             const DUVUnicodeString& iRootPartNumber = "Root");

  // The root product (null when the document has none).
  DUVVar<DUVProduct> Root() const;
  // The document's name.
  const DUVUnicodeString& Name() const;

  // Registers (or, with a null object, removes) the technological object answered by
  // DUVIAProduct::GetTechnologicalObject(iName) for every product of the document. Held until removed
  // or until the document goes; an object must not hold a counted reference on its document.
  void SetTechnologicalObject(const DUVUnicodeString& iName, const DUVBaseUnknown_var& iObject);
  // The technological object registered under iName, or null.
  DUVBaseUnknown_var GetTechnologicalObject(const DUVUnicodeString& iName) const;
  // Registers (or removes, with null) a named container of the document, held as above.
  void SetContainer(const DUVUnicodeString& iName, const DUVBaseUnknown_var& iContainer);
  // The container registered under iName, or null.
  DUVBaseUnknown_var FindContainer(const DUVUnicodeString& iName) const;
  // Offers one more interface on the document: iTearOff (a DUVTearOff<I, DUVDocument>, adopted) under iIID.
  void AddInterface(const DUVIID& iIID, DUVBaseUnknown* iTearOff);
  // Attaches (or, with null, detaches) the editor of the document, held as the registries above.
  void SetEditor(const DUVBaseUnknown_var& iEditor);
  // The editor attached to the document, or null.
  DUVBaseUnknown_var GetEditor() const;

  // What the document shares with its products (defined with the implementation).
  struct State;

private:
  DUVDocument(const DUVUnicodeString& iName);
  ~DUVDocument() override;
  std::shared_ptr<State> _state;
};
typedef DUVVar<DUVDocument> DUVDocument_var;

// A product of a document. Offers DUVIProduct, DUVIAProduct, DUVISiStableSessionId, DUVIAlias,
// DUVIMovable, DUVIDynamicAttributes, DUVIInstance, DUVIAttributesDescription, DUVICheckableComponent,
// DUVILinkableObject and DUVISpecObject. Made only through its parent (AddChild, AddChildProduct) or
// its document.
class DUV_API DUVProduct : public DUVSelfQuery<DUVProduct> {
public:
  DUV_DECLARE_INTERFACE(DUVProduct)

  // Adds a child made with that part number and answers it (the parent holds it too).
  DUVVar<DUVProduct> AddChild(const DUVUnicodeString& iPartNumber);
  // Number of children, and the child at a 1-based position (null outside 1..ChildCount()).
  int ChildCount() const;
  DUVVar<DUVProduct> Child(int iIndex) const;
  // Depth in the product structure: 0 for a root product.
  int Level() const;

  // Sets the PDM identifier that DUVTarvProductStructureServices::GetPDMIdFromProduct answers.
  void SetPDMId(const DUVUnicodeString& iId);
  // Removes it: the lookup then fails.
  void ClearPDMId();
  // The code that DUVIMovable::GetPosition answers (S_OK by default; negative makes it fail).
  void SetPositionResult(HRESULT iResult);
  // Number of DUVIAProduct::AfterShape calls received.
  int AfterShapeCount() const;
  // The parameters and declared attributes of the product.
  DUVVar<DUVParameterSet> Parameters() const;
  // File path of the representation named iName ("" when there is none).
  DUVUnicodeString ShapePath(const DUVUnicodeString& iName) const;

  // The product's state (defined with the implementation).
  struct Impl;

private:
  friend class DUVDocument;
  friend struct DUVProductAccess;
  DUVProduct(const std::shared_ptr<DUVDocument::State>& iDocument, const DUVUnicodeString& iPartNumber, int iLevel);
  ~DUVProduct() override;
  std::unique_ptr<Impl> _impl;
};
typedef DUVVar<DUVProduct> DUVProduct_var;

// --- Services -----------------------------------------------------------------------------------

// Product structure and PDM services.
class DUV_API DUVTarvProductStructureServices {
public:
  // oId receives the product's PDM identifier; E_FAIL (oId untouched) when it has none.
  static HRESULT GetPDMIdFromProduct(DUVIProduct* iProduct, DUVUnicodeString& oId);
  // Appends to ioProducts the product and all its descendants, depth first, parents before children.
  static HRESULT Expand(DUVIProduct* iProduct, DUVListValDUVBaseUnknown_var& ioProducts);
};

#endif
