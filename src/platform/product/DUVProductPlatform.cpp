// Product documents and products of the platform.
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include <map>
#include <vector>

// What products share with their document. Products hold it by shared pointer, so a product that
// outlives its document still answers (DocumentOf then gives null).
struct DUVDocument::State {
  // Back-pointer set by the document's constructor and reset to null by its destructor. Products
  // read it through the shared state, so null tells them the document is gone.
  DUVDocument* document = nullptr;
  DUVUnicodeString name;
  // Strong handle to the root product. Create fills it only when iWithRootProduct is true; while
  // it is empty, GetRootProducts returns null and RootProduct fails.
  DUVProduct_var root;
  // Named registry behind Set/GetTechnologicalObject. Setting a null handle erases the entry.
  // Products reach it through the document back-pointer, so it is unreachable once that pointer is
  // null.
  std::map<DUVUnicodeString, DUVBaseUnknown_var> technological;
  std::map<DUVUnicodeString, DUVBaseUnknown_var> containers;
  DUVBaseUnknown_var editor;
};

namespace {

// Builds a DUVUnicodeString from the BSTR-style text received by AddChildProduct and
// GetTechnologicalObject.
DUVUnicodeString FromBSTR(const unsigned short* iText) {
  DUVUnicodeString s;
  s.BuildFromBSTR(iText);
  return s;
}

// Returns whatever ConvertToBSTR writes, or null if it writes nothing; the caller of Name receives
// the result.
BSTR ToBSTR(const DUVUnicodeString& iText) {
  BSTR b = nullptr;
  iText.ConvertToBSTR(&b);
  return b;
}

// A shape representation: a named shape file attached to a product.
class Representation : public DUVObject {
public:
  Representation(const DUVUnicodeString& iName, const DUVUnicodeString& iPath);
  const DUVUnicodeString name;
  const DUVUnicodeString path;
};

class RepSpecItf : public DUVTearOff<DUVISpecObject, Representation> {
public:
  using DUVTearOff::DUVTearOff;
  DUVUnicodeString GetDisplayName() override { return _owner->name; }
};

// A representation is typed by its name: the shape type it was attached as.
class RepInstanceItf : public DUVTearOff<DUVIInstance, Representation> {
public:
  using DUVTearOff::DUVTearOff;
  // Returns an empty type when the fault point fires or the shape was attached without a name.
  // Otherwise builds a type from the shape name through DUVParmDictionary::CreateUnlistedType, so
  // two shapes attached under the same name get types of the same name.
  DUVIType_var GetType() override {
    if (DUV_FAULT_POINT("DUVIInstance::GetType") || _owner->name.IsNull()) return DUVIType_var();
    return DUVIType_var(DUVParmDictionary::CreateUnlistedType(_owner->name));
  }
  // Representations carry no values: both paths return an empty handle, and only the fault point
  // can observe the call.
  DUVIValue_var GetValue(const DUVUnicodeString&) override {
    if (DUV_FAULT_POINT("DUVIInstance::GetValue")) return DUVIValue_var();
    return DUVIValue_var();
  }
};

// Each representation answers two interfaces: display name and instance type.
Representation::Representation(const DUVUnicodeString& iName, const DUVUnicodeString& iPath)
    : name(iName), path(iPath) {
  Expose(DUVISpecObject::ClassId(), new RepSpecItf(this));
  Expose(DUVIInstance::ClassId(), new RepInstanceItf(this));
}

// One entry of a product's shape list. name is the key used by FindShape and by replacement in
// AddShapeRepresentation; object holds the Representation handed out to callers.
struct Shape {
  DUVUnicodeString name;
  DUVUnicodeString path;
  DUVBaseUnknown_var object;
};

}  // namespace

