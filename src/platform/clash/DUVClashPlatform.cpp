// The clash service: clash collections, analyses, product lists, results and their export, the clash factory of a
// document and the record services.
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"

#include "DUVKelXMLExportUtils/platform/clash/DUVClashResultVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "clash/DUVClashProducts.h"
#include "geometry/DUVClashGeometry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

// The document an object of the service belongs to: cleared when the document goes, so that nothing of the service
// holds a counted reference on its document nor reaches it once it is gone.
struct DUVClashDocumentLink {
  // Set by the anchor to its document and reset to null when the anchor is destroyed; holders test
  // it before use, as ResultLinkItf and RemovableLinkItf do.
  DUVDocument* document = nullptr;
};

// Shared by the collection and its analyses; an analysis holds it only through a weak pointer.
struct DUVClashes::State : DUVRegistryState {
  std::shared_ptr<DUVClashDocumentLink> link;
  // Only ever increases: after Clash.1 and Clash.2, removing Clash.1 still makes the next one
  // Clash.3.
  int named = 0;  // analyses named so far ("Clash.<n>")
};

struct DUVSiListContainer::State : DUVRegistryState {
  std::shared_ptr<DUVClashDocumentLink> link;
};

// Both functions return the state as a shared pointer, so new lists and analyses can keep a
// pointer to it.
struct DUVClashPlatformAccess {
  static std::shared_ptr<DUVClashes::State> Of(DUVClashes* iClashes) {
    return iClashes->SharedState<DUVClashes::State>();
  }
  static std::shared_ptr<DUVSiListContainer::State> Of(DUVSiListContainer* iContainer) {
    return iContainer->SharedState<DUVSiListContainer::State>();
  }
};

ResClash::~ResClash() {
  // Attributes is indexed from 1; the record owns each attribute it holds and deletes them last
  // first.
  for (int i = Attributes.Size(); i >= 1; --i) delete Attributes[i];
}

namespace {

// Set by SetSpecificComputation and taken back by the next Compute of any analysis through
// exchange, so one call marks one computation.
std::atomic<bool> gSpecificComputation{false};

bool KnownKind(const DUVUnicodeString& iKind) {
  // Only these three kinds are accepted; DataOf refuses a record of any other kind.
  return iKind == strCLASH_KIND_CLASH || iKind == strCLASH_KIND_CONTACT || iKind == strCLASH_KIND_CONTAINMENT;
}

// --- The document anchor: a private interface that carries the link and clears it with the document ---

class DUVIClashDocumentAnchor : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIClashDocumentAnchor)
  virtual std::shared_ptr<DUVClashDocumentLink> Link() = 0;
};

// The tear-off that creates the document's link; the link outlives it in the shared pointers of
// registries, lists and results.
class AnchorItf : public DUVTearOff<DUVIClashDocumentAnchor, DUVDocument> {
public:
  explicit AnchorItf(DUVDocument* iDocument) : DUVTearOff(iDocument), _link(std::make_shared<DUVClashDocumentLink>()) {
    _link->document = iDocument;
  }
  // Clearing here makes later DocumentOf calls answer null instead of a document that is gone.
  ~AnchorItf() override { _link->document = nullptr; }
  std::shared_ptr<DUVClashDocumentLink> Link() override { return _link; }

private:
  std::shared_ptr<DUVClashDocumentLink> _link;
};

// --- Interferences ---

struct AttributeData {
  DUVUnicodeString name, type, value;
  // The single value and the list of values are both exported: the value as an attribute, each
  // list entry as a child item.
  std::vector<DUVUnicodeString> values;
};

// Where an interference is (see ResClash): point and direction of a clash, nearest points of the others.
struct Location {
  // A computed interference always has its location known; a reimported one takes it from the
  // record's HasLocation.
  bool known = false;
  std::array<double, 3> point{{0, 0, 0}}, otherPoint{{0, 0, 0}}, direction{{0, 0, 0}};
};

struct InterferenceData {
  // Identities of the products as held in the product table or in the reimported record.
  DUVBaseUnknown_var first, second;
  DUVUnicodeString kind;
  double figure = 0.0;
  // figure is meaningful only when hasFigure is set; otherwise it stays 0.0.
  bool hasFigure = false;
  Location location;
  std::vector<AttributeData> attributes;
};

// A selected product the computation did not check, or not wholly, and why.
struct UncheckedData {
  DUVBaseUnknown_var product;
  // The reason has private copies removed against its own product only.
  DUVUnicodeString reason;
};

class InterferenceObj : public DUVSelfQuery<InterferenceObj> {
public:
  DUV_DECLARE_INTERFACE(InterferenceObj)
  InterferenceObj(InterferenceData iData, int iNumber);
  // The data cannot change after construction: replacing a result builds new objects instead.
  const InterferenceData data;
  // The 1-based position in the result when it was built; it stays with the object after later
  // replacements.
  const int number;
};
typedef DUVVar<InterferenceObj> InterferenceObj_var;

class InterferenceItf : public DUVTearOff<DUVISiInterference, InterferenceObj> {
public:
  using DUVTearOff::DUVTearOff;
  DUVBaseUnknown_var GetFirstProduct() override {
    if (DUV_FAULT_POINT("DUVISiInterference::GetFirstProduct")) return DUVBaseUnknown_var();
    return _owner->data.first;
  }
  DUVBaseUnknown_var GetSecondProduct() override {
    if (DUV_FAULT_POINT("DUVISiInterference::GetSecondProduct")) return DUVBaseUnknown_var();
    return _owner->data.second;
  }
  DUVUnicodeString GetKind() override { return _owner->data.kind; }
  HRESULT GetFigure(double& oFigure) override {
    // A missing figure gives 0.0 with S_FALSE, so a caller can tell it apart from a real zero with
    // S_OK.
    oFigure = _owner->data.hasFigure ? _owner->data.figure : 0.0;
    return _owner->data.hasFigure ? S_OK : S_FALSE;
  }
};

