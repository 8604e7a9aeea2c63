// Knowledge types, the type dictionary and parameters.
#include "DUVKelXMLExportUtils/platform/product/DUVKnowledgeTypes.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// How a type reads and prints its values.
enum class Kind { Text, Real, Integer, Boolean, List };

class KnowledgeType;

// A tear-off giving the DUVICkeType view of a KnowledgeType. It and TypeItf both answer the
// owner's name.
class CkeTypeItf : public DUVTearOff<DUVICkeType, KnowledgeType> {
public:
  using DUVTearOff::DUVTearOff;
  DUVUnicodeString Name() override;
};

class TypeItf : public DUVTearOff<DUVIType, KnowledgeType> {
public:
  using DUVTearOff::DUVTearOff;
  DUVUnicodeString Name() override;
};

// A knowledge type: a name, a kind, and for dimension types a unit.
class KnowledgeType : public DUVSelfQuery<KnowledgeType> {
public:
  DUV_DECLARE_INTERFACE(DUVKnowledgeType)
  KnowledgeType(const DUVUnicodeString& iName, Kind iKind, const char* iUnit) : name(iName), kind(iKind), unit(iUnit) {
    // Each type answers both interfaces, each through its own tear-off reading the same fields.
    Expose(DUVICkeType::ClassId(), new CkeTypeItf(this));
    Expose(DUVIType::ClassId(), new TypeItf(this));
  }
  // The fields are const, so a type shared through the dictionary never changes after
  // construction.
  const DUVUnicodeString name;
  const Kind kind;
  const std::string unit;
};

DUVUnicodeString CkeTypeItf::Name() { return _owner->name; }
DUVUnicodeString TypeItf::Name() { return _owner->name; }

// The concrete type behind any type handle (null when the object is not one of ours).
KnowledgeType* TypeOf(DUVBaseUnknown* iObj) {
  if (!iObj) return nullptr;
  void* p = nullptr;
  if (FAILED(iObj->QueryInterface(KnowledgeType::ClassId(), &p)) || !p) return nullptr;
  KnowledgeType* t = static_cast<KnowledgeType*>(p);
  t->Release();  // the dictionary or the caller's handle keeps the type alive
  return t;
}

// A process-wide table of named types, filled with the built-in types on first use. LookUp and
// AddType take the lock before touching it.
struct Dictionary {
  std::mutex lock;
  std::map<DUVUnicodeString, DUVICkeType_var> types;

  Dictionary() {
    struct Builtin {
      const char* name;
      Kind kind;
      const char* unit;
    } builtins[] = {{"String", Kind::Text, ""},     {"Real", Kind::Real, ""},     {"Integer", Kind::Integer, ""},
                    {"Boolean", Kind::Boolean, ""}, {"List", Kind::List, ""},     {"Feature", Kind::Text, ""},
                    {"Length", Kind::Real, "mm"},   {"Angle", Kind::Real, "deg"}, {"Area", Kind::Real, "mm2"},
                    {"Volume", Kind::Real, "mm3"},  {"Mass", Kind::Real, "kg"},   {"Time", Kind::Real, "s"},
                    {"Product", Kind::Text, ""},    {"Part", Kind::Text, ""},     {"Component", Kind::Text, ""}};
    // Dimension types read and print with their unit: a Length parameter holding 12.5 prints as
    // "12.5mm".
    for (const Builtin& b : builtins) Add(b.name, b.kind, b.unit);
  }
  DUVICkeType_var Add(const DUVUnicodeString& iName, Kind iKind, const char* iUnit) {
    // operator[] inserts an empty slot for a new name, so a type is built only when the name is
    // absent. A name already present answers the existing type unchanged, whatever kind the caller
    // asked for.
    DUVICkeType_var& slot = types[iName];
    if (!slot) {
      KnowledgeType* t = new KnowledgeType(iName, iKind, iUnit);
      slot = DUVICkeType_var(static_cast<DUVBaseUnknown*>(t));
      // Releasing the creator's reference leaves the slot's handle as the one that keeps the type
      // alive.
      t->Release();
    }
    return slot;
  }
};