// Per-product state, reached by the tear-offs and services only through DUVProductAccess. The
// document state is held by shared pointer, so it stays valid even after the document object is
// destroyed.
struct DUVProduct::Impl {
  std::shared_ptr<DUVDocument::State> document;
  DUVUnicodeString partNumber, productId, alias, stableId, pdmId;
  // Distinguishes "set" from "never set or cleared", even when pdmId is empty; GetPDMIdFromProduct
  // fails while it is false.
  bool hasPdmId = false;
  // Tree depth: 0 for the root built by Create, parent level + 1 for each product made by
  // AddChild.
  int level = 0;
  // Code that GetPosition returns. SetPositionResult sets it, so a failing code can be forced for
  // every position read.
  HRESULT positionResult = S_OK;
  DUVMathTransformation position;
  // Counts AfterShape calls; AfterShapeCount reads it back.
  int afterShape = 0;
  DUVIType_var type;
  std::vector<DUVProduct_var> children;
  DUVParameterSet_var parameters;
  std::vector<Shape> shapes;

  // Linear search returning the first match. AddShapeRepresentation replaces same-named entries,
  // so at most one entry has a given name. The returned pointer is invalidated by a later
  // push_back.
  const Shape* FindShape(const DUVUnicodeString& iName) const {
    for (const Shape& s : shapes)
      if (s.name == iName) return &s;
    return nullptr;
  }
};

namespace {

// --- tear-offs of a document ---

class ADocumentItf : public DUVTearOff<DUVIADocument, DUVDocument> {
public:
  using DUVTearOff::DUVTearOff;
  // Clears the output before the fault check, so a failed call leaves oName null.
  HRESULT Name(BSTR& oName) override {
    oName = nullptr;
    if (DUV_FAULT_POINT("DUVIADocument::Name")) return E_FAIL;
    oName = ToBSTR(_owner->Name());
    return S_OK;
  }
};

class PrdDocRootItf : public DUVTearOff<DUVIPrdDocRoot, DUVDocument> {
public:
  using DUVTearOff::DUVTearOff;
  // Returns null on a fault or when the document has no root. Otherwise returns a newly allocated
  // one-element list that nothing here keeps, so the caller must dispose of it.
  DUVListValDUVBaseUnknown_var* GetRootProducts() override {
    if (DUV_FAULT_POINT("DUVIPrdDocRoot::GetRootProducts")) return nullptr;
    DUVProduct_var root = _owner->Root();
    if (!root) return nullptr;
    DUVListValDUVBaseUnknown_var* list = new DUVListValDUVBaseUnknown_var();
    list->Append(DUVBaseUnknown_var(root.Get()));
    return list;
  }
};

class AProductDocumentItf : public DUVTearOff<DUVIAProductDocument, DUVDocument> {
public:
  using DUVTearOff::DUVTearOff;
  // E_FAIL both on a fault and when there is no root, because converting an empty root handle
  // yields a null oRoot.
  HRESULT RootProduct(DUVIAProduct_var& oRoot) override {
    oRoot = nullptr;
    if (DUV_FAULT_POINT("DUVIAProductDocument::RootProduct")) return E_FAIL;
    oRoot = DUVIAProduct_var(_owner->Root().Get());
    return oRoot ? S_OK : E_FAIL;
  }
};

// --- tear-offs of a product ---

class ProductItf : public DUVTearOff<DUVIProduct, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  // Dereferences without a check; the owner is always a DUVProduct whose constructor created the
  // Impl.
  DUVProduct::Impl& I() { return *Access(_owner); }
  static DUVProduct::Impl* Access(DUVProduct* iProduct);