class InterferenceSpecItf : public DUVTearOff<DUVISpecObject, InterferenceObj> {
public:
  using DUVTearOff::DUVTearOff;
  DUVUnicodeString GetDisplayName() override {
    DUVUnicodeString number;
    number.BuildFromNum(_owner->number, "%d");
    // For example number 3 gives "Interference.3".
    return DUVUnicodeString("Interference.") + number;
  }
};

InterferenceObj::InterferenceObj(InterferenceData iData, int iNumber) : data(std::move(iData)), number(iNumber) {
  Expose(DUVISiInterference::ClassId(), new InterferenceItf(this));
  Expose(DUVISpecObject::ClassId(), new InterferenceSpecItf(this));
}

// --- Result features ---

class ResultObj : public DUVSelfQuery<ResultObj> {
public:
  DUV_DECLARE_INTERFACE(ResultObj)
  ResultObj(const std::shared_ptr<DUVClashDocumentLink>& iLink, const DUVUnicodeString& iName);

  // Replaces the interferences (numbered from 1 in the new order).
  void Replace(std::vector<InterferenceData> iItems) {
    // The new objects are built before the swap, so the old list is released only at the end;
    // handles to old interferences keep their data and numbers.
    std::vector<InterferenceObj_var> items;
    items.reserve(iItems.size());
    int number = 0;
    for (InterferenceData& d : iItems)
      items.push_back(InterferenceObj_var::Adopt(new InterferenceObj(std::move(d), ++number)));
    interferences.swap(items);
  }
  // A computed result clears any earlier failure message.
  void SetComputed(std::vector<InterferenceData> iItems, std::vector<UncheckedData> iUnchecked, bool iSpecific) {
    Replace(std::move(iItems));
    unchecked = std::move(iUnchecked);
    status = strCLASH_STATUS_COMPUTED;
    message = DUVUnicodeString();
    specific = iSpecific;
  }
  // A failure drops interferences and unchecked products and keeps the message for Export.
  void SetFailed(const DUVUnicodeString& iMessage, bool iSpecific) {
    Replace({});
    unchecked.clear();
    status = strCLASH_STATUS_FAILED;
    message = iMessage;
    specific = iSpecific;
  }

  std::shared_ptr<DUVClashDocumentLink> link;
  DUVUnicodeString name;
  // Stays "not computed" until the first Compute ends.
  DUVUnicodeString status = strCLASH_STATUS_NOT_COMPUTED;
  DUVUnicodeString message;
  // Whether the last computation took the pending specific flag; exported as the computation
  // attribute.
  bool specific = false;
  std::vector<InterferenceObj_var> interferences;
  // Replaced by each successful Compute and emptied by a failed one; not touched by
  // ReimportClashes.
  std::vector<UncheckedData> unchecked;  // of the last computation, in product table order
};
typedef DUVVar<ResultObj> ResultObj_var;

class ClashResultItf : public DUVTearOff<DUVIClashResult, ResultObj> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT ListInterferences(DUVListValDUVISpecObject_var& ioList, int iFlag) override {
    if (DUV_FAULT_POINT("DUVIClashResult::ListInterferences")) return E_FAIL;
    // Only flag 1 is accepted. Items are appended to ioList without clearing what it holds.
    if (iFlag != 1) return E_INVALIDARG;
    for (const InterferenceObj_var& item : _owner->interferences) ioList.Append(DUVISpecObject_var(item.Get()));
    return S_OK;
  }
  DUVUnicodeString GetStatus() override { return _owner->status; }
};

class ResultSpecItf : public DUVTearOff<DUVISpecObject, ResultObj> {
public:
  using DUVTearOff::DUVTearOff;
  // For example "Clash.1 result".
  DUVUnicodeString GetDisplayName() override { return _owner->name + DUVUnicodeString(" result"); }
};

class ResultLinkItf : public DUVTearOff<DUVILinkableObject, ResultObj> {
public:
  using DUVTearOff::DUVTearOff;
  DUVDocument* DocumentOf() override {
    if (DUV_FAULT_POINT("DUVILinkableObject::DocumentOf")) return nullptr;
    // Null when the result has no link or its document is gone.
    return _owner->link ? _owner->link->document : nullptr;
  }
};

ResultObj::ResultObj(const std::shared_ptr<DUVClashDocumentLink>& iLink, const DUVUnicodeString& iName)
    : link(iLink), name(iName) {
  Expose(DUVIClashResult::ClassId(), new ClashResultItf(this));
  Expose(DUVISpecObject::ClassId(), new ResultSpecItf(this));
  Expose(DUVILinkableObject::ClassId(), new ResultLinkItf(this));
}

// The name and the document of a list or an analysis: a removed one belongs to no document any more.
template <class Owner>
class NamedSpecItf : public DUVTearOff<DUVISpecObject, Owner> {
public:
  using DUVTearOff<DUVISpecObject, Owner>::DUVTearOff;
  // The name given at construction; lists and analyses are never renamed here.
  DUVUnicodeString GetDisplayName() override { return this->_owner->name; }
};

