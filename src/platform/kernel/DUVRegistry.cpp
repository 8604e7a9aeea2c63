/*
 * Keeps the registry's members in a shared state: members are read by 1-based index, removed by
 * identity, and all dropped when the registry is destroyed, even if the state has other holders.
 * Interface ids queued by WithdrawFromNewMembers are stripped from each object passed to
 * WithdrawFrom.
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVRegistry.h"

#include <utility>

int DUVRegistryState::Size() const { return static_cast<int>(members.size()); }

DUVBaseUnknown_var DUVRegistryState::At(int iIndex) const {
  if (iIndex < 1 || iIndex > Size()) return DUVBaseUnknown_var();
  return members[static_cast<size_t>(iIndex - 1)];
}

bool DUVRegistryState::Remove(DUVBaseUnknown* iObject) {
  DUVBaseUnknown_var identity(iObject);
  for (auto it = members.begin(); it != members.end(); ++it)
    if (it->Get() == identity.Get()) {
      // Moving the handle out first keeps the object alive until after erase, so its release runs
      // with the vector already consistent.
      DUVBaseUnknown_var gone = std::move(*it);
      members.erase(it);
      return true;
    }
  return false;
}

void DUVRegistryState::WithdrawFrom(DUVObject& ioNewMember) const {
  for (const DUVIID* iid : withdrawn) ioNewMember.RemoveInterface(*iid);
}

void DUVRegistryState::Release() {
  std::vector<DUVBaseUnknown_var> gone;
  gone.swap(members);
}

DUVRegistry::DUVRegistry(std::shared_ptr<DUVRegistryState> iState) : _state(std::move(iState)) {}

DUVRegistry::~DUVRegistry() { _state->Release(); }

int DUVRegistry::Size() const { return _state->Size(); }

void DUVRegistry::ClearWithdrawals() { _state->withdrawn.clear(); }

DUVBaseUnknown_var DUVRegistry::Member(int iIndex) const { return _state->At(iIndex); }

void DUVRegistry::WithdrawFromNewMembers(const DUVIID& iIID) { _state->withdrawn.push_back(&iIID); }
