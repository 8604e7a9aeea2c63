// Editors and their object sets.
#include "DUVKelXMLExportUtils/platform/product/DUVEditor.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"

#include <mutex>

void DUVObjectSet::Add(const DUVBaseUnknown_var& iObject) {
  if (!iObject) return;
  // Membership is by identity, so adding an object already present leaves the set unchanged.
  DUVBaseUnknown_var identity(iObject.Get());
  for (const DUVBaseUnknown_var& o : _objects)
    if (o.Get() == identity.Get()) return;
  _objects.push_back(identity);
}

void DUVObjectSet::Empty() {
  // When the fault point fires, the set is left as it was.
  if (DUV_FAULT_POINT("DUVObjectSet::Empty")) return;
  std::vector<DUVBaseUnknown_var> gone;
  // Swapping into a local empties the set before the members are released, so a release that
  // reaches back into the set finds it empty.
  gone.swap(_objects);
}

void DUVCSO::Empty(int iNotify) {
  if (DUV_FAULT_POINT("DUVCSO::Empty")) return;
  std::vector<DUVBaseUnknown_var> gone;
  gone.swap(_objects);
  if (iNotify) ++_notifications;
}

DUVFrmEditor* DUVFrmEditor::Create() { return new DUVFrmEditor(); }

DUVCSO* DUVFrmEditor::GetCSO() {
  if (DUV_FAULT_POINT("DUVFrmEditor::GetCSO")) return nullptr;
  return &_cso;
}

DUVObjectSet* DUVFrmEditor::GetObjectSetB() {
  if (DUV_FAULT_POINT("DUVFrmEditor::GetObjectSetB")) return nullptr;
  return &_setB;
}

DUVObjectSet* DUVFrmEditor::GetObjectSetC() {
  if (DUV_FAULT_POINT("DUVFrmEditor::GetObjectSetC")) return nullptr;
  return &_setC;
}

namespace {

struct CurrentEditor {
  std::mutex lock;
  DUVFrmEditor_var editor;
};

CurrentEditor& Current() {
  static CurrentEditor current;
  return current;
}

}  // namespace

DUVFrmEditor_var DUVFrmEditor::GetCurrentEditor() {
  if (DUV_FAULT_POINT("DUVFrmEditor::GetCurrentEditor")) return DUVFrmEditor_var();
  CurrentEditor& c = Current();
  std::lock_guard<std::mutex> g(c.lock);
  // The handle is copied under the lock, so the caller holds its own reference even if another
  // thread replaces the editor.
  return c.editor;
}

void DUVFrmEditor::SetCurrentEditor(const DUVFrmEditor_var& iEditor) {
  DUVFrmEditor_var previous;
  CurrentEditor& c = Current();
  {
    std::lock_guard<std::mutex> g(c.lock);
    // The old editor is released when previous goes out of scope, after the lock is dropped, so
    // its release runs outside the lock.
    previous = std::move(c.editor);
    c.editor = iEditor;
  }
}