template <class Owner>
class RemovableLinkItf : public DUVTearOff<DUVILinkableObject, Owner> {
public:
  using DUVTearOff<DUVILinkableObject, Owner>::DUVTearOff;
  DUVDocument* DocumentOf() override {
    if (DUV_FAULT_POINT("DUVILinkableObject::DocumentOf")) return nullptr;
    const Owner* owner = this->_owner;
    // A removed owner answers null even while its document still exists.
    return owner->removed || !owner->link ? nullptr : owner->link->document;
  }
};

// --- Product lists ---

class ListObj : public DUVSelfQuery<ListObj> {
public:
  DUV_DECLARE_INTERFACE(ListObj)
  ListObj(const std::shared_ptr<DUVSiListContainer::State>& iContainer, const DUVUnicodeString& iName, int iFlag);
  // Weak, so a list never keeps its container alive; a list outliving its container can still be
  // removed.
  std::weak_ptr<DUVSiListContainer::State> container;
  std::shared_ptr<DUVClashDocumentLink> link;
  DUVUnicodeString name;
  // Holds 0 or 1, the only flags CreateList accepts.
  int flag;
  bool removed = false;
  // Compared by pointer, so the same product reached through another handle is still found.
  std::vector<DUVBaseUnknown_var> elements;  // identities of the products, in the order added
};
typedef DUVVar<ListObj> ListObj_var;

class ListExplicitItf : public DUVTearOff<DUVISiListExplicit, ListObj> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT AddElement(const DUVBaseUnknown_var& iProduct) override {
    if (DUV_FAULT_POINT("DUVISiListExplicit::AddElement")) return E_FAIL;
    // Only objects that offer DUVIProduct are accepted.
    if (!DUVIProduct_var(iProduct.Get())) return E_INVALIDARG;
    DUVBaseUnknown_var identity(iProduct.Get());
    for (const DUVBaseUnknown_var& e : _owner->elements)
      if (e.Get() == identity.Get()) return S_FALSE;
    _owner->elements.push_back(identity);
    return S_OK;
  }
  int Size() override { return static_cast<int>(_owner->elements.size()); }
  DUVBaseUnknown_var Element(int iIndex) override {
    // 1-based: index 1 is the first element; 0 or past the end gives a null handle.
    if (iIndex < 1 || iIndex > Size()) return DUVBaseUnknown_var();
    return _owner->elements[static_cast<size_t>(iIndex - 1)];
  }
};

class ListLifeCycleItf : public DUVTearOff<LifeCycleObject, ListObj> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT Remove(int iFlag) override {
    if (DUV_FAULT_POINT("LifeCycleObject::Remove")) return E_FAIL;
    if (iFlag != 0) return E_INVALIDARG;
    // A second removal gives E_FAIL.
    if (_owner->removed) return E_FAIL;
    _owner->removed = true;
    // When the container is already gone, only the removed mark is set.
    if (std::shared_ptr<DUVSiListContainer::State> container = _owner->container.lock()) container->Remove(_owner);
    return S_OK;
  }
};

ListObj::ListObj(const std::shared_ptr<DUVSiListContainer::State>& iContainer, const DUVUnicodeString& iName, int iFlag)
    : container(iContainer), link(iContainer->link), name(iName), flag(iFlag) {
  Expose(DUVISiListExplicit::ClassId(), new ListExplicitItf(this));
  Expose(LifeCycleObject::ClassId(), new ListLifeCycleItf(this));
  Expose(DUVISpecObject::ClassId(), new NamedSpecItf<ListObj>(this));
  Expose(DUVILinkableObject::ClassId(), new RemovableLinkItf<ListObj>(this));
  iContainer->WithdrawFrom(*this);
}

class ListFactoryItf : public DUVTearOff<DUVISiListFactory, DUVSiListContainer> {
public:
  using DUVTearOff::DUVTearOff;
  DUVBaseUnknown_var CreateList(const DUVUnicodeString& iName, int iType, int iFlag) override {
    if (DUV_FAULT_POINT("DUVISiListFactory::CreateList")) return DUVBaseUnknown_var();
    // Only type 2 with flag 0 or 1 makes a list; anything else gives a null handle and creates
    // nothing.
    if (iType != 2 || (iFlag != 0 && iFlag != 1)) return DUVBaseUnknown_var();
    const std::shared_ptr<DUVSiListContainer::State> state = DUVClashPlatformAccess::Of(_owner);
    // Adopt takes over the first reference; members keeps a second, so the list stays registered
    // after the caller drops its handle.
    DUVBaseUnknown_var list = DUVBaseUnknown_var::Adopt(new ListObj(state, iName, iFlag));
    state->members.push_back(list);
    return list;
  }
};

// --- Clash analyses ---

class ClashObj : public DUVSelfQuery<ClashObj> {
public:
  DUV_DECLARE_INTERFACE(ClashObj)
  ClashObj(const std::shared_ptr<DUVClashes::State>& iCollection, const DUVUnicodeString& iName);
  HRESULT Compute();
  DOM_Document Export(const DUVUnicodeString& iName, const DUVUnicodeString& iVersion) const;

  // Weak, so an analysis never keeps its collection alive.
  std::weak_ptr<DUVClashes::State> collection;
  std::shared_ptr<DUVClashDocumentLink> link;
  DUVUnicodeString name;
  // Filled through the setters of AClashItf and ITFClashItf and read by Compute.
  DUVClashSpec spec;
  // Selection 0 and selection 1; a null entry is skipped by Compute.
  ListObj_var selections[2];
  // Made once at construction and kept across computations, so GetResultFeature hands out the same
  // object each time.
  ResultObj_var result;
  bool removed = false;
};

