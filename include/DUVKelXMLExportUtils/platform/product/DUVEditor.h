// The editor of a product document and its object sets: the current selection (CSO) and two more sets of objects
// that interactive commands fill. Batch operations empty them before changing the document, so that no set keeps
// an object that is about to leave it.
//
// Fallible operations start with a fault point named "Class::Operation" (DUVFaultInjection).
#ifndef DUVEditor_H
#define DUVEditor_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"

#include <vector>

class DUVFrmEditor;
typedef DUVVar<DUVFrmEditor> DUVFrmEditor_var;

// A set of objects held by an editor (handles: the set keeps its objects alive).
class DUV_API DUVObjectSet {
public:
  DUVObjectSet() = default;
  DUVObjectSet(const DUVObjectSet&) = delete;
  DUVObjectSet& operator=(const DUVObjectSet&) = delete;
  virtual ~DUVObjectSet() = default;

  // Adds an object (a null handle or one already in the set is not added).
  void Add(const DUVBaseUnknown_var& iObject);
  // Number of objects in the set.
  int Size() const { return static_cast<int>(_objects.size()); }
  // Removes every object ("DUVObjectSet::Empty": armed to fail, the set is left as it was).
  void Empty();

protected:
  std::vector<DUVBaseUnknown_var> _objects;
};

// The current selection of an editor.
class DUV_API DUVCSO : public DUVObjectSet {
public:
  // Removes every object ("DUVCSO::Empty"); iNotify non-zero also counts one notification to the views.
  void Empty(int iNotify);
  // Number of notifications sent by Empty.
  int NotificationCount() const { return _notifications; }

private:
  int _notifications = 0;
};

// The editor of a document. A document holds its editor in its editor slot (DUVDocument::SetEditor) and may offer
// DUVIEditor; the process also has a current editor, the one of the active window.
class DUV_API DUVFrmEditor : public DUVSelfQuery<DUVFrmEditor> {
public:
  DUV_DECLARE_INTERFACE(DUVFrmEditor)
  // A new editor with empty sets; count 1, owned by the caller (adopt it).
  static DUVFrmEditor* Create();

  // The editor's sets, owned by the editor (valid while it lives); null when the call fails.
  DUVCSO* GetCSO();
  DUVObjectSet* GetObjectSetB();
  DUVObjectSet* GetObjectSetC();

  // The current editor of the process, or null (none until set; "DUVFrmEditor::GetCurrentEditor").
  static DUVFrmEditor_var GetCurrentEditor();
  // Makes iEditor the current editor (null: none). The process holds a reference until it is replaced.
  static void SetCurrentEditor(const DUVFrmEditor_var& iEditor);

private:
  DUVFrmEditor() = default;
  ~DUVFrmEditor() override = default;
  DUVCSO _cso;
  DUVObjectSet _setB, _setC;
};

// Editor access through a document interface (offered by documents set up with DUVClashServices::Install).
class DUV_API DUVIEditor : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIEditor)
  // The editor of the document's window, or null.
  virtual DUVFrmEditor_var GetEditor() = 0;
};
typedef DUVVar<DUVIEditor> DUVIEditor_var;

#endif
