// Settings repositories of the process: committed and pending integer values by key.
#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"

#include <map>
#include <mutex>
#include <vector>

// The values of one repository, shared by every handle taken on it.
struct DUVSettingRepository::Store {
  // Guards both maps; mutable so the const queries can lock.
  mutable std::mutex lock;
  // WriteSetting fills pending and Commit moves it here; ReadSetting prefers pending over
  // committed.
  std::map<DUVUnicodeString, std::vector<int>> committed;
  std::map<DUVUnicodeString, std::vector<int>> pending;
};

namespace {

// Process-wide map from name to store; only Create adds entries. Handles keep their store alive
// through the shared pointer even after Drop.
struct Registry {
  std::mutex lock;
  std::map<DUVUnicodeString, std::shared_ptr<DUVSettingRepository::Store>> stores;
};

// Function-local static, constructed on first use.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::shared_ptr<DUVSettingRepository::Store> FindStore(const DUVUnicodeString& iName) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.stores.find(iName);
  return it == r.stores.end() ? nullptr : it->second;
}

}  // namespace

DUVSettingRepository::DUVSettingRepository(const DUVUnicodeString& iName, const std::shared_ptr<Store>& iStore,
                                           bool iWritable)
    : _name(iName), _store(iStore), _writable(iWritable) {}

// Opens only stores already made by Create; an unknown name, iReserved other than 0, a non-null
// controller or an access value other than ReadOnly/ReadWrite gives an empty handle. Only
// ReadWrite handles can write or commit.
DUVSettingRepository_var DUVSettingRepository::GetRepository(const DUVUnicodeString& iName, int iReserved, int iAccess,
                                                             void* iController) {
  if (DUV_FAULT_POINT("DUVSettingRepository::GetRepository")) return DUVSettingRepository_var();
  if (iReserved != 0 || iController != nullptr || (iAccess != ReadOnly && iAccess != ReadWrite))
    return DUVSettingRepository_var();
  std::shared_ptr<Store> store = FindStore(iName);
  if (!store) return DUVSettingRepository_var();
  return DUVSettingRepository_var::Adopt(new DUVSettingRepository(iName, store, iAccess == ReadWrite));
}

// Pending values take precedence over committed ones. For a key holding 3 values, iCount 2 copies
// the first two, while iCount 4 fails with oValues untouched.
HRESULT DUVSettingRepository::ReadSetting(const DUVUnicodeString& iKey, int* oValues, int iCount) {
  if (DUV_FAULT_POINT("DUVSettingRepository::ReadSetting")) return E_FAIL;
  if (!oValues || iCount < 1) return E_FAIL;
  std::lock_guard<std::mutex> g(_store->lock);
  auto it = _store->pending.find(iKey);
  if (it == _store->pending.end()) {
    it = _store->committed.find(iKey);
    if (it == _store->committed.end()) return E_FAIL;
  }
  if (static_cast<size_t>(iCount) > it->second.size()) return E_FAIL;
  for (int i = 0; i < iCount; ++i) oValues[i] = it->second[static_cast<size_t>(i)];
  return S_OK;
}

// Replaces the key's whole pending vector; Committed and CommittedValue do not see it until
// Commit.
HRESULT DUVSettingRepository::WriteSetting(const DUVUnicodeString& iKey, const int* iValues, int iCount, int iFlag) {
  if (DUV_FAULT_POINT("DUVSettingRepository::WriteSetting")) return E_FAIL;
  if (!_writable || !iValues || iCount < 1 || iFlag != 0) return E_FAIL;
  std::lock_guard<std::mutex> g(_store->lock);
  _store->pending[iKey] = std::vector<int>(iValues, iValues + iCount);
  return S_OK;
}

// Overwrites committed values key by key from pending; keys with nothing pending keep their
// committed values.
HRESULT DUVSettingRepository::Commit(int iFlag) {
  if (DUV_FAULT_POINT("DUVSettingRepository::Commit")) return E_FAIL;
  if (!_writable || iFlag != 0) return E_FAIL;
  std::lock_guard<std::mutex> g(_store->lock);
  for (auto& entry : _store->pending) _store->committed[entry.first] = std::move(entry.second);
  _store->pending.clear();
  return S_OK;
}

// Reuses an existing store of the same name, so two Create calls share values. The handle returned
// is always writable.
DUVSettingRepository_var DUVSettingRepository::Create(const DUVUnicodeString& iName) {
  std::shared_ptr<Store> store;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    std::shared_ptr<Store>& slot = r.stores[iName];
    if (!slot) slot = std::make_shared<Store>();
    store = slot;
  }
  return DUVSettingRepository_var::Adopt(new DUVSettingRepository(iName, store, true));
}

// Existing handles keep working on the dropped store; later GetRepository calls fail, and a later
// Create makes a new empty store.
void DUVSettingRepository::Drop(const DUVUnicodeString& iName) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.stores.erase(iName);
}

void DUVSettingRepository::DropAll() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.stores.clear();
}

// Writes a single committed value directly and discards any pending one for the key, even through
// a read-only handle.
void DUVSettingRepository::Define(const DUVUnicodeString& iKey, int iValue) {
  std::lock_guard<std::mutex> g(_store->lock);
  _store->pending.erase(iKey);
  _store->committed[iKey] = std::vector<int>(1, iValue);
}

// Reports only the first committed value; returns false for a missing or empty entry and ignores
// pending writes.
bool DUVSettingRepository::Committed(const DUVUnicodeString& iKey, int& oValue) const {
  std::lock_guard<std::mutex> g(_store->lock);
  auto it = _store->committed.find(iKey);
  if (it == _store->committed.end() || it->second.empty()) return false;
  oValue = it->second.front();
  return true;
}

bool DUVSettingRepository::HasPending(const DUVUnicodeString& iKey) const {
  std::lock_guard<std::mutex> g(_store->lock);
  return _store->pending.count(iKey) != 0;
}

// Looks up by repository name without needing a handle; returns false if no such store is
// registered.
bool DUVSettingRepository::CommittedValue(const DUVUnicodeString& iRepository, const DUVUnicodeString& iKey,
                                          int& oValue) {
  std::shared_ptr<Store> store = FindStore(iRepository);
  if (!store) return false;
  std::lock_guard<std::mutex> g(store->lock);
  auto it = store->committed.find(iKey);
  if (it == store->committed.end() || it->second.empty()) return false;
  oValue = it->second.front();
  return true;
}