class AClashItf : public DUVTearOff<DUVIAClash, ClashObj> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetComputationCase(int iCase) override {
    if (DUV_FAULT_POINT("DUVIAClash::SetComputationCase")) return E_FAIL;
    // Only the two known cases are accepted; an invalid case leaves the earlier one in place.
    if (iCase != DUVClashSpec::CaseAmongFirst && iCase != DUVClashSpec::CaseFirstAgainstSecond) return E_INVALIDARG;
    _owner->spec.computationCase = iCase;
    return S_OK;
  }
  HRESULT Compute() override {
    if (DUV_FAULT_POINT("DUVIAClash::Compute")) return E_FAIL;
    return _owner->Compute();
  }
};

class ITFClashItf : public DUVTearOff<DUVISiITFClash, ClashObj> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetTypeCode(int iTypeCode) override {
    if (DUV_FAULT_POINT("DUVISiITFClash::SetTypeCode")) return E_FAIL;
    // Only the two known type codes are accepted.
    if (iTypeCode != DUVClashSpec::TypeInterferences && iTypeCode != DUVClashSpec::TypeWithContacts)
      return E_INVALIDARG;
    _owner->spec.typeCode = iTypeCode;
    return S_OK;
  }
  HRESULT SetFlagWord(int iFlagWord) override {
    if (DUV_FAULT_POINT("DUVISiITFClash::SetFlagWord")) return E_FAIL;
    // The int is read through unsigned int, so with a 32-bit int, -1 becomes 4294967295.
    _owner->spec.flagWord = static_cast<unsigned long>(static_cast<unsigned int>(iFlagWord));
    return S_OK;
  }
  HRESULT SetDistance(double iDistance) override {
    if (DUV_FAULT_POINT("DUVISiITFClash::SetDistance")) return E_FAIL;
    // NaN, infinities and negative values are refused; zero is accepted.
    if (!std::isfinite(iDistance) || iDistance < 0) return E_INVALIDARG;
    _owner->spec.distance = iDistance;
    return S_OK;
  }
  HRESULT SetSelection(const DUVBaseUnknown_var& iList, int iIndex) override {
    if (DUV_FAULT_POINT("DUVISiITFClash::SetSelection")) return E_FAIL;
    if (iIndex != 0 && iIndex != 1) return E_INVALIDARG;
    ListObj_var list(iList.Get());
    // A null iList clears the selection; a non-null object that is not a list is refused and the
    // selection is left unchanged.
    if (iList && !list) return E_INVALIDARG;
    _owner->selections[iIndex] = list;
    return S_OK;
  }
  DUVIClashResult_var GetResultFeature() override {
    if (DUV_FAULT_POINT("DUVISiITFClash::GetResultFeature")) return DUVIClashResult_var();
    return DUVIClashResult_var(_owner->result.Get());
  }
};

class ExportItf : public DUVTearOff<DUVIDMUDBIntegration, ClashObj> {
public:
  using DUVTearOff::DUVTearOff;
  DOM_Document ExportToDOM(const DUVUnicodeString& iName, const DUVUnicodeString& iVersion, int iFlag) override {
    if (DUV_FAULT_POINT("DUVIDMUDBIntegration::ExportToDOM")) return DOM_Document();
    // Only flag 0 is accepted; any other gives a null document.
    if (iFlag != 0) return DOM_Document();
    return _owner->Export(iName, iVersion);
  }
};

class ClashLifeCycleItf : public DUVTearOff<LifeCycleObject, ClashObj> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT Remove(int iFlag) override {
    if (DUV_FAULT_POINT("LifeCycleObject::Remove")) return E_FAIL;
    if (iFlag != 0) return E_INVALIDARG;
    if (_owner->removed) return E_FAIL;
    _owner->removed = true;
    // The analysis lets its selections go with it; its last result stays readable through handles still held.
    ListObj_var gone[2] = {std::move(_owner->selections[0]), std::move(_owner->selections[1])};
    if (std::shared_ptr<DUVClashes::State> collection = _owner->collection.lock()) collection->Remove(_owner);
    return S_OK;
  }
};

ClashObj::ClashObj(const std::shared_ptr<DUVClashes::State>& iCollection, const DUVUnicodeString& iName)
    : collection(iCollection),
      link(iCollection->link),
      name(iName),
      result(ResultObj_var::Adopt(new ResultObj(iCollection->link, iName))) {
  Expose(DUVIAClash::ClassId(), new AClashItf(this));
  Expose(DUVISiITFClash::ClassId(), new ITFClashItf(this));
  Expose(DUVIDMUDBIntegration::ClassId(), new ExportItf(this));
  Expose(LifeCycleObject::ClassId(), new ClashLifeCycleItf(this));
  Expose(DUVISpecObject::ClassId(), new NamedSpecItf<ClashObj>(this));
  Expose(DUVILinkableObject::ClassId(), new RemovableLinkItf<ClashObj>(this));
  iCollection->WithdrawFrom(*this);
}

const char* KindText(DUVInterferenceKind iKind) {
  switch (iKind) {
    case DUVInterferenceKind::Clash:
      return strCLASH_KIND_CLASH;
    case DUVInterferenceKind::Contact:
      return strCLASH_KIND_CONTACT;
    case DUVInterferenceKind::Containment:
      return strCLASH_KIND_CONTAINMENT;
  }
  // Reached only for a value outside the three cases; it is written as a clash.
  return strCLASH_KIND_CLASH;
}

