// Knowledge services of the platform: named types, attribute descriptions and the parameters that
// carry a product's knowledge attributes.
//
// Types are shared objects of the dictionary (DUVParmDictionary). A parameter has a name, a type and a
// value; its text form depends on the type: "String" and other text types keep the text as given,
// "Real" prints the shortest text that reads back to the same double, dimension types ("Length", "Angle",
// ...) print the number followed by their unit ("12.5mm"), "Integer" prints a decimal, "Boolean" prints
// "true" or "false". A text that does not fit the type is refused with a raised DUVError.
//
// Text on the automation interfaces (names DUVIA...) passes as system wide strings (BSTR): arguments stay
// the caller's, strings handed back belong to the caller (SysFreeString).
#ifndef DUVKnowledgeTypes_H
#define DUVKnowledgeTypes_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <memory>

// A knowledge type as the dictionary hands it out.
class DUV_API DUVICkeType : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVICkeType)
  // The type's name ("String", "Real", "Length", ...).
  virtual DUVUnicodeString Name() = 0;
};
typedef DUVVar<DUVICkeType> DUVICkeType_var;

// A knowledge type as objects are typed with it (DUVIDynamicAttributes::SetType, DUVIInstance::GetType).
class DUV_API DUVIType : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIType)
  // The type's name.
  virtual DUVUnicodeString Name() = 0;
};
typedef DUVVar<DUVIType> DUVIType_var;

// The dictionary of knowledge types. Knows "String", "Real", "Integer", "Boolean", "List", "Feature",
// the dimension types "Length" (mm), "Angle" (deg), "Area" (mm2), "Volume" (mm3), "Mass" (kg),
// "Time" (s), and the product types "Product", "Part" and "Component".
class DUV_API DUVParmDictionary {
public:
  // The type of that name (exact, case-sensitive), or null when the dictionary has none.
  static DUVICkeType_var FindType(const DUVUnicodeString& iName);
  // Lets a session know a text type of its own: answers the type of that name, adding it when new.
  static DUVICkeType_var AddType(const DUVUnicodeString& iName);
  // A new text type that the dictionary does not list: the type of objects named at run time
  // (a shape representation is typed by its name).
  static DUVICkeType_var CreateUnlistedType(const DUVUnicodeString& iName);
};

// Description of one knowledge attribute of an object: its name and its type (null when unknown).
class DUV_API DUVAttributeInfos {
public:
  // An unnamed attribute without type.
  DUVAttributeInfos() = default;
  // The description of the attribute iName of type iType (null when untyped).
  DUVAttributeInfos(const DUVUnicodeString& iName, const DUVICkeType_var& iType) : _name(iName), _type(iType) {}
  // The attribute's name.
  const DUVUnicodeString& Name() const { return _name; }
  // The attribute's type; null when the attribute has none.
  const DUVICkeType_var& Type() const { return _type; }

private:
  DUVUnicodeString _name;
  DUVICkeType_var _type;
};

// 1-based list of attribute descriptions.
class DUV_API DUVListValDUVAttributeInfos : public DUVListVal<DUVAttributeInfos> {
public:
  using DUVListVal<DUVAttributeInfos>::DUVListVal;
};

// The value of an attribute, as DUVIInstance::GetValue answers it.
class DUV_API DUVIValue : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIValue)
  // The value's name (its attribute's name).
  virtual DUVUnicodeString Name() = 0;
  // The text form of the value (see the top of this file).
  virtual DUVUnicodeString ValueText() = 0;
  // The value's type (never null for a parameter).
  virtual DUVICkeType_var Type() = 0;
};
typedef DUVVar<DUVIValue> DUVIValue_var;

// A knowledge parameter, automation side. Also offers DUVIValue.
class DUV_API DUVIAParameter : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAParameter)
  // Sets the value from its text form. Raises DUVError when the text does not fit the type.
  virtual HRESULT SetValueText(const unsigned short* iText) = 0;
  // New system wide string (caller frees) with the text form of the value.
  virtual HRESULT ValueText(BSTR& oText) = 0;
  // New system wide string (caller frees) with the parameter's name.
  virtual HRESULT Name(BSTR& oName) = 0;
  // Name of the parameter's type.
  virtual DUVUnicodeString TypeName() = 0;
};
typedef DUVVar<DUVIAParameter> DUVIAParameter_var;

// The parameter collection of a product, automation side. Each Create... answers the new parameter
// (a new reference in oParameter, null on failure). Names need not be unique: lookups take the first.
class DUV_API DUVIAParameters : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAParameters)
  // A "String" parameter with its initial text.
  virtual HRESULT CreateString(const unsigned short* iName, const unsigned short* iValue,
                               DUVIAParameter_var& oParameter) = 0;
  // A "Real" parameter.
  virtual HRESULT CreateReal(const unsigned short* iName, double iValue, DUVIAParameter_var& oParameter) = 0;
  // An "Integer" parameter.
  virtual HRESULT CreateInteger(const unsigned short* iName, int iValue, DUVIAParameter_var& oParameter) = 0;
  // A "Boolean" parameter.
  virtual HRESULT CreateBoolean(const unsigned short* iName, bool iValue, DUVIAParameter_var& oParameter) = 0;
  // A parameter of the named type, valued iValue (numeric types) or empty (others).
  // Raises DUVError when the dictionary does not know the type.
  virtual HRESULT CreateTypedParameter(const unsigned short* iName, const unsigned short* iTypeName, double iValue,
                                       DUVIAParameter_var& oParameter) = 0;
  // Number of parameters.
  virtual HRESULT Count(int& oCount) = 0;
  // Parameter at a 1-based position (E_FAIL and null outside 1..Count).
  virtual HRESULT Item(int iIndex, DUVIAParameter_var& oParameter) = 0;
};
typedef DUVVar<DUVIAParameters> DUVIAParameters_var;

// A concrete parameter collection: the object behind DUVIAParameters, reached with DUVVar<DUVParameterSet>.
// It also holds declared attributes that have no value yet; the automation Count and Item see parameters only.
class DUV_API DUVParameterSet : public DUVSelfQuery<DUVParameterSet> {
public:
  DUV_DECLARE_INTERFACE(DUVParameterSet)
  // A new empty collection with a count of 1 (the caller releases it).
  static DUVParameterSet* Create();

  // Number of attributes (parameters and declared attributes).
  int Size() const;
  // Value of the first parameter named iName (null when there is none).
  DUVIValue_var Find(const DUVUnicodeString& iName) const;
  // Value of the attribute at a 1-based position (null outside 1..Size() or for a declared attribute).
  DUVIValue_var At(int iIndex) const;
  // Declares an attribute without value (iType may be null): listed, but GetValue finds nothing.
  void Declare(const DUVUnicodeString& iName, const DUVICkeType_var& iType);
  // Appends the description of every attribute, parameters and declared ones, in creation order.
  void ListAttributes(DUVListValDUVAttributeInfos& oList) const;

  // The collection's state (defined with the implementation).
  struct Impl;

private:
  DUVParameterSet();
  ~DUVParameterSet() override;
  std::unique_ptr<Impl> _impl;
  friend struct DUVParameterSetAccess;
};
typedef DUVVar<DUVParameterSet> DUVParameterSet_var;

#endif