  HRESULT SetProductId(DUVUnicodeString iId) override {
    if (DUV_FAULT_POINT("DUVIProduct::SetProductId")) return E_FAIL;
    I().productId = iId;
    return S_OK;
  }
  DUVUnicodeString GetProductId() override {
    if (DUV_FAULT_POINT("DUVIProduct::GetProductId")) return DUVUnicodeString();
    return I().productId;
  }
  DUVUnicodeString GetPartNumber() override {
    if (DUV_FAULT_POINT("DUVIProduct::GetPartNumber")) return DUVUnicodeString();
    return I().partNumber;
  }
  // A product is its own reference: the handle is built from the owner itself.
  DUVIProduct_var ReferenceProduct() override {
    if (DUV_FAULT_POINT("DUVIProduct::ReferenceProduct")) return DUVIProduct_var();
    return DUVIProduct_var(static_cast<DUVBaseUnknown*>(_owner));
  }
  // Accepts only format "wvt" with a non-null path for which DUVFileAccess with mode 4 returns 0;
  // anything else gives E_FAIL with oRepresentation null. Attaching name "A" twice replaces the
  // first entry in place: the list keeps size 1 and its order, and the old representation object
  // is released from the list. The trailing int is ignored.
  HRESULT AddShapeRepresentation(const DUVUnicodeString& iFormat, const DUVUnicodeString& iPath,
                                 const DUVUnicodeString& iName, DUVBaseUnknown_var& oRepresentation, int) override {
    oRepresentation = nullptr;
    if (DUV_FAULT_POINT("DUVIProduct::AddShapeRepresentation")) return E_FAIL;
    if (iFormat != "wvt" || iPath.IsNull() || DUVFileAccess(iPath.ConvertToChar(), 4) != 0) return E_FAIL;
    Representation* rep = new Representation(iName, iPath);
    // Adopt takes over the reference from new, unlike ChildProducts, which wraps with the
    // constructor and then calls Release.
    Shape shape{iName, iPath, DUVBaseUnknown_var::Adopt(rep)};
    std::vector<Shape>& shapes = I().shapes;
    bool replaced = false;
    for (Shape& s : shapes)
      if (s.name == iName) {
        s = shape;
        replaced = true;
        break;
      }
    if (!replaced) shapes.push_back(shape);
    // The caller's handle shares the object stored in the list.
    oRepresentation = shape.object;
    return S_OK;
  }
  // The new list is the caller's. Names appear in insertion order, and a replaced name keeps its
  // original slot. Both int arguments are ignored.
  HRESULT ListShapeNames(DUVListValDUVUnicodeString*& oNames, int, int) override {
    oNames = nullptr;
    if (DUV_FAULT_POINT("DUVIProduct::ListShapeNames")) return E_FAIL;
    oNames = new DUVListValDUVUnicodeString();
    for (const Shape& s : I().shapes) oNames->Append(s.name);
    return S_OK;
  }
  // ioStatus is reset to 0 up front and set to 1 only on success, so any failure (fault or unknown
  // name) leaves it 0.
  HRESULT GetShapeRepresentation(DUVBaseUnknown_var& oRepresentation, const DUVUnicodeString& iName, int& ioStatus, int,
                                 int) override {
    oRepresentation = nullptr;
    ioStatus = 0;
    if (DUV_FAULT_POINT("DUVIProduct::GetShapeRepresentation")) return E_FAIL;
    const Shape* s = I().FindShape(iName);
    if (!s) return E_FAIL;
    oRepresentation = s->object;
    ioStatus = 1;
    return S_OK;
  }
};

class AProductItf : public DUVTearOff<DUVIAProduct, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  DUVProduct::Impl& I() { return *ProductItf::Access(_owner); }

  HRESULT ChildProducts(DUVIAProducts_var& oChildren) override;
  // Hands out the product's parameter set through DUVIAParameters; fails if the set does not yield
  // that interface.
  HRESULT Parameters(DUVIAParameters_var& oParameters) override {
    oParameters = nullptr;
    if (DUV_FAULT_POINT("DUVIAProduct::Parameters")) return E_FAIL;
    oParameters = DUVIAParameters_var(I().parameters);
    return oParameters ? S_OK : E_FAIL;
  }
  // Has no effect other than incrementing the counter read by AfterShapeCount.
  HRESULT AfterShape() override {
    if (DUV_FAULT_POINT("DUVIAProduct::AfterShape")) return E_FAIL;
    ++I().afterShape;
    return S_OK;
  }
  // Goes through the shared state's back-pointer. After the document is destroyed that pointer is
  // null, so the call returns E_FAIL instead of using the document.
  HRESULT GetTechnologicalObject(const unsigned short* iName, DUVBaseUnknown_var& oObject) override {
    oObject = nullptr;
    if (DUV_FAULT_POINT("DUVIAProduct::GetTechnologicalObject")) return E_FAIL;
    DUVDocument* doc = I().document->document;
    if (doc) oObject = doc->GetTechnologicalObject(FromBSTR(iName));
    return oObject ? S_OK : E_FAIL;
  }
};

// The child collection: a separate object that holds its product.
class ChildCollection : public DUVObject {
public:
  explicit ChildCollection(DUVProduct* iProduct);
  // Strong handle: the product lives at least as long as any child collection taken on it.
  DUVProduct_var product;
};

