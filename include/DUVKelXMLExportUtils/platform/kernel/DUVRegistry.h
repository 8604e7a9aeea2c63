// Registries: platform objects that keep the objects they make (their members) in the order they were made, share
// that list with them (a member leaves it when removed) and can make new members without some of their interfaces.
#ifndef DUVRegistry_H
#define DUVRegistry_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"

#include <memory>
#include <vector>

// What a registry shares with its members: the members in the order they were made (1-based positions) and the
// interfaces new members do not offer. A registry derives its own state from it; members hold it weakly.
struct DUV_API DUVRegistryState {
  std::vector<DUVBaseUnknown_var> members;
  std::vector<const DUVIID*> withdrawn;

  int Size() const;
  // The member at a 1-based position (null outside 1..Size()).
  DUVBaseUnknown_var At(int iIndex) const;
  // Removes the entry on the same object as iObject; false when it is not there.
  bool Remove(DUVBaseUnknown* iObject);
  // Withdraws from a new member the interfaces it is not to offer.
  void WithdrawFrom(DUVObject& ioNewMember) const;
  // Lets the members go, the list emptied first: a member going away finds itself gone.
  void Release();
};

// Base of a registry object: a platform object holding its shared state (made by the registry, derived from
// DUVRegistryState), whose members it lets go when it goes.
class DUV_API DUVRegistry : public DUVObject {
public:
  // Number of members.
  int Size() const;
  // New members offer all their interfaces again.
  void ClearWithdrawals();

protected:
  explicit DUVRegistry(std::shared_ptr<DUVRegistryState> iState);
  ~DUVRegistry() override;
  // The member at a 1-based position (null outside 1..Size()).
  DUVBaseUnknown_var Member(int iIndex) const;
  // Members made from now on do not offer iIID (until ClearWithdrawals).
  void WithdrawFromNewMembers(const DUVIID& iIID);
  // The shared state as the registry's own type (State, derived from DUVRegistryState).
  template <class State>
  std::shared_ptr<State> SharedState() const {
    return std::static_pointer_cast<State>(_state);
  }

private:
  std::shared_ptr<DUVRegistryState> _state;
};

#endif