Dictionary& Dict() {
  // Built on the first call; C++ makes this initialisation run once, even with concurrent callers.
  static Dictionary d;
  return d;
}

// A null BSTR gives an empty string.
std::string FromBSTR(const unsigned short* iText) {
  DUVUnicodeString s;
  s.BuildFromBSTR(iText);
  return s.ToStdString();
}

BSTR ToBSTR(const DUVUnicodeString& iText) {
  BSTR b = nullptr;
  iText.ConvertToBSTR(&b);
  return b;
}

std::string Trim(const std::string& s) {
  // Only spaces and tabs are trimmed, and all-blank text gives an empty string.
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Shortest text that reads back to the same double.
std::string PrintReal(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A number, optionally followed by the type's unit ("12.5", "12.5mm", "12.5 mm"). False when it does not read.
bool ReadReal(const std::string& iText, const std::string& iUnit, double& oValue) {
  std::string t = Trim(iText);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars takes no leading '+', so one is skipped here: "+3" reads as 3, while "++3" does not
  // read.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, oValue);
  // Out-of-range text such as "1e400" gives an error code and is refused.
  if (r.ec != std::errc() || r.ptr == b) return false;
  std::string rest = Trim(std::string(r.ptr, e));
  // Any text after the number must be exactly the unit, after trimming. With unit "mm", "12.5 mm"
  // reads as 12.5; "12.5 cm" is refused, and so is "12.5mm" for a type with no unit.
  return rest.empty() || (!iUnit.empty() && rest == iUnit);
}

bool ReadInteger(const std::string& iText, int& oValue) {
  std::string t = Trim(iText);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, oValue);
  // The whole text must be the number: "12x" and empty or all-blank text are refused, and text
  // beyond the int range fails in from_chars.
  return r.ec == std::errc() && r.ptr == e && b != e;
}

class Parameter;

class AParameterItf : public DUVTearOff<DUVIAParameter, Parameter> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT SetValueText(const unsigned short* iText) override;
  HRESULT ValueText(BSTR& oText) override;
  HRESULT Name(BSTR& oName) override;
  DUVUnicodeString TypeName() override;
};

class ValueItf : public DUVTearOff<DUVIValue, Parameter> {
public:
  using DUVTearOff::DUVTearOff;
  DUVUnicodeString Name() override;
  DUVUnicodeString ValueText() override;
  DUVICkeType_var Type() override;
};

// A named, typed value.
class Parameter : public DUVObject {
public:
  Parameter(const DUVUnicodeString& iName, const DUVICkeType_var& iType) : name(iName), type(iType) {
    Expose(DUVIAParameter::ClassId(), new AParameterItf(this));
    Expose(DUVIValue::ClassId(), new ValueItf(this));
  }

  // Requires type to hold a KnowledgeType, because TypeOf answers null for anything else and this
  // dereferences its result.
  KnowledgeType& Type() const { return *TypeOf(type.Get()); }

  void SetNumber(double iValue) {
    switch (Type().kind) {
      case Kind::Real:
        real = iValue;
        break;
      case Kind::Integer:
        // The test is written so that NaN fails it too and is refused. 3e9 is refused, while 2.7
        // passes and the cast cuts it to 2.
        if (!(iValue >= INT_MIN && iValue <= INT_MAX)) Refuse(PrintReal(iValue));
        integer = static_cast<int>(iValue);
        break;
      case Kind::Boolean:
        // Any non-zero number, NaN included, sets true.
        boolean = iValue != 0.0;
        break;
      case Kind::Text:
      // Text and List types keep no number, so the value is dropped without error.
      case Kind::List:
        break;
    }
  }

  void SetText(const std::string& iText) {
    const KnowledgeType& t = Type();
    switch (t.kind) {
      case Kind::Text:
        text = iText;
        return;
      case Kind::Real: {
        double v = 0;
        // Refuse throws, so the stored value is replaced only by a value that read.
        if (!ReadReal(iText, t.unit, v)) Refuse(iText);
        real = v;
        return;
      }
      case Kind::Integer: {
        int v = 0;
        if (!ReadInteger(iText, v)) Refuse(iText);
        integer = v;
        return;
      }
      case Kind::Boolean:
        // Only the exact lowercase words are taken, with no trimming: "True" and " true" are
        // refused.
        if (iText == "true") boolean = true;
        else if (iText == "false") boolean = false;
        else Refuse(iText);
        return;
      case Kind::List:
        // List values cannot be set from text, so this case always throws.
        Refuse(iText);
    }
  }

