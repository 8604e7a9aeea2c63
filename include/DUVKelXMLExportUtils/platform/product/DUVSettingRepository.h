// The platform's settings: named repositories of integer settings, shared by the whole process.
//
// A repository keeps, for each key, a committed value and possibly a pending one. WriteSetting changes the pending
// value, Commit makes every pending value of the repository the committed one, ReadSetting answers the pending value
// when there is one and the committed value otherwise. Other services read committed values only (the clash service
// reads "AutoComputeDepth" of the repository "Clash" when it computes).
//
// Every fallible operation starts with a fault point named "DUVSettingRepository::Operation" (DUVFaultInjection).
// Repositories are reference counted; the process-wide registry holds one reference on each until it is dropped.
#ifndef DUVSettingRepository_H
#define DUVSettingRepository_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <memory>

class DUVSettingRepository;
typedef DUVVar<DUVSettingRepository> DUVSettingRepository_var;

class DUV_API DUVSettingRepository : public DUVSelfQuery<DUVSettingRepository, DUVBaseUnknown> {
public:
  DUV_DECLARE_INTERFACE(DUVSettingRepository)

  // Access types of GetRepository.
  static const int ReadOnly = 0;
  static const int ReadWrite = 1;

  // The registered repository named iName, or null when there is none. iReserved must be 0 and iController null
  // (null answer otherwise); iAccess ReadOnly makes WriteSetting and Commit fail on this handle. The handle holds
  // its own reference (the repository stays usable even if it is dropped meanwhile).
  static DUVSettingRepository_var GetRepository(const DUVUnicodeString& iName, int iReserved, int iAccess,
                                                void* iController);

  // Copies the first iCount values of iKey into oValues. E_FAIL (oValues untouched) for an unknown key, a null
  // pointer, or a count outside 1..number of values kept.
  HRESULT ReadSetting(const DUVUnicodeString& iKey, int* oValues, int iCount);
  // Makes iCount values (1 or more) the pending value of iKey. iFlag must be 0. E_FAIL on a read-only handle.
  HRESULT WriteSetting(const DUVUnicodeString& iKey, const int* iValues, int iCount, int iFlag);
  // Commits every pending value of the repository. iFlag must be 0. E_FAIL on a read-only handle.
  HRESULT Commit(int iFlag);

  // --- Set-up and inspection (not part of the services the library calls) ---
  // Registers a new empty repository named iName, or answers the one already registered.
  static DUVSettingRepository_var Create(const DUVUnicodeString& iName);
  // Unregisters the repository named iName (handles already taken stay valid).
  static void Drop(const DUVUnicodeString& iName);
  // Unregisters every repository.
  static void DropAll();
  // Sets and commits a single value at once, bypassing fault points.
  void Define(const DUVUnicodeString& iKey, int iValue);
  // The first committed value of iKey; false (oValue untouched) when the key has none.
  bool Committed(const DUVUnicodeString& iKey, int& oValue) const;
  // Whether iKey has a value written but not committed yet.
  bool HasPending(const DUVUnicodeString& iKey) const;
  // The first committed value of iKey in the registered repository iRepository, without fault points (what other
  // services read); false when there is no such repository or key.
  static bool CommittedValue(const DUVUnicodeString& iRepository, const DUVUnicodeString& iKey, int& oValue);
  // The repository's name.
  const DUVUnicodeString& Name() const { return _name; }

  // The values of one repository (defined with the implementation).
  struct Store;

private:
  DUVSettingRepository(const DUVUnicodeString& iName, const std::shared_ptr<Store>& iStore, bool iWritable);
  ~DUVSettingRepository() override = default;

  DUVUnicodeString _name;
  std::shared_ptr<Store> _store;
  bool _writable;
};

#endif