class AProductsItf : public DUVTearOff<DUVIAProducts, ChildCollection> {
public:
  using DUVTearOff::DUVTearOff;
  // The child is created with level parent + 1 and shares the parent's document state.
  HRESULT AddChildProduct(const unsigned short* iPartNumber, DUVIAProduct_var& oProduct) override {
    oProduct = nullptr;
    if (DUV_FAULT_POINT("DUVIAProducts::AddChildProduct")) return E_FAIL;
    oProduct = DUVIAProduct_var(_owner->product->AddChild(FromBSTR(iPartNumber)).Get());
    return oProduct ? S_OK : E_FAIL;
  }
  HRESULT Count(int& oCount) override {
    oCount = 0;
    if (DUV_FAULT_POINT("DUVIAProducts::Count")) return E_FAIL;
    oCount = _owner->product->ChildCount();
    return S_OK;
  }
  // Indices are 1-based. With 2 children, Item(2) returns the second child, while Item(0) or
  // Item(3) gives null and E_FAIL.
  HRESULT Item(int iIndex, DUVIAProduct_var& oProduct) override {
    oProduct = nullptr;
    if (DUV_FAULT_POINT("DUVIAProducts::Item")) return E_FAIL;
    oProduct = DUVIAProduct_var(_owner->product->Child(iIndex).Get());
    return oProduct ? S_OK : E_FAIL;
  }
};

ChildCollection::ChildCollection(DUVProduct* iProduct) : product(static_cast<DUVBaseUnknown*>(iProduct)) {
  Expose(DUVIAProducts::ClassId(), new AProductsItf(this));
}

// Builds a fresh collection on every call. The handle takes its own reference, and Release drops
// the one from new, leaving oChildren as the sole owner.
HRESULT AProductItf::ChildProducts(DUVIAProducts_var& oChildren) {
  oChildren = nullptr;
  if (DUV_FAULT_POINT("DUVIAProduct::ChildProducts")) return E_FAIL;
  ChildCollection* c = new ChildCollection(_owner);
  oChildren = DUVIAProducts_var(static_cast<DUVBaseUnknown*>(c));
  c->Release();
  return oChildren ? S_OK : E_FAIL;
}

class StableSessionIdItf : public DUVTearOff<DUVISiStableSessionId, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetStableSessionId(DUVUnicodeString iId) override {
    if (DUV_FAULT_POINT("DUVISiStableSessionId::SetStableSessionId")) return E_FAIL;
    ProductItf::Access(_owner)->stableId = iId;
    return S_OK;
  }
  HRESULT GetStableSessionId(DUVUnicodeString& oId) override {
    if (DUV_FAULT_POINT("DUVISiStableSessionId::GetStableSessionId")) return E_FAIL;
    oId = ProductItf::Access(_owner)->stableId;
    return S_OK;
  }
};

class AliasItf : public DUVTearOff<DUVIAlias, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetAlias(const DUVUnicodeString& iAlias) override {
    if (DUV_FAULT_POINT("DUVIAlias::SetAlias")) return E_FAIL;
    ProductItf::Access(_owner)->alias = iAlias;
    return S_OK;
  }
  DUVUnicodeString GetAlias() override {
    if (DUV_FAULT_POINT("DUVIAlias::GetAlias")) return DUVUnicodeString();
    return ProductItf::Access(_owner)->alias;
  }
};

class MovableItf : public DUVTearOff<DUVIMovable, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetPosition(const DUVMathTransformation& iPosition) override {
    if (DUV_FAULT_POINT("DUVIMovable::SetPosition")) return E_FAIL;
    ProductItf::Access(_owner)->position = iPosition;
    return S_OK;
  }
  // Returns the stored result code. A failing code returns early without touching oPosition. A
  // non-failing code (S_OK or another success value) copies the position and returns that same
  // code.
  HRESULT GetPosition(DUVMathTransformation& oPosition) override {
    if (DUV_FAULT_POINT("DUVIMovable::GetPosition")) return E_FAIL;
    DUVProduct::Impl& p = *ProductItf::Access(_owner);
    if (FAILED(p.positionResult)) return p.positionResult;
    oPosition = p.position;
    return p.positionResult;
  }
};