  std::string Text() const {
    const KnowledgeType& t = Type();
    switch (t.kind) {
      case Kind::Text:
        return text;
      case Kind::Real:
        // The unit follows with no space, a form that ReadReal reads back for the same type.
        return PrintReal(real) + t.unit;
      case Kind::Integer:
        return std::to_string(integer);
      case Kind::Boolean:
        return boolean ? "true" : "false";
      case Kind::List:
        // List parameters hold no value and print as empty text.
        break;
    }
    return std::string();
  }

  [[noreturn]] void Refuse(const std::string& iText) const {
    // An example message: parameter "w" of type Integer: "abc" is not a valid value.
    throw DUVError("parameter \"" + name.ToStdString() + "\" of type " + Type().name.ToStdString() + ": \"" + iText +
                   "\" is not a valid value");
  }

  const DUVUnicodeString name;
  const DUVICkeType_var type;
  // Only the field that matches the type's kind is used; the others keep their defaults.
  std::string text;
  double real = 0.0;
  int integer = 0;
  bool boolean = false;
};

HRESULT AParameterItf::SetValueText(const unsigned short* iText) {
  if (DUV_FAULT_POINT("DUVIAParameter::SetValueText")) return E_FAIL;
  // A refused value leaves this call as a thrown DUVError, not as an HRESULT.
  _owner->SetText(FromBSTR(iText));
  return S_OK;
}
HRESULT AParameterItf::ValueText(BSTR& oText) {
  // oText is cleared first, so a failing call hands back no stale string.
  oText = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameter::ValueText")) return E_FAIL;
  oText = ToBSTR(DUVUnicodeString(_owner->Text()));
  return S_OK;
}
HRESULT AParameterItf::Name(BSTR& oName) {
  oName = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameter::Name")) return E_FAIL;
  oName = ToBSTR(_owner->name);
  return S_OK;
}
DUVUnicodeString AParameterItf::TypeName() { return _owner->Type().name; }

DUVUnicodeString ValueItf::Name() { return _owner->name; }
DUVUnicodeString ValueItf::ValueText() { return DUVUnicodeString(_owner->Text()); }
DUVICkeType_var ValueItf::Type() { return _owner->type; }

class ParametersItf : public DUVTearOff<DUVIAParameters, DUVParameterSet> {
public:
  using DUVTearOff::DUVTearOff;
  HRESULT CreateString(const unsigned short* iName, const unsigned short* iValue,
                       DUVIAParameter_var& oParameter) override;
  HRESULT CreateReal(const unsigned short* iName, double iValue, DUVIAParameter_var& oParameter) override;
  HRESULT CreateInteger(const unsigned short* iName, int iValue, DUVIAParameter_var& oParameter) override;
  HRESULT CreateBoolean(const unsigned short* iName, bool iValue, DUVIAParameter_var& oParameter) override;
  HRESULT CreateTypedParameter(const unsigned short* iName, const unsigned short* iTypeName, double iValue,
                               DUVIAParameter_var& oParameter) override;
  HRESULT Count(int& oCount) override;
  HRESULT Item(int iIndex, DUVIAParameter_var& oParameter) override;
};

}  // namespace

// The type of that name in the dictionary, or null.
static DUVICkeType_var LookUp(const DUVUnicodeString& iName) {
  Dictionary& d = Dict();
  std::lock_guard<std::mutex> g(d.lock);
  auto it = d.types.find(iName);
  return it == d.types.end() ? DUVICkeType_var() : it->second;
}

// Entries keep the order of creation and declaration, and the same name may appear more than once.
struct DUVParameterSet::Impl {
  // One attribute: a parameter (value set) or a declared attribute (no value, maybe no type).
  struct Entry {
    DUVUnicodeString name;
    DUVICkeType_var type;
    DUVBaseUnknown_var parameter;
  };
  std::vector<Entry> entries;