HRESULT ClashObj::Compute() {
  // A removed analysis fails without touching the pending specific flag.
  if (removed) return E_FAIL;
  // The flag is taken even when this computation later fails, and the failure is marked specific
  // too.
  const bool specific = gSpecificComputation.exchange(false);

  // The product table: each product once, selection 0 first, in list order.
  std::vector<DUVBaseUnknown_var> table;
  std::vector<DUVClashProduct> products;
  std::vector<std::size_t> chosen[2];
  for (int s = 0; s < 2; ++s) {
    if (!selections[s]) continue;
    for (const DUVBaseUnknown_var& element : selections[s]->elements) {
      std::size_t position = 0;
      while (position < table.size() && table[position].Get() != element.Get()) ++position;
      if (position == table.size()) {
        DUVClashProduct product;
        HRESULT hr = S_OK;
        std::string reason;
        // The first product that cannot be described fails the whole computation with its own
        // HRESULT, leaving a failed result with no interferences.
        if (!DUVDescribeClashProduct(element, product, hr, reason)) {
          result->SetFailed(DUVUnicodeString(reason), specific);
          return hr;
        }
        table.push_back(element);
        products.push_back(std::move(product));
      }
      chosen[s].push_back(position);
    }
  }

  std::vector<DUVInterference> found;
  std::vector<DUVUncheckedProduct> notChecked;
  try {
    // The geometry answers with indices into products, which match positions in table.
    found = DUVClashGeometry::Compute(products, chosen[0], chosen[1], spec, nullptr, &notChecked);
  } catch (const DUVError& e) {
    std::vector<const DUVClashProduct*> all;
    for (const DUVClashProduct& product : products) all.push_back(&product);
    // The message is stripped of the private copies of every product before it becomes the failure
    // message.
    result->SetFailed(DUVUnicodeString(DUVWithoutPrivateCopies(e.what(), all)), specific);
    return E_FAIL;
  }

  // Starts at 0; with a committed value of 1, clash depths are reported.
  int autoDepth = 0;
  DUVSettingRepository::CommittedValue("Clash", "AutoComputeDepth", autoDepth);
  std::vector<InterferenceData> items;
  items.reserve(found.size());
  for (const DUVInterference& f : found) {
    InterferenceData d;
    d.first = table[f.first];
    d.second = table[f.second];
    d.kind = KindText(f.kind);
    d.figure = f.figure;
    // Contacts and containments always carry their figure; a clash carries it only when
    // AutoComputeDepth is 1.
    d.hasFigure = f.kind != DUVInterferenceKind::Clash || autoDepth == 1;
    d.location.known = true;
    d.location.point = f.point;
    d.location.otherPoint = f.otherPoint;
    d.location.direction = f.direction;
    items.push_back(std::move(d));
  }
  std::vector<UncheckedData> unchecked;
  unchecked.reserve(notChecked.size());
  for (const DUVUncheckedProduct& u : notChecked)
    unchecked.push_back(
        {table[u.product], DUVUnicodeString(DUVWithoutPrivateCopies(u.reason, {&products[u.product]}))});
  result->SetComputed(std::move(items), std::move(unchecked), specific);
  return S_OK;
}

DOMString Text(const DUVUnicodeString& iText) { return DOMString(iText.ConvertToChar()); }

DOMString Number(double iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%f");
  // A coordinate a hair below zero is zero, not "-0.000000".
  if (text == "-0.000000") text = "0.000000";
  return Text(text);
}

DOMString Number(int iValue) {
  DUVUnicodeString text;
  text.BuildFromNum(iValue, "%d");
  return Text(text);
}

// Alias and PDM identifier of a product, empty when it has none.
void ProductTexts(const DUVBaseUnknown_var& iProduct, DUVUnicodeString& oAlias, DUVUnicodeString& oPDMId) {
  // Both are cleared first, so an object with neither gives two empty strings.
  oAlias = DUVUnicodeString();
  oPDMId = DUVUnicodeString();
  DUVIAlias_var alias(iProduct.Get());
  if (alias) oAlias = alias->GetAlias();
  DUVIProduct_var product(iProduct.Get());
  if (product) {
    DUVUnicodeString id;
    // The PDM identifier is taken only when the lookup succeeds.
    if (SUCCEEDED(DUVTarvProductStructureServices::GetPDMIdFromProduct(product.Get(), id))) oPDMId = id;
  }
}

// The location attributes of an interference: a clash's point ("X", "Y", "Z") and, with its depth, the depth's
// direction ("DirX", "DirY", "DirZ"); the two nearest points of a contact or a containment ("X1" ... "Z2").
void SetLocation(DOM_Element& ioElement, const InterferenceData& iData) {
  // An unknown location writes no coordinate attributes at all.
  if (!iData.location.known) return;
  const auto set = [&](const char* const(&iNames)[3], const std::array<double, 3>& iValues) {
    for (int k = 0; k < 3; ++k) ioElement.setAttribute(iNames[k], Number(iValues[static_cast<std::size_t>(k)]));
  };
  if (iData.kind == strCLASH_KIND_CLASH) {
    set(strCLASH_POINT, iData.location.point);
    // The direction is written only when the clash carries its depth.
    if (iData.hasFigure) set(strCLASH_DIRECTION, iData.location.direction);
  } else {
    set(strCLASH_FIRST_POINT, iData.location.point);
    set(strCLASH_SECOND_POINT, iData.location.otherPoint);
  }
}