class DynamicAttributesItf : public DUVTearOff<DUVIDynamicAttributes, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetType(const DUVIType_var& iType) override {
    if (DUV_FAULT_POINT("DUVIDynamicAttributes::SetType")) return E_FAIL;
    ProductItf::Access(_owner)->type = iType;
    return S_OK;
  }
  // Forwards to the parameter set; returns S_OK whenever the fault point does not fire, whatever
  // Declare does.
  HRESULT DeclareAttribute(const DUVUnicodeString& iName, const DUVICkeType_var& iType) override {
    if (DUV_FAULT_POINT("DUVIDynamicAttributes::DeclareAttribute")) return E_FAIL;
    ProductItf::Access(_owner)->parameters->Declare(iName, iType);
    return S_OK;
  }
};

class InstanceItf : public DUVTearOff<DUVIInstance, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  DUVIType_var GetType() override {
    if (DUV_FAULT_POINT("DUVIInstance::GetType")) return DUVIType_var();
    return ProductItf::Access(_owner)->type;
  }
  // Values come from the parameter set, looked up by name through Find.
  DUVIValue_var GetValue(const DUVUnicodeString& iName) override {
    if (DUV_FAULT_POINT("DUVIInstance::GetValue")) return DUVIValue_var();
    return ProductItf::Access(_owner)->parameters->Find(iName);
  }
};

class AttributesDescriptionItf : public DUVTearOff<DUVIAttributesDescription, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT ListAttributes(DUVListValDUVAttributeInfos& oList, int) override {
    if (DUV_FAULT_POINT("DUVIAttributesDescription::ListAttributes")) return E_FAIL;
    ProductItf::Access(_owner)->parameters->ListAttributes(oList);
    return S_OK;
  }
};

class CheckableComponentItf : public DUVTearOff<DUVICheckableComponent, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  // Returns a new record filled from the Impl. _ComponentUuid takes the product id, and _NbShapes
  // counts the shape entries.
  DUVSiLaProductInfos* GetProductInfos(int) override {
    if (DUV_FAULT_POINT("DUVICheckableComponent::GetProductInfos")) return nullptr;
    const DUVProduct::Impl& p = *ProductItf::Access(_owner);
    DUVSiLaProductInfos* r = new DUVSiLaProductInfos();
    r->_Product = DUVBaseUnknown_var(static_cast<DUVBaseUnknown*>(_owner));
    r->_Alias = p.alias;
    r->_ComponentUuid = p.productId;
    r->_PartNumber = p.partNumber;
    r->_Level = p.level;
    r->_NbShapes = static_cast<int>(p.shapes.size());
    return r;
  }
};

class LinkableObjectItf : public DUVTearOff<DUVILinkableObject, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  // Returns null once the document has been destroyed, because its destructor clears the
  // back-pointer.
  DUVDocument* DocumentOf() override {
    if (DUV_FAULT_POINT("DUVILinkableObject::DocumentOf")) return nullptr;
    return ProductItf::Access(_owner)->document->document;
  }
};

class ProductSpecItf : public DUVTearOff<DUVISpecObject, DUVProduct> {
public:
  using DUVTearOff::DUVTearOff;
  // Alias when one is set, otherwise the part number.
  DUVUnicodeString GetDisplayName() override {
    const DUVProduct::Impl& p = *ProductItf::Access(_owner);
    return p.alias.IsNull() ? p.partNumber : p.alias;
  }
};

}  // namespace

// The tear-offs and services reach a product's state through this accessor.
struct DUVProductAccess {
  // Returns the Impl owned by the product; the pointer is valid only while that product lives.
  static DUVProduct::Impl* Of(DUVProduct* iProduct);
};

// --- DUVDocument ---

DUVDocument* DUVDocument::Create(bool iWithRootProduct, const DUVUnicodeString& iName,
                                 const DUVUnicodeString& iRootPartNumber) {
  // The root shares the new document's state and starts at level 0; Adopt makes the state's handle
  // its owner.
  DUVDocument* doc = new DUVDocument(iName);
  if (iWithRootProduct) {
    DUVProduct* root = new DUVProduct(doc->_state, iRootPartNumber, 0);
    doc->_state->root = DUVProduct_var::Adopt(root);
  }
  return doc;
}

