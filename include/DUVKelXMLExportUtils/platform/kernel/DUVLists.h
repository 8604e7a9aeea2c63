// The platform's 1-based lists: value lists (strings, object handles) and pointer lists.
// An index outside 1..Size() raises DUVIndexError instead of reading past the end.
#ifndef DUVLists_H
#define DUVLists_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <vector>

// Value list of T, 1-based.
template <class T>
class DUVListVal {
public:
  DUVListVal() = default;
  explicit DUVListVal(int iSizeHint) {
    if (iSizeHint > 0) _items.reserve(static_cast<size_t>(iSizeHint));
  }
  virtual ~DUVListVal() = default;

  int Size() const { return static_cast<int>(_items.size()); }
  void Append(const T& iValue) { _items.push_back(iValue); }
  void Append(const DUVListVal& iOther) { _items.insert(_items.end(), iOther._items.begin(), iOther._items.end()); }
  // Inserts before position iPos (1..Size()+1).
  void InsertAt(int iPos, const T& iValue) {
    Check(iPos, Size() + 1);
    _items.insert(_items.begin() + (iPos - 1), iValue);
  }
  T& operator[](int iPos) {
    Check(iPos, Size());
    return _items[static_cast<size_t>(iPos - 1)];
  }
  const T& operator[](int iPos) const {
    Check(iPos, Size());
    return _items[static_cast<size_t>(iPos - 1)];
  }
  void RemovePosition(int iPos) {
    Check(iPos, Size());
    _items.erase(_items.begin() + (iPos - 1));
  }
  void RemoveAll() { _items.clear(); }

protected:
  static void Check(int iPos, int iMax) {
    if (iPos < 1 || iPos > iMax) throw DUVIndexError("DUVListVal", iPos, iMax);
  }
  std::vector<T> _items;
};

// 1-based list of platform strings.
class DUV_API DUVListValDUVUnicodeString : public DUVListVal<DUVUnicodeString> {
public:
  using DUVListVal<DUVUnicodeString>::DUVListVal;
  // Position (1-based) of the first entry equal to iValue, or 0 when absent.
  int Locate(const DUVUnicodeString& iValue) const;
};

// 1-based list of object handles.
class DUV_API DUVListValDUVBaseUnknown_var : public DUVListVal<DUVBaseUnknown_var> {
public:
  using DUVListVal<DUVBaseUnknown_var>::DUVListVal;
  // Position of the first handle on the same object identity as iValue, or 0.
  int Locate(const DUVBaseUnknown_var& iValue) const;
};

// Typed 1-based list of interface handles (for example DUVListValDUVISpecObject_var).
template <class I>
class DUVListValVar : public DUVListVal<DUVVar<I>> {
public:
  using DUVListVal<DUVVar<I>>::DUVListVal;
};

// Untyped 1-based list of pointers; entries may be null. Owns none of them.
class DUV_API DUVRawCollPV {
public:
  explicit DUVRawCollPV(int iSizeHint = 0);
  DUVRawCollPV(const DUVRawCollPV&) = default;
  DUVRawCollPV& operator=(const DUVRawCollPV&) = default;
  virtual ~DUVRawCollPV();

  int Size() const { return static_cast<int>(_items.size()); }
  void Append(void* iPtr) { _items.push_back(iPtr); }
  void*& operator[](int iPos);
  void* operator[](int iPos) const;
  void RemovePosition(int iPos);
  void RemoveAll() { _items.clear(); }
  // Position of the first entry equal to iPtr, or 0.
  int Locate(const void* iPtr) const;

private:
  void Check(int iPos) const;
  std::vector<void*> _items;
};

// Typed pointer list over DUVRawCollPV: operator[] answers T*.
template <class T>
class DUVListPtr : public DUVRawCollPV {
public:
  explicit DUVListPtr(int iSizeHint = 0) : DUVRawCollPV(iSizeHint) {}
  T*& operator[](int iPos) { return reinterpret_cast<T*&>(DUVRawCollPV::operator[](iPos)); }
  T* operator[](int iPos) const { return static_cast<T*>(DUVRawCollPV::operator[](iPos)); }
};

#endif