DOM_Document ClashObj::Export(const DUVUnicodeString& iName, const DUVUnicodeString& iVersion) const {
  DOM_Document document = DOM_Document::createDocument();
  DOM_Element root = document.createElement(strCLASH_ELEMENT);
  // The version attribute is written only when one is given.
  if (!iVersion.IsNull()) root.setAttribute(strCLASH_VERSION, Text(iVersion));
  document.appendChild(root);

  DOM_Element clashResult = document.createElement(strCLASH_RESULT);
  // A null iName falls back to the analysis's own name.
  clashResult.setAttribute(strCLASH_NAME, Text(iName.IsNull() ? name : iName));
  clashResult.setAttribute(strCLASH_NB_INTERF, Number(static_cast<int>(result->interferences.size())));
  // The unchecked count is written only for a computed result; a failed or never-computed one has
  // none.
  if (result->status == strCLASH_STATUS_COMPUTED)
    clashResult.setAttribute(strCLASH_NB_UNCHECKED, Number(static_cast<int>(result->unchecked.size())));
  clashResult.setAttribute(strCLASH_STATUS, Text(result->status));
  // The message is written only for a failed result.
  if (result->status == strCLASH_STATUS_FAILED) clashResult.setAttribute(strCLASH_MESSAGE, Text(result->message));
  if (result->specific) clashResult.setAttribute(strCLASH_COMPUTATION, strCLASH_COMPUTATION_SPECIFIC);
  root.appendChild(clashResult);

  // Interferences go out in result order, and the unchecked products after all of them.
  for (const InterferenceObj_var& item : result->interferences) {
    const InterferenceData& d = item->data;
    DOM_Element element = document.createElement(strCLASH_INTERFERENCE);
    element.setAttribute(strCLASH_KIND, Text(d.kind));
    if (d.hasFigure) element.setAttribute(strCLASH_FIGURE, Number(d.figure));
    DUVUnicodeString alias, pdmId;
    ProductTexts(d.first, alias, pdmId);
    element.setAttribute(strCLASH_ALIAS1, Text(alias));
    element.setAttribute(strCLASH_PDMID1, Text(pdmId));
    ProductTexts(d.second, alias, pdmId);
    element.setAttribute(strCLASH_ALIAS2, Text(alias));
    element.setAttribute(strCLASH_PDMID2, Text(pdmId));
    SetLocation(element, d);
    for (const AttributeData& a : d.attributes) {
      DOM_Element attribute = document.createElement(strCLASH_ATTRIBUTE);
      attribute.setAttribute(strCLASH_ATTRIBUTE_NAME, Text(a.name));
      attribute.setAttribute(strCLASH_ATTRIBUTE_TYPE, Text(a.type));
      attribute.setAttribute(strCLASH_ATTRIBUTE_VALUE, Text(a.value));
      for (const DUVUnicodeString& v : a.values) {
        DOM_Element entry = document.createElement(strCLASH_ITEM);
        entry.setAttribute(strCLASH_ITEM_VALUE, Text(v));
        attribute.appendChild(entry);
      }
      element.appendChild(attribute);
    }
    clashResult.appendChild(element);
  }
  for (const UncheckedData& u : result->unchecked) {
    DOM_Element element = document.createElement(strCLASH_UNCHECKED);
    DUVUnicodeString alias, pdmId;
    ProductTexts(u.product, alias, pdmId);
    element.setAttribute(strCLASH_UNCHECKED_ALIAS, Text(alias));
    element.setAttribute(strCLASH_UNCHECKED_PDMID, Text(pdmId));
    element.setAttribute(strCLASH_UNCHECKED_REASON, Text(u.reason));
    clashResult.appendChild(element);
  }
  return document;
}

class AClashesItf : public DUVTearOff<DUVIAClashes, DUVClashes> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT AddClash(DUVIAClash_var& oClash) override {
    // Cleared first, so a failure leaves the caller with a null handle.
    oClash = nullptr;
    if (DUV_FAULT_POINT("DUVIAClashes::AddClash")) return E_FAIL;
    const std::shared_ptr<DUVClashes::State> state = DUVClashPlatformAccess::Of(_owner);
    DUVUnicodeString number;
    // Numbering starts at 1: the first analysis is "Clash.1".
    number.BuildFromNum(++state->named, "%d");
    DUVBaseUnknown_var clash = DUVBaseUnknown_var::Adopt(new ClashObj(state, DUVUnicodeString("Clash.") + number));
    // members keeps the analysis alive after the caller drops oClash.
    state->members.push_back(clash);
    oClash = DUVIAClash_var(clash.Get());
    return S_OK;
  }
  HRESULT Count(int& oCount) override {
    oCount = 0;
    if (DUV_FAULT_POINT("DUVIAClashes::Count")) return E_FAIL;
    oCount = DUVClashPlatformAccess::Of(_owner)->Size();
    return S_OK;
  }
};

// --- Interfaces on the document ---

class EditorItf : public DUVTearOff<DUVIEditor, DUVDocument> {
public:
  EditorItf(DUVDocument* iDocument, const DUVFrmEditor_var& iEditor) : DUVTearOff(iDocument), _editor(iEditor) {}
  DUVFrmEditor_var GetEditor() override {
    if (DUV_FAULT_POINT("DUVIEditor::GetEditor")) return DUVFrmEditor_var();
    return _editor;
  }

private:
  DUVFrmEditor_var _editor;
};

