// The platform object model: reference-counted objects, interfaces queried by identifier,
// and `..._var` handles that are null when the object lacks the interface.
//
// An interface is a class derived from DUVBaseUnknown that declares
//   static const DUVIID& ClassId();
// A platform object (DUVObject) offers interfaces through tear-offs that share its
// reference count; each interface can be withdrawn at run time (RemoveInterface), so that
// tests can build objects that lack any given interface.
#ifndef DUVBaseUnknown_H
#define DUVBaseUnknown_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Interface identifier: compared by address, named for messages.
struct DUV_API DUVIID {
  const char* name;
};
inline bool operator==(const DUVIID& a, const DUVIID& b) { return &a == &b; }
inline bool operator!=(const DUVIID& a, const DUVIID& b) { return &a != &b; }

// Declares the identifier of an interface inside its class body.
#define DUV_DECLARE_INTERFACE(Itf) \
public:                            \
  static const DUVIID& ClassId() { \
    static const DUVIID id{#Itf};  \
    return id;                     \
  }                                \
  static const char* ClassName() { return #Itf; }

class DUV_API DUVBaseUnknown {
public:
  DUV_DECLARE_INTERFACE(DUVBaseUnknown)

  // A new object has a reference count of 1, owned by its creator.
  DUVBaseUnknown() : _refCount(1) {}
  // Copies nothing but the type: the new object has its own count of 1.
  DUVBaseUnknown(const DUVBaseUnknown&) : _refCount(1) {}
  DUVBaseUnknown& operator=(const DUVBaseUnknown&) { return *this; }
  virtual ~DUVBaseUnknown() = default;

  // Adds a reference; answers the new count.
  virtual ULONG AddRef() { return ++_refCount; }
  // Drops a reference; the object deletes itself at 0. Answers the new count.
  virtual ULONG Release() {
    ULONG n = --_refCount;
    if (n == 0) delete this;
    return n;
  }
  // COM-style query: on success *oPtr holds a new reference (released by the caller).
  // The base answers only DUVBaseUnknown itself.
  virtual HRESULT QueryInterface(const DUVIID& iIID, void** oPtr);

private:
  std::atomic<ULONG> _refCount;
};

// Handle on an interface of an object: a counted reference, null when the object lacks it.
// Calling through a null handle raises DUVNullHandleError.
template <class I>
class DUVVar {
public:
  DUVVar() = default;
  DUVVar(std::nullptr_t) {}
  // Takes the interface on any object (a query; null when not offered). Does not adopt iObj's reference.
  DUVVar(DUVBaseUnknown* iObj) { Query(iObj); }
  DUVVar(const DUVVar& o) : _p(o._p) {
    if (_p) _p->AddRef();
  }
  DUVVar(DUVVar&& o) noexcept : _p(o._p) { o._p = nullptr; }
  // Takes the interface I on the object behind another handle.
  template <class J>
  DUVVar(const DUVVar<J>& o) {
    Query(o.Get());
  }
  ~DUVVar() { Reset(); }
  DUVVar& operator=(const DUVVar& o) {
    if (this != &o) {
      I* p = o._p;
      if (p) p->AddRef();
      Reset();
      _p = p;
    }
    return *this;
  }
  DUVVar& operator=(DUVVar&& o) noexcept {
    if (this != &o) {
      Reset();
      _p = o._p;
      o._p = nullptr;
    }
    return *this;
  }
  DUVVar& operator=(DUVBaseUnknown* iObj) {
    DUVVar tmp(iObj);
    return *this = std::move(tmp);
  }
  DUVVar& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  // Adopts a reference already held (for example one answered by QueryInterface).
  static DUVVar Adopt(I* iPtr) {
    DUVVar v;
    v._p = iPtr;
    return v;
  }

  I* operator->() const {
    if (!_p) throw DUVNullHandleError(I::ClassName());
    return _p;
  }
  I& operator*() const { return *operator->(); }
  I* Get() const { return _p; }
  explicit operator bool() const { return _p != nullptr; }
  bool operator!() const { return _p == nullptr; }
  friend bool operator==(const DUVVar& v, std::nullptr_t) { return v._p == nullptr; }
  friend bool operator!=(const DUVVar& v, std::nullptr_t) { return v._p != nullptr; }
  // Handles are equal when they reach the same object identity.
  template <class J>
  bool SameObject(const DUVVar<J>& o) const;

  void Reset() {
    if (_p) {
      I* p = _p;
      _p = nullptr;
      p->Release();
    }
  }

private:
  void Query(DUVBaseUnknown* iObj) {
    _p = nullptr;
    if (!iObj) return;
    void* out = nullptr;
    if (SUCCEEDED(iObj->QueryInterface(I::ClassId(), &out)) && out) _p = static_cast<I*>(out);
  }
  I* _p = nullptr;
};

typedef DUVVar<DUVBaseUnknown> DUVBaseUnknown_var;

template <class I>
template <class J>
bool DUVVar<I>::SameObject(const DUVVar<J>& o) const {
  DUVBaseUnknown_var a(static_cast<DUVBaseUnknown*>(_p)), b(static_cast<DUVBaseUnknown*>(o.Get()));
  return a.Get() == b.Get();
}

// A platform object with a table of interfaces. Interfaces are tear-off objects owned by
// the object; they forward their reference counting and queries to it. The object's identity
// (its DUVBaseUnknown) is the object itself.
class DUV_API DUVObject : public DUVBaseUnknown {
public:
  DUVObject() = default;
  DUVObject(const DUVObject&) = delete;
  DUVObject& operator=(const DUVObject&) = delete;
  ~DUVObject() override;

  HRESULT QueryInterface(const DUVIID& iIID, void** oPtr) override;

  // Withdraws an interface: later queries for it fail (existing handles stay valid).
  void RemoveInterface(const DUVIID& iIID);
  template <class I>
  void RemoveInterface() {
    RemoveInterface(I::ClassId());
  }
  // Offers a withdrawn interface again.
  void RestoreInterface(const DUVIID& iIID);
  // Whether the interface is currently offered.
  bool Offers(const DUVIID& iIID) const;

protected:
  // Registers a tear-off (adopted: deleted with the object) under an interface identifier.
  void Expose(const DUVIID& iIID, DUVBaseUnknown* iTearOff);

private:
  struct Entry {
    const DUVIID* iid;
    DUVBaseUnknown* tearOff;
    bool offered;
  };
  std::vector<Entry> _itfs;
};

// Base of a tear-off implementing interface I for an owner object: reference counting and
// queries go to the owner.
template <class I, class Owner>
class DUVTearOff : public I {
public:
  explicit DUVTearOff(Owner* iOwner) : _owner(iOwner) {}
  ULONG AddRef() override { return _owner->AddRef(); }
  ULONG Release() override { return _owner->Release(); }
  HRESULT QueryInterface(const DUVIID& iIID, void** oPtr) override { return _owner->QueryInterface(iIID, oPtr); }

protected:
  Owner* _owner;
};

// Base of a class that answers a query for its own identifier (Self::ClassId(), so that DUVVar<Self> reaches the
// object as Self) with itself and a new reference, and any other query as Base does.
template <class Self, class Base = DUVObject>
class DUV_API DUVSelfQuery : public Base {
public:
  using Base::Base;
  HRESULT QueryInterface(const DUVIID& iIID, void** oPtr) override {
    if (oPtr && iIID == Self::ClassId()) {
      this->AddRef();
      *oPtr = static_cast<Self*>(this);
      return S_OK;
    }
    return Base::QueryInterface(iIID, oPtr);
  }
};

#endif
