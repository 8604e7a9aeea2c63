/*
 * Lists answer positions counted from 1, and Locate gives the first matching position or 0 when
 * none matches. DUVRawCollPV holds untyped pointers in a vector and checks each position, raising
 * DUVIndexError outside 1..Size().
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"

int DUVListValDUVUnicodeString::Locate(const DUVUnicodeString& iValue) const {
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i] == iValue) return static_cast<int>(i) + 1;
  return 0;
}

int DUVListValDUVBaseUnknown_var::Locate(const DUVBaseUnknown_var& iValue) const {
  // Matched by SameObject rather than by pointer.
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i].SameObject(iValue)) return static_cast<int>(i) + 1;
  return 0;
}

DUVRawCollPV::DUVRawCollPV(int iSizeHint) {
  // A hint of 0 or less reserves nothing.
  if (iSizeHint > 0) _items.reserve(static_cast<size_t>(iSizeHint));
}

DUVRawCollPV::~DUVRawCollPV() = default;

void DUVRawCollPV::Check(int iPos) const {
  // With 3 items, positions 1 to 3 pass, while 0 and 4 raise.
  if (iPos < 1 || iPos > Size()) throw DUVIndexError("DUVRawCollPV", iPos, Size());
}

void*& DUVRawCollPV::operator[](int iPos) {
  Check(iPos);
  return _items[static_cast<size_t>(iPos - 1)];
}

void* DUVRawCollPV::operator[](int iPos) const {
  Check(iPos);
  return _items[static_cast<size_t>(iPos - 1)];
}

void DUVRawCollPV::RemovePosition(int iPos) {
  Check(iPos);
  // Later items move down one position.
  _items.erase(_items.begin() + (iPos - 1));
}

int DUVRawCollPV::Locate(const void* iPtr) const {
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i] == iPtr) return static_cast<int>(i) + 1;
  return 0;
}