// Copies a record into the data of an interference; false when it lacks a product or has an unknown kind.
bool DataOf(const ResClash& iRecord, InterferenceData& oData) {
  // Nothing is copied when either product is missing or the kind is unknown.
  if (!iRecord.Product1 || !iRecord.Product2 || !KnownKind(iRecord.Kind)) return false;
  oData.first = DUVBaseUnknown_var(iRecord.Product1.Get());
  oData.second = DUVBaseUnknown_var(iRecord.Product2.Get());
  oData.kind = iRecord.Kind;
  oData.figure = iRecord.Figure;
  oData.hasFigure = iRecord.HasFigure != 0;
  oData.location.known = iRecord.HasLocation != 0;
  for (std::size_t k = 0; k < 3; ++k) {
    oData.location.point[k] = iRecord.Point1[k];
    oData.location.otherPoint[k] = iRecord.Point2[k];
    oData.location.direction[k] = iRecord.Direction[k];
  }
  // Attributes are 1-based; null entries are skipped.
  for (int i = 1; i <= iRecord.Attributes.Size(); ++i) {
    const ATTresClash* a = iRecord.Attributes[i];
    if (!a) continue;
    AttributeData attribute{a->AttrName, a->AttrType, a->AttrValue, {}};
    for (int k = 1; k <= a->AttrValues.Size(); ++k) attribute.values.push_back(a->AttrValues[k]);
    oData.attributes.push_back(std::move(attribute));
  }
  return true;
}

class ClashFactoryItf : public DUVTearOff<DUVIPrivateClashFactory, DUVDocument> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT ReimportClashes(DUVListPtrResClash iClashes, DUVIClashResult*& ioResult) override {
    if (DUV_FAULT_POINT("DUVIPrivateClashFactory::ReimportClashes")) return E_FAIL;
    if (!ioResult) return E_INVALIDARG;
    ResultObj_var result(static_cast<DUVBaseUnknown*>(ioResult));
    // The result must belong to this service and be linked to this document; a result of another
    // document, or of a document that is gone, is refused.
    if (!result || !result->link || result->link->document != _owner) return E_INVALIDARG;
    std::vector<InterferenceData> items;
    for (int i = 1; i <= iClashes.Size(); ++i) {
      const ResClash* record = iClashes[i];
      // Null records are skipped. One bad record refuses the whole list before the result is
      // touched, since Replace comes after the loop.
      if (!record) continue;
      InterferenceData d;
      if (!DataOf(*record, d)) return E_INVALIDARG;
      items.push_back(std::move(d));
    }
    // Only the interferences are replaced: status, message and unchecked products stay as they
    // were.
    result->Replace(std::move(items));
    return S_OK;
  }
};

std::shared_ptr<DUVClashDocumentLink> AnchorLink(DUVDocument* iDocument) {
  DUVVar<DUVIClashDocumentAnchor> anchor(static_cast<DUVBaseUnknown*>(iDocument));
  if (!anchor) {
    // The first call installs the anchor; later calls find it, so every registry of a document
    // shares one link.
    iDocument->AddInterface(DUVIClashDocumentAnchor::ClassId(), new AnchorItf(iDocument));
    anchor = DUVVar<DUVIClashDocumentAnchor>(static_cast<DUVBaseUnknown*>(iDocument));
  }
  return anchor->Link();
}

// The shared state of a new registry of the document behind iLink.
template <class State>
std::shared_ptr<State> MakeState(const std::shared_ptr<DUVClashDocumentLink>& iLink) {
  std::shared_ptr<State> state = std::make_shared<State>();
  state->link = iLink;
  return state;
}

}  // namespace

// --- DUVClashes ---

DUVClashes::DUVClashes(const std::shared_ptr<DUVClashDocumentLink>& iLink) : DUVSelfQuery(MakeState<State>(iLink)) {
  Expose(DUVIAClashes::ClassId(), new AClashesItf(this));
}

DUVClashes::~DUVClashes() = default;

// --- DUVSiListContainer ---

DUVSiListContainer::DUVSiListContainer(const std::shared_ptr<DUVClashDocumentLink>& iLink)
    : DUVSelfQuery(MakeState<State>(iLink)) {
  Expose(DUVISiListFactory::ClassId(), new ListFactoryItf(this));
}

DUVSiListContainer::~DUVSiListContainer() = default;

// --- Services ---

HRESULT DUVClashServices::Install(DUVDocument* iDocument) { return Install(iDocument, Options()); }