// The state is created before any tear-off is exposed, and its back-pointer is set here; products
// made later copy the shared pointer.
DUVDocument::DUVDocument(const DUVUnicodeString& iName) : _state(std::make_shared<State>()) {
  _state->document = this;
  _state->name = iName;
  Expose(DUVIADocument::ClassId(), new ADocumentItf(this));
  Expose(DUVIPrdDocRoot::ClassId(), new PrdDocRootItf(this));
  Expose(DUVIAProductDocument::ClassId(), new AProductDocumentItf(this));
}

// The state outlives the document wherever a product still holds it. The root holds the state
// through its Impl while the state holds the root, so the root and the registries are moved out
// explicitly. They are released when these locals go out of scope, by which time the state is
// already empty and detached.
DUVDocument::~DUVDocument() {
  // Products may outlive the document through their handles: they keep the state, but no longer
  // reach the document, its registries or (through it) each other.
  _state->document = nullptr;
  std::map<DUVUnicodeString, DUVBaseUnknown_var> technological, containers;
  technological.swap(_state->technological);
  containers.swap(_state->containers);
  DUVBaseUnknown_var editor = std::move(_state->editor);
  DUVProduct_var root = std::move(_state->root);
}

DUVProduct_var DUVDocument::Root() const { return _state->root; }

const DUVUnicodeString& DUVDocument::Name() const { return _state->name; }

// A null object erases the name; a non-null one inserts or replaces.
void DUVDocument::SetTechnologicalObject(const DUVUnicodeString& iName, const DUVBaseUnknown_var& iObject) {
  if (iObject) _state->technological[iName] = iObject;
  else _state->technological.erase(iName);
}

DUVBaseUnknown_var DUVDocument::GetTechnologicalObject(const DUVUnicodeString& iName) const {
  auto it = _state->technological.find(iName);
  return it == _state->technological.end() ? DUVBaseUnknown_var() : it->second;
}

// Same rules as the technological registry: null erases, non-null inserts or replaces.
void DUVDocument::SetContainer(const DUVUnicodeString& iName, const DUVBaseUnknown_var& iContainer) {
  if (iContainer) _state->containers[iName] = iContainer;
  else _state->containers.erase(iName);
}

DUVBaseUnknown_var DUVDocument::FindContainer(const DUVUnicodeString& iName) const {
  auto it = _state->containers.find(iName);
  return it == _state->containers.end() ? DUVBaseUnknown_var() : it->second;
}

// Lets other code expose additional tear-offs on the document after construction.
void DUVDocument::AddInterface(const DUVIID& iIID, DUVBaseUnknown* iTearOff) { Expose(iIID, iTearOff); }

void DUVDocument::SetEditor(const DUVBaseUnknown_var& iEditor) { _state->editor = iEditor; }

// Only the getter has a fault point; SetEditor always stores.
DUVBaseUnknown_var DUVDocument::GetEditor() const {
  if (DUV_FAULT_POINT("DUVDocument::GetEditor")) return DUVBaseUnknown_var();
  return _state->editor;
}

// --- DUVProduct ---

DUVProduct::Impl* ProductItf::Access(DUVProduct* iProduct) { return DUVProductAccess::Of(iProduct); }

// Each product gets its own new parameter set, so attribute declarations never cross products.
DUVProduct::DUVProduct(const std::shared_ptr<DUVDocument::State>& iDocument, const DUVUnicodeString& iPartNumber,
                       int iLevel)
    : _impl(new Impl) {
  _impl->document = iDocument;
  _impl->partNumber = iPartNumber;
  _impl->level = iLevel;
  _impl->parameters = DUVParameterSet_var::Adopt(DUVParameterSet::Create());
  Expose(DUVIProduct::ClassId(), new ProductItf(this));
  Expose(DUVIAProduct::ClassId(), new AProductItf(this));
  Expose(DUVISiStableSessionId::ClassId(), new StableSessionIdItf(this));
  Expose(DUVIAlias::ClassId(), new AliasItf(this));
  Expose(DUVIMovable::ClassId(), new MovableItf(this));
  Expose(DUVIDynamicAttributes::ClassId(), new DynamicAttributesItf(this));
  Expose(DUVIInstance::ClassId(), new InstanceItf(this));
  Expose(DUVIAttributesDescription::ClassId(), new AttributesDescriptionItf(this));
  Expose(DUVICheckableComponent::ClassId(), new CheckableComponentItf(this));
  Expose(DUVILinkableObject::ClassId(), new LinkableObjectItf(this));
  Expose(DUVISpecObject::ClassId(), new ProductSpecItf(this));
}

