/*
 * Interface queries work in two ways here. The base object answers only its own class id.
 * DUVObject also keeps a list of interface ids, each with the tear-off it hands out and whether
 * that interface is offered now, and it owns those tear-offs. A successful query adds a reference
 * and fills the pointer.
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"

HRESULT DUVBaseUnknown::QueryInterface(const DUVIID& iIID, void** oPtr) {
  if (!oPtr) return E_FAIL;
  if (iIID == DUVBaseUnknown::ClassId()) {
    AddRef();
    *oPtr = this;
    return S_OK;
  }
  *oPtr = nullptr;
  return E_NOINTERFACE;
}

DUVObject::~DUVObject() {
  // Every tear-off goes with the object, including those currently removed from offer.
  for (Entry& e : _itfs) delete e.tearOff;
}

HRESULT DUVObject::QueryInterface(const DUVIID& iIID, void** oPtr) {
  if (!oPtr) return E_FAIL;
  *oPtr = nullptr;
  if (iIID == DUVBaseUnknown::ClassId()) {
    AddRef();
    *oPtr = static_cast<DUVBaseUnknown*>(this);
    return S_OK;
  }
  for (Entry& e : _itfs) {
    if (*e.iid == iIID) {
      // A removed interface ends the search and is answered as missing, though its tear-off is
      // still held.
      if (!e.offered) return E_NOINTERFACE;
      AddRef();
      *oPtr = e.tearOff;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

void DUVObject::Expose(const DUVIID& iIID, DUVBaseUnknown* iTearOff) {
  for (Entry& e : _itfs) {
    if (*e.iid == iIID) {
      delete e.tearOff;
      e.tearOff = iTearOff;
      e.offered = true;
      return;
    }
  }
  // The id is kept by address, so it must outlive the object.
  _itfs.push_back(Entry{&iIID, iTearOff, true});
}

void DUVObject::RemoveInterface(const DUVIID& iIID) {
  for (Entry& e : _itfs)
    if (*e.iid == iIID) e.offered = false;
}

void DUVObject::RestoreInterface(const DUVIID& iIID) {
  for (Entry& e : _itfs)
    if (*e.iid == iIID) e.offered = true;
}

bool DUVObject::Offers(const DUVIID& iIID) const {
  if (iIID == DUVBaseUnknown::ClassId()) return true;
  for (const Entry& e : _itfs)
    if (*e.iid == iIID) return e.offered;
  return false;
}