  // Adds a new parameter of a type of the dictionary and answers it (the collection holds it).
  Parameter* Add(const DUVUnicodeString& iName, const DUVICkeType_var& iType) {
    Parameter* p = new Parameter(iName, iType);
    // The entry's handle holds the new parameter, so the raw pointer answered stays valid as long
    // as the entry does.
    entries.push_back(Entry{iName, iType, DUVBaseUnknown_var::Adopt(p)});
    return p;
  }
  Parameter* Add(const unsigned short* iName, const char* iType) {
    DUVUnicodeString name;
    name.BuildFromBSTR(iName);
    // The type is found by name in the dictionary; a name missing from it gives a null type.
    return Add(name, LookUp(iType));
  }
  // The parameter of the iIndex-th (1-based) entry that has one.
  DUVBaseUnknown_var NthParameter(int iIndex) const {
    for (const Entry& e : entries)
      if (e.parameter && --iIndex == 0) return e.parameter;
    return DUVBaseUnknown_var();
  }
  int NbParameters() const {
    int n = 0;
    for (const Entry& e : entries) n += e.parameter ? 1 : 0;
    return n;
  }
};

DUVICkeType_var DUVParmDictionary::FindType(const DUVUnicodeString& iName) {
  if (DUV_FAULT_POINT("DUVParmDictionary::FindType")) return DUVICkeType_var();
  // When the fault point fires, this answers null, as for an unknown name.
  return LookUp(iName);
}

DUVICkeType_var DUVParmDictionary::AddType(const DUVUnicodeString& iName) {
  Dictionary& d = Dict();
  std::lock_guard<std::mutex> g(d.lock);
  // A new name becomes a Text type with no unit.
  return d.Add(iName, Kind::Text, "");
}

DUVICkeType_var DUVParmDictionary::CreateUnlistedType(const DUVUnicodeString& iName) {
  // The type is not entered in the dictionary, so LookUp and FindType do not find it by name.
  // Parameters built on it still work, because their type is read from the object itself.
  KnowledgeType* t = new KnowledgeType(iName, Kind::Text, "");
  DUVICkeType_var v(static_cast<DUVBaseUnknown*>(t));
  t->Release();
  return v;
}

DUVParameterSet* DUVParameterSet::Create() { return new DUVParameterSet(); }

DUVParameterSet::DUVParameterSet() : _impl(new Impl) { Expose(DUVIAParameters::ClassId(), new ParametersItf(this)); }

DUVParameterSet::~DUVParameterSet() = default;

// Counts every entry, declared attributes included, whereas the interface's Count counts
// parameters only.
int DUVParameterSet::Size() const { return static_cast<int>(_impl->entries.size()); }

DUVIValue_var DUVParameterSet::Find(const DUVUnicodeString& iName) const {
  for (const Impl::Entry& e : _impl->entries)
    if (e.parameter && e.name == iName) return DUVIValue_var(e.parameter);
  return DUVIValue_var();
}

DUVIValue_var DUVParameterSet::At(int iIndex) const {
  if (iIndex < 1 || iIndex > Size()) return DUVIValue_var();
  // Indexes all entries, so the index of a declared attribute answers a null handle.
  return DUVIValue_var(_impl->entries[static_cast<size_t>(iIndex - 1)].parameter);
}

void DUVParameterSet::Declare(const DUVUnicodeString& iName, const DUVICkeType_var& iType) {
  // A declared attribute appears in ListAttributes but not in Find, Count or Item.
  _impl->entries.push_back(Impl::Entry{iName, iType, DUVBaseUnknown_var()});
}

void DUVParameterSet::ListAttributes(DUVListValDUVAttributeInfos& oList) const {
  // Appends to oList in entry order, declared attributes included, without clearing what oList
  // already holds.
  for (const Impl::Entry& e : _impl->entries) oList.Append(DUVAttributeInfos(e.name, e.type));
}