DUVProduct::~DUVProduct() = default;

// Returns a handle to the stored child, so the parent's list and the caller share it.
DUVProduct_var DUVProduct::AddChild(const DUVUnicodeString& iPartNumber) {
  DUVProduct* child = new DUVProduct(_impl->document, iPartNumber, _impl->level + 1);
  _impl->children.push_back(DUVProduct_var::Adopt(child));
  return _impl->children.back();
}

int DUVProduct::ChildCount() const { return static_cast<int>(_impl->children.size()); }

// 1-based. With 3 children, Child(1) is children[0] and Child(3) is children[2], while Child(0) or
// Child(4) returns an empty handle.
DUVProduct_var DUVProduct::Child(int iIndex) const {
  if (iIndex < 1 || iIndex > ChildCount()) return DUVProduct_var();
  return _impl->children[static_cast<size_t>(iIndex - 1)];
}

int DUVProduct::Level() const { return _impl->level; }

// Even an empty id counts as set.
void DUVProduct::SetPDMId(const DUVUnicodeString& iId) {
  _impl->pdmId = iId;
  _impl->hasPdmId = true;
}

void DUVProduct::ClearPDMId() {
  _impl->pdmId = DUVUnicodeString();
  _impl->hasPdmId = false;
}

void DUVProduct::SetPositionResult(HRESULT iResult) { _impl->positionResult = iResult; }

int DUVProduct::AfterShapeCount() const { return _impl->afterShape; }

DUVParameterSet_var DUVProduct::Parameters() const { return _impl->parameters; }

// Returns an empty string for an unknown shape name.
DUVUnicodeString DUVProduct::ShapePath(const DUVUnicodeString& iName) const {
  const Shape* s = _impl->FindShape(iName);
  return s ? s->path : DUVUnicodeString();
}

DUVProduct::Impl* DUVProductAccess::Of(DUVProduct* iProduct) { return iProduct->_impl.get(); }

// --- DUVTarvProductStructureServices ---

namespace {

// The concrete product behind an interface pointer (null when it is not one of ours).
DUVProduct_var ProductOf(DUVIProduct* iProduct) { return DUVProduct_var(static_cast<DUVBaseUnknown*>(iProduct)); }

// Pre-order depth-first walk through Child's 1-based indices. A root R with children A (which has
// child A1) and B appends R, A, A1, B after whatever the list already holds.
void ExpandInto(const DUVProduct_var& iProduct, DUVListValDUVBaseUnknown_var& ioProducts) {
  ioProducts.Append(DUVBaseUnknown_var(iProduct.Get()));
  for (int i = 1; i <= iProduct->ChildCount(); ++i) ExpandInto(iProduct->Child(i), ioProducts);
}

}  // namespace

// Fails when the pointer does not convert to a product or no PDM id is set; oId is left untouched
// in both cases.
HRESULT DUVTarvProductStructureServices::GetPDMIdFromProduct(DUVIProduct* iProduct, DUVUnicodeString& oId) {
  if (DUV_FAULT_POINT("DUVTarvProductStructureServices::GetPDMIdFromProduct")) return E_FAIL;
  DUVProduct_var product = ProductOf(iProduct);
  if (!product) return E_FAIL;
  const DUVProduct::Impl* p = DUVProductAccess::Of(product.Get());
  if (!p->hasPdmId) return E_FAIL;
  oId = p->pdmId;
  return S_OK;
}

// Appends without clearing ioProducts, so repeated calls accumulate entries.
HRESULT DUVTarvProductStructureServices::Expand(DUVIProduct* iProduct, DUVListValDUVBaseUnknown_var& ioProducts) {
  if (DUV_FAULT_POINT("DUVTarvProductStructureServices::Expand")) return E_FAIL;
  DUVProduct_var product = ProductOf(iProduct);
  if (!product) return E_FAIL;
  ExpandInto(product, ioProducts);
  return S_OK;
}