HRESULT DUVClashServices::Install(DUVDocument* iDocument, const Options& iOptions) {
  if (!iDocument) return E_INVALIDARG;
  const std::shared_ptr<DUVClashDocumentLink> link = AnchorLink(iDocument);
  // Each part is installed only when absent, so a second Install adds nothing already there.
  if (iOptions.clashes && !iDocument->GetTechnologicalObject("Clashes")) {
    DUVBaseUnknown_var clashes = DUVBaseUnknown_var::Adopt(new DUVClashes(link));
    iDocument->SetTechnologicalObject("Clashes", clashes);
  }
  if (iOptions.listContainer && !iDocument->FindContainer("DUVSimListCont")) {
    DUVBaseUnknown_var container = DUVBaseUnknown_var::Adopt(new DUVSiListContainer(link));
    iDocument->SetContainer("DUVSimListCont", container);
  }
  DUVFrmEditor_var editor(iDocument->GetEditor().Get());
  if (iOptions.editor && !editor) {
    editor = DUVFrmEditor_var::Adopt(DUVFrmEditor::Create());
    iDocument->SetEditor(DUVBaseUnknown_var(editor.Get()));
  }
  if (iOptions.editorInterface && !iDocument->Offers(DUVIEditor::ClassId())) {
    // The interface gets its own editor when the document has none; with the editor option off,
    // that editor is not set on the document.
    if (!editor) editor = DUVFrmEditor_var::Adopt(DUVFrmEditor::Create());
    iDocument->AddInterface(DUVIEditor::ClassId(), new EditorItf(iDocument, editor));
  }
  if (iOptions.clashFactory && !iDocument->Offers(DUVIPrivateClashFactory::ClassId()))
    iDocument->AddInterface(DUVIPrivateClashFactory::ClassId(), new ClashFactoryItf(iDocument));
  if (iOptions.settings) {
    const std::pair<const char*, const char*> settings[] = {{"Clash", "AutoComputeDepth"},
                                                            {"Knowledge", "ExtendedLanguage"}};
    for (const auto& s : settings) {
      DUVSettingRepository_var repository = DUVSettingRepository::Create(s.first);
      int value = 0;
      // A setting is defined as 0 only when it has no committed value, so an existing value is
      // kept.
      if (!repository->Committed(s.second, value)) repository->Define(s.second, 0);
    }
  }
  return S_OK;
}

DUVBaseUnknown_var DUVSiMuFindContainers(DUVDocument* iDocument, const DUVUnicodeString& iName,
                                         const char* iInterfaceName, int) {
  if (DUV_FAULT_POINT("DUVSiMuFindContainers")) return DUVBaseUnknown_var();
  if (!iDocument || !iInterfaceName) return DUVBaseUnknown_var();
  DUVBaseUnknown_var container = iDocument->FindContainer(iName);
  if (!container) return DUVBaseUnknown_var();
  // The interfaces a container may be asked for by name.
  if (DUVUnicodeString(iInterfaceName) == DUVISiListFactory::ClassName())
    return DUVISiListFactory_var(container.Get()) ? container : DUVBaseUnknown_var();
  return DUVBaseUnknown_var();
}

HRESULT DUVSiLaGeneralServices::GetInterferenceFromFeature(DUVISpecObject_var iFeature, DUVListPtrResClash& ioList) {
  if (DUV_FAULT_POINT("DUVSiLaGeneralServices::GetInterferenceFromFeature")) return E_FAIL;
  // Only results of this service are accepted; any other feature gives E_FAIL.
  ResultObj_var result(iFeature.Get());
  if (!result) return E_FAIL;
  // Every record is made before any is handed over, so that a failure hands over none.
  std::vector<std::unique_ptr<ResClash>> records;
  for (const InterferenceObj_var& item : result->interferences) {
    const InterferenceData& d = item->data;
    std::unique_ptr<ResClash> record(new ResClash());
    ProductTexts(d.first, record->Alias1, record->IdentPDM1);
    ProductTexts(d.second, record->Alias2, record->IdentPDM2);
    record->Product1 = d.first;
    record->Product2 = d.second;
    record->Kind = d.kind;
    record->Figure = d.figure;
    record->HasFigure = d.hasFigure ? 1 : 0;
    record->HasLocation = d.location.known ? 1 : 0;
    for (std::size_t k = 0; k < 3; ++k) {
      record->Point1[k] = d.location.point[k];
      record->Point2[k] = d.location.otherPoint[k];
      record->Direction[k] = d.location.direction[k];
    }
    for (const AttributeData& a : d.attributes) {
      std::unique_ptr<ATTresClash> attribute(new ATTresClash());
      attribute->AttrName = a.name;
      attribute->AttrType = a.type;
      attribute->AttrValue = a.value;
      for (const DUVUnicodeString& v : a.values) attribute->AttrValues.Append(v);
      record->Attributes.Append(attribute.get());
      // Released only after Append, so the record owns the attribute and its destructor deletes
      // it.
      attribute.release();
    }
    records.push_back(std::move(record));
  }
  for (std::unique_ptr<ResClash>& record : records) {
    ioList.Append(record.get());
    // From here ioList owns each record; the caller frees them, for example through CleanResClash
    // and delete.
    record.release();
  }
  // S_FALSE when the result has no interference, with ioList left untouched.
  return records.empty() ? S_FALSE : S_OK;
}

HRESULT DUVSiLaGeneralServices::CleanResClash(ResClash*& ioRecord) {
  if (DUV_FAULT_POINT("DUVSiLaGeneralServices::CleanResClash")) return E_FAIL;
  // A null record needs no cleaning and succeeds.
  if (!ioRecord) return S_OK;
  // Frees the attributes and drops the product handles; the record itself, its texts and numbers
  // stay with the caller.
  for (int i = ioRecord->Attributes.Size(); i >= 1; --i) delete ioRecord->Attributes[i];
  ioRecord->Attributes.RemoveAll();
  ioRecord->Product1 = nullptr;
  ioRecord->Product2 = nullptr;
  return S_OK;
}

// Marks only the next Compute of any analysis; a second call before it changes nothing.
void DUVSiMuXMLServices::SetSpecificComputation() { gSpecificComputation = true; }

// Reads the flag without taking it, so the pending mark stays for the next Compute.
bool DUVSiMuXMLServices::IsSpecificComputationPending() { return gSpecificComputation.load(); }