// The tear-off reaches the collection's private state through this accessor.
struct DUVParameterSetAccess {
  static DUVParameterSet::Impl& Of(DUVParameterSet* iSet) { return *iSet->_impl; }
};

namespace {

DUVParameterSet::Impl& SetOf(DUVParameterSet* iSet) { return DUVParameterSetAccess::Of(iSet); }

HRESULT Answer(Parameter* iParameter, DUVIAParameter_var& oParameter) {
  oParameter = DUVIAParameter_var(static_cast<DUVBaseUnknown*>(iParameter));
  return oParameter ? S_OK : E_FAIL;
}

HRESULT ParametersItf::CreateString(const unsigned short* iName, const unsigned short* iValue,
                                    DUVIAParameter_var& oParameter) {
  // Each creator clears oParameter first and leaves the collection unchanged when its fault point
  // fires.
  oParameter = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameters::CreateString")) return E_FAIL;
  Parameter* p = SetOf(_owner).Add(iName, "String");
  // The value is stored as given, without the checks that SetText makes.
  p->text = FromBSTR(iValue);
  return Answer(p, oParameter);
}

HRESULT ParametersItf::CreateReal(const unsigned short* iName, double iValue, DUVIAParameter_var& oParameter) {
  oParameter = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameters::CreateReal")) return E_FAIL;
  Parameter* p = SetOf(_owner).Add(iName, "Real");
  p->real = iValue;
  return Answer(p, oParameter);
}

HRESULT ParametersItf::CreateInteger(const unsigned short* iName, int iValue, DUVIAParameter_var& oParameter) {
  oParameter = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameters::CreateInteger")) return E_FAIL;
  Parameter* p = SetOf(_owner).Add(iName, "Integer");
  p->integer = iValue;
  return Answer(p, oParameter);
}

HRESULT ParametersItf::CreateBoolean(const unsigned short* iName, bool iValue, DUVIAParameter_var& oParameter) {
  oParameter = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameters::CreateBoolean")) return E_FAIL;
  Parameter* p = SetOf(_owner).Add(iName, "Boolean");
  p->boolean = iValue;
  return Answer(p, oParameter);
}

HRESULT ParametersItf::CreateTypedParameter(const unsigned short* iName, const unsigned short* iTypeName, double iValue,
                                            DUVIAParameter_var& oParameter) {
  oParameter = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameters::CreateTypedParameter")) return E_FAIL;
  DUVUnicodeString typeName;
  typeName.BuildFromBSTR(iTypeName);
  DUVUnicodeString name;
  name.BuildFromBSTR(iName);
  DUVICkeType_var type = LookUp(typeName);
  // An unknown type name is thrown as a DUVError, not answered as E_FAIL.
  if (!type)
    throw DUVError("parameter \"" + name.ToStdString() + "\": unknown knowledge type \"" + typeName.ToStdString() +
                   "\"");
  // The value is checked before the parameter joins the collection, so a refused value adds nothing.
  Parameter* fresh = new Parameter(name, type);
  // keep holds the parameter, so it is released if SetNumber throws.
  DUVBaseUnknown_var keep = DUVBaseUnknown_var::Adopt(fresh);
  // For a Text or List type the number is ignored, so a "Feature" parameter keeps an empty text.
  fresh->SetNumber(iValue);
  SetOf(_owner).entries.push_back(DUVParameterSet::Impl::Entry{name, type, keep});
  return Answer(fresh, oParameter);
}

HRESULT ParametersItf::Count(int& oCount) {
  oCount = 0;
  if (DUV_FAULT_POINT("DUVIAParameters::Count")) return E_FAIL;
  oCount = SetOf(_owner).NbParameters();
  return S_OK;
}

HRESULT ParametersItf::Item(int iIndex, DUVIAParameter_var& oParameter) {
  oParameter = nullptr;
  if (DUV_FAULT_POINT("DUVIAParameters::Item")) return E_FAIL;
  // iIndex is 1-based and counts parameters only. An index out of range answers E_FAIL with a null
  // handle.
  oParameter = DUVIAParameter_var(SetOf(_owner).NthParameter(iIndex));
  return oParameter ? S_OK : E_FAIL;
}

}  // namespace
