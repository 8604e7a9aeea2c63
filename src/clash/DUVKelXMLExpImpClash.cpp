// Clash instances: a temporary clash analysis between products of a session document, computed, exported as a
// clash result document and removed again, the two settings it changes put back.
//
// Every path leaves the document and the settings as they were found: the temporary clash and lists are removed
// and the settings restored also when a platform error ends the computation early.
#include "clash/DUVKelXMLExpImpClash.h"

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "clash/DUVKelXMLExpImpMerge.h"
#include "format/DUVKelXMLValueConversions.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// A line of 41 dashes framing the banners of the list form.
const char kDashes[] = "-----------------------------------------";

void Banner(const char* iLine) {
  DUVTrace("%s", kDashes);
  DUVTrace("%s", iLine);
  DUVTrace("%s", kDashes);
}

// Whether DMU_CLEAN_ITF_ON_CLIENT was set when each form first computed: read once per form and process, the
// initialisation of a function-local static being thread-safe.
bool CleanOnClientForSingleForm() {
  static const bool set = DUVGetEnv("DMU_CLEAN_ITF_ON_CLIENT") != nullptr;
  return set;
}

bool CleanOnClientForListForm() {
  static const bool set = DUVGetEnv("DMU_CLEAN_ITF_ON_CLIENT") != nullptr;
  return set;
}

// An undo step of the computation, done once: either in order (Do: what the platform raises goes to the caller, and
// the step counts as done only once it returned) or, when the computation was cut short while the step is due,
// quietly on unwinding (DoIfLeft, which never raises).
class UndoOnce {
public:
  template <class Step>
  void Do(const Step& iStep) {
    iStep();
    _done = true;
  }
  template <class Step>
  void DoIfLeft(bool iDue, const Step& iStep) noexcept {
    if (!iDue || _done) return;
    try {
      Do(iStep);
    } catch (...) {
      // The platform refused again: nothing more can be done here.
    }
  }

private:
  bool _done = false;
};

// One committed setting changed for the computation, and its value before.
struct SavedSetting {
  SavedSetting(const char* iRepositoryName, const char* iKey) : repositoryName(iRepositoryName), key(iKey) {}
  const char* repositoryName;
  const char* key;
  DUVSettingRepository_var repository;
  int value = 0;
  bool changed = false;  // reading is over: from here on the setting may differ from what it was
  UndoOnce restore;

  // Saves the current value and commits 1 in its place.
  void Change() {
    repository = DUVSettingRepository::GetRepository(repositoryName, 0, 1, nullptr);
    if (!repository) return;
    repository->ReadSetting(key, &value, 1);
    changed = true;
    const int one = 1;
    repository->WriteSetting(key, &one, 1, 0);
    repository->Commit(0);
  }
  // Commits the saved value again.
  void Restore() {
    restore.Do([this]() { CommitSaved(); });
  }
  // Restores a setting left changed when the computation was cut short; never raises.
  void RestoreIfLeft() noexcept {
    restore.DoIfLeft(changed, [this]() { CommitSaved(); });
  }

private:
  void CommitSaved() {
    if (!repository) return;
    repository->WriteSetting(key, &value, 1, 0);
    repository->Commit(0);
  }
};

// "AutoComputeDepth" of "Clash" and "ExtendedLanguage" of "Knowledge".
struct SavedSettings {
  SavedSetting depth{"Clash", "AutoComputeDepth"};
  SavedSetting language{"Knowledge", "ExtendedLanguage"};

  SavedSettings() = default;
  SavedSettings(const SavedSettings&) = delete;
  SavedSettings& operator=(const SavedSettings&) = delete;
  ~SavedSettings() {
    depth.RestoreIfLeft();
    language.RestoreIfLeft();
  }

  void Change() {
    depth.Change();
    language.Change();
    if (!language.repository) DUVTrace("!!!!Cannot Get Knowledge Rpository Settings");
  }
  void Restore() {
    depth.Restore();
    language.Restore();
  }
};

// Removes a temporary object from its document (once) through its LifeCycleObject interface.
struct Temporary {
  DUVBaseUnknown_var object;
  UndoOnce removal;

  void Remove() {
    removal.Do([this]() { RemoveObject(); });
  }
  void RemoveIfLeft() noexcept {
    removal.DoIfLeft(static_cast<bool>(object), [this]() { RemoveObject(); });
  }

private:
  void RemoveObject() {
    LifeCycleObject_var lifeCycle(object);
    if (lifeCycle) lifeCycle->Remove(0);
  }
};

// The temporary clash of one computation and its two lists; what is still in the document when the computation is
// cut short is removed, clash first.
struct Temporaries {
  DUVIAClash_var clash;
  Temporary clashObject, list1, list2;

  Temporaries() = default;
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;
  ~Temporaries() {
    if (clash && !clashObject.object) clashObject.object = DUVBaseUnknown_var(clash.Get());
    clashObject.RemoveIfLeft();
    list1.RemoveIfLeft();
    list2.RemoveIfLeft();
  }

  // Removes the clash, then the first list, then the second, with their traces.
  void Remove() {
    clashObject.object = DUVBaseUnknown_var(clash.Get());
    DUVTrace("About to Delete Clash Spec");
    clashObject.Remove();
    DUVTrace("About to Delete Liste1");
    list1.Remove();
    DUVTrace("About to Delete Liste2");
    list2.Remove();
  }
};

// Adds every product of iProducts to a new list (which must offer DUVISiListExplicit when there is one).
void Fill(const DUVBaseUnknown_var& iList, const DUVListValDUVBaseUnknown_var& iProducts) {
  DUVISiListExplicit_var list(iList);
  for (int i = 1; i <= iProducts.Size(); ++i) list->AddElement(iProducts[i]);
}

// Empties the object sets of the document's editor: the one of its editor slot, else the one of its DUVIEditor
// interface, else the current editor.
void EmptyEditorSets(DUVDocument* iDocument) {
  if (!iDocument) return;
  DUVFrmEditor_var editor(iDocument->GetEditor().Get());
  if (!editor) {
    DUVIEditor_var documentEditor(static_cast<DUVBaseUnknown*>(iDocument));
    if (documentEditor) editor = documentEditor->GetEditor();
  }
  if (!editor) editor = DUVFrmEditor::GetCurrentEditor();
  if (!editor) return;
  DUVCSO* cso = editor->GetCSO();
  DUVObjectSet* setB = editor->GetObjectSetB();
  DUVObjectSet* setC = editor->GetObjectSetC();
  if (cso) cso->Empty(1);
  if (setC) setC->Empty();
  if (setB) setB->Empty();
}

// Root product, "Clashes" technological object and its clash collection, with their traces and the emptying of
// the editor's sets; E_FAIL (traced) when one is missing.
HRESULT ReachClashes(DUVDocument* iDocument, const unsigned short* iClashesName, DUVIAClashes_var& oClashes) {
  DUVIADocument_var document(static_cast<DUVBaseUnknown*>(iDocument));
  DUVIAProductDocument_var productDocument(document);
  DUVIAProduct_var root;
  HRESULT hr = productDocument->RootProduct(root);
  if (FAILED(hr) || !root) {
    DUVTrace("!!!! Cannot retrieve ZANWorkbench");
    return E_FAIL;
  }
  DUVTrace("About to Get TechnologicalObject");
  DUVBaseUnknown_var technological;
  hr = root->GetTechnologicalObject(iClashesName, technological);
  if (FAILED(hr) || !technological) {
    DUVTrace("!!!! Cannot retrieve DUVIAZANWorkbench");
    return E_FAIL;
  }
  DUVTrace("About to Get DUVIAClahes out of Technological Object");
  void* clashes = nullptr;
  hr = technological->QueryInterface(IID_DUVIAClashes, &clashes);
  DUVIAClashes_var collection = DUVIAClashes_var::Adopt(SUCCEEDED(hr) ? static_cast<DUVIAClashes*>(clashes) : nullptr);
  DUVTrace("Clashes has been retrieved");
  if (FAILED(hr) || !collection) {
    DUVTrace("!!!! Cannot retrieve DUVIAClashes");
    return E_FAIL;
  }
  DUVTrace("About to Add My New Clash");
  EmptyEditorSets(iDocument);
  oClashes = collection;
  return S_OK;
}

DUVISiListFactory_var ListFactory(DUVDocument* iDocument) {
  DUVTrace("About to Get List Factory");
  return DUVISiListFactory_var(DUVSiMuFindContainers(iDocument, "DUVSimListCont", DUVISiListFactory::ClassName(), 1));
}

// Traces the aliases of the products of every interference of the result, in two passes.
void TraceProducts(const DUVISiITFClash_var& iClash) {
  DUVIClashResult_var feature = iClash->GetResultFeature();
  for (int pass = 0; pass < 2; ++pass) {
    DUVListValDUVISpecObject_var interferences;
    feature->ListInterferences(interferences, 1);
    for (int i = 1; i <= interferences.Size(); ++i) {
      DUVISiInterference_var interference(interferences[i]);
      if (!interference) continue;
      const DUVBaseUnknown_var products[2] = {interference->GetFirstProduct(), interference->GetSecondProduct()};
      for (const DUVBaseUnknown_var& product : products) {
        DUVIProduct_var asProduct(product);
        if (!asProduct) continue;
        DUVIAlias_var alias(asProduct);
        if (alias) DUVTrace("nom produit1:%s", alias->GetAlias().ConvertToChar());
      }
    }
  }
}

// The clash result document of the clash, or E_FAIL when it offers no export or exports nothing.
HRESULT Export(const DUVIAClash_var& iClash, DOM_Document& oDocument) {
  DUVIDMUDBIntegration_var exporter(iClash);
  if (!exporter) return E_FAIL;
  DOM_Document document = exporter->ExportToDOM(DUVUnicodeString(), strVERSION_ID, 0);
  if (document.isNull()) return E_FAIL;
  oDocument = document;
  return S_OK;
}

// Steps of the single form, from the root product to the restored settings.
HRESULT RunSingle(DUVDocument* iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                  const DUVListValDUVBaseUnknown_var& iList2, int iNbList2, const unsigned short* iClashesName,
                  DOM_Document& oNodeToPublish) {
  SavedSettings settings;
  Temporaries temporaries;
  DUVIAClashes_var clashes;
  if (FAILED(ReachClashes(iDocument, iClashesName, clashes))) return E_FAIL;

  HRESULT hr = clashes->AddClash(temporaries.clash);
  clashes = nullptr;
  if (FAILED(hr)) {
    DUVTrace("!!!! Cannot add DUVIClash New Clash Object");
    return E_FAIL;
  }
  if (!temporaries.clash) return hr;
  const DUVIAClash_var& clash = temporaries.clash;

  DUVTrace("About to Get Settings Repository");
  settings.Change();
  DUVISiListFactory_var factory = ListFactory(iDocument);

  DUVTrace("About to Create List1");
  temporaries.list1.object = factory->CreateList("List1Clash", 2, 1);
  if (iList1.Size() > 0) Fill(temporaries.list1.object, iList1);
  DUVTrace("About to Create List2");
  if (iNbList2 >= 1) {
    temporaries.list2.object = factory->CreateList("List2Clash", 2, 1);
    Fill(temporaries.list2.object, iList2);
  }
  const DUVBaseUnknown_var& list1 = temporaries.list1.object;
  const DUVBaseUnknown_var& list2 = temporaries.list2.object;

  DUVTrace("About to Set Clash Spec");
  clash->SetComputationCase(list2 ? 3 : 0);
  DUVISiITFClash_var specification(clash);
  if (specification) {
    specification->SetTypeCode(3);
    specification->SetFlagWord(0x20);
    specification->SetDistance(0.0);
    if (list1) specification->SetSelection(list1, 0);
    if (list2) specification->SetSelection(list2, 1);
  }

  DUVTrace("About to Compute Clash");
  if (CleanOnClientForSingleForm()) DUVSiMuXMLServices::SetSpecificComputation();
  hr = clash->Compute();

  DUVTrace("About to Filter clash results");
  DUVISiITFClash_var computed(clash);
  if (!computed) {
    DUVTrace("ERROR, QI on DUVISpecObject FAILED!!");
    hr = E_FAIL;
  } else {
    TraceProducts(computed);
  }

  DUVTrace("About to Export Results");
  if (FAILED(Export(clash, oNodeToPublish))) hr = E_FAIL;

  DUVTrace("About to Reset Settings");
  temporaries.Remove();
  settings.Restore();
  return hr;
}

// The list form: one clash per index, with the settings and the list factory shared by all.
class ListRun {
public:
  explicit ListRun(int iNbLists) : _results(static_cast<size_t>(iNbLists > 0 ? iNbLists : 0)) {}

  // Steps 1 to 4 of the single form, then the settings and the list factory; E_FAIL when the clash collection
  // cannot be reached.
  HRESULT Prepare(DUVDocument* iDocument, const unsigned short* iClashesName) {
    if (FAILED(ReachClashes(iDocument, iClashesName, _clashes))) return E_FAIL;
    DUVTrace("About to Get Settings Repository");
    _settings.Change();
    _factory = ListFactory(iDocument);
    return S_OK;
  }

  // Product i+1 of iList1 against *iListArray[i] for every index; the result code of the last index.
  HRESULT ComputeAll(const DUVListValDUVBaseUnknown_var& iList1, DUVListValDUVBaseUnknown_var* const* iListArray,
                     int iNbLists) {
    HRESULT hr = S_OK;
    for (int i = 0; i < iNbLists; ++i) {
      DUVTrace("%s", kDashes);
      DUVTrace("product modified in session number:%d", i);
      DUVTrace("             AGAINST                 ");
      DUVTrace("products impacted bt the modification");
      DUVTrace("%s", kDashes);
      hr = ComputeIndex(i, iList1, iListArray ? iListArray[i] : nullptr);
    }
    return hr;
  }

  DOM_Document* Results() { return _results.data(); }

  void RestoreSettings() { _settings.Restore(); }

private:
  HRESULT ComputeIndex(int iIndex, const DUVListValDUVBaseUnknown_var& iList1,
                       const DUVListValDUVBaseUnknown_var* iImpacted) {
    Temporaries temporaries;
    HRESULT hr = _clashes->AddClash(temporaries.clash);
    DUVTrace("Add My New Clash Done");
    if (FAILED(hr)) {
      DUVTrace("!!!! Cannot add DUVIClash New Clash Object");
      return E_FAIL;
    }
    if (!temporaries.clash) return hr;
    const DUVIAClash_var& clash = temporaries.clash;

    DUVTrace("About to Create List1");
    DUVTrace("About to fill List1");
    temporaries.list1.object = _factory->CreateList("List1Clash", 2, 1);
    // A first list shorter than the array gives the missing indexes an empty first selection.
    if (iList1.Size() > iIndex) DUVISiListExplicit_var(temporaries.list1.object)->AddElement(iList1[iIndex + 1]);

    DUVTrace("About to Create List2");
    DUVTrace("About to fill List2");
    // A null entry of the array stands for an empty list.
    const DUVListValDUVBaseUnknown_var impacted = iImpacted ? *iImpacted : DUVListValDUVBaseUnknown_var();
    if (impacted.Size() >= 1) {
      temporaries.list2.object = _factory->CreateList("List2Clash", 2, 1);
      Fill(temporaries.list2.object, impacted);
    }
    const DUVBaseUnknown_var& list1 = temporaries.list1.object;
    const DUVBaseUnknown_var& list2 = temporaries.list2.object;

    DUVTrace("About to Set Clash Spec");
    if (list2) {
      clash->SetComputationCase(3);
      DUVISiITFClash_var specification(clash);
      if (specification) {
        specification->SetTypeCode(3);
        specification->SetTypeCode(4);
        specification->SetFlagWord(0x20);
        specification->SetDistance(0.0);
        if (list1) specification->SetSelection(list1, 0);
        specification->SetSelection(list2, 1);

        DUVTrace("About to Compute Clash");
        if (CleanOnClientForListForm()) DUVSiMuXMLServices::SetSpecificComputation();
        hr = clash->Compute();

        DUVTrace("About to Filter clash results");
        DUVISiITFClash_var computed(clash);
        if (!computed) {
          DUVTrace("ERROR, QI on DUVISpecObject FAILED!!");
          hr = E_FAIL;
        } else {
          DUVTrace("About to Export Results");
          if (FAILED(Export(clash, _results[static_cast<size_t>(iIndex)]))) hr = E_FAIL;
        }
      }
    }
    temporaries.Remove();
    return hr;
  }

  SavedSettings _settings;
  DUVIAClashes_var _clashes;
  DUVISiListFactory_var _factory;
  std::vector<DOM_Document> _results;
};

// Tests can make the allocation of a text buffer fail (fault point "DUVKelXMLExpImp::malloc", either mode).
bool AllocationRefused() noexcept {
  try {
    return DUVFaultInjection::Hit("DUVKelXMLExpImp::malloc") != DUVFaultMode::None;
  } catch (...) {
    return true;
  }
}

// A malloc copy, NUL-terminated, of the text in the process's narrow encoding; null when memory runs out.
char* MallocText(const DOMString& iText) {
  std::unique_ptr<char[]> narrow;
  try {
    narrow.reset(iText.transcode());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const std::size_t length = std::strlen(narrow.get());
  if (AllocationRefused()) return nullptr;
  char* buffer = static_cast<char*>(std::malloc(length + 1));
  if (!buffer) return nullptr;
  std::memcpy(buffer, narrow.get(), length);
  buffer[length] = '\0';
  return buffer;
}

// The text of the result document a failed generation still produced (the platform's "failed" result with its
// "Message"), so that the text forms tell the caller what the DOM form tells; null when there is none or it cannot
// be written.
char* FailedResultText(const DOM_Document& iDocument) {
  if (iDocument.isNull()) return nullptr;
  DOMString text;
  if (FAILED(DUVXMLParser::WriteXML(iDocument, text)) || text.length() == 0) return nullptr;
  return MallocText(text);
}

}  // namespace

HRESULT duvkel::GenerateClashInstance(DUVDocument* iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                      const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oNodeToPublish,
                                      DUVUnicodeString&, const DUVListValDUVUnicodeString&) {
  HRESULT hr = S_OK;
  const int nbList2 = iList2.Size();
  DUVTry {
    const DUVBstr clashesName(duvkel::SystemString(DUVUnicodeString("Clashes")));
    hr = RunSingle(iDocument, iList1, iList2, nbList2, clashesName.Get(), oNodeToPublish);
  }
  DUVCatch(DUVError, error) {
    (void)error;
    DUVTrace("!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance");
    hr = E_FAIL;
  }
  DUVCatchOthers {
    DUVTrace("!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance");
    hr = E_FAIL;
  }
  DUVEndTry;
  return hr;
}

HRESULT duvkel::GenerateClashInstance(DUVDocument* iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                      DUVListValDUVBaseUnknown_var* const* iListArray, int iNbLists,
                                      DOM_Document& oNodeToPublish, DUVUnicodeString&,
                                      const DUVListValDUVUnicodeString&) {
  DUVTrace("->DUVKelXMLExpImp::GenerateClashInstance()");
  HRESULT hr = S_OK;
  DUVTry {
    const DUVBstr clashesName(duvkel::SystemString(DUVUnicodeString("Clashes")));
    ListRun run(iNbLists);
    hr = run.Prepare(iDocument, clashesName.Get());
    if (SUCCEEDED(hr)) {
      Banner("            Launch of computation         ");
      hr = run.ComputeAll(iList1, iListArray, iNbLists);
      Banner("            End of computation         ");
      Banner("            MergeXML         ");
      DOM_Document* results = run.Results();
      DOM_Document merged = duvkel::MergeXML(results, iNbLists);
      Banner("         End of  MergeXML         ");
      DUVTrace("About to Reset Settings");
      run.RestoreSettings();
      // Handed over once the settings are back: an error raised on the way leaves no document.
      oNodeToPublish = merged;
    }
  }
  DUVCatch(DUVError, error) {
    (void)error;
    DUVTrace("!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance");
    hr = E_FAIL;
  }
  DUVCatchOthers {
    DUVTrace("!!!! Exception catched in DUVKelXMLExpImp::GenerateClashInstance");
    hr = E_FAIL;
  }
  DUVEndTry;
  DUVTrace("<-DUVKelXMLExpImp::GenerateClashInstance()");
  return hr;
}

HRESULT DUVKelXMLExpImp::GenerateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                               const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oNodeToPublish,
                                               DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds) {
  return duvkel::GenerateClashInstance(iDocument, iList1, iList2, oNodeToPublish, ioText, iPDMIds);
}

HRESULT DUVKelXMLExpImp::GenerateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                               DUVListValDUVBaseUnknown_var**& iListArray, const int& iNbLists,
                                               DOM_Document& oNodeToPublish, DUVUnicodeString& ioText,
                                               const DUVListValDUVUnicodeString& iPDMIds) {
  return duvkel::GenerateClashInstance(iDocument, iList1, iListArray, iNbLists, oNodeToPublish, ioText, iPDMIds);
}

HRESULT DUVKelXMLExpImp::CreateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                             const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oNodeToPublish,
                                             DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds) {
  return GenerateClashInstance(iDocument, iList1, iList2, oNodeToPublish, ioText, iPDMIds);
}

HRESULT DUVKelXMLExpImp::CreateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                             const DUVListValDUVBaseUnknown_var& iList2, char*& oBuffer,
                                             DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds) {
  DOM_Document document;
  HRESULT hr = GenerateClashInstance(iDocument, iList1, iList2, document, ioText, iPDMIds);
  if (FAILED(hr)) {
    oBuffer = FailedResultText(document);
    return hr;
  }
  DOMString text;
  hr = DUVXMLParser::WriteXML(document, text);
  if (FAILED(hr) || text.length() == 0) {
    oBuffer = nullptr;
    return hr;
  }
  char* buffer = MallocText(text);
  oBuffer = buffer;
  return buffer ? hr : E_OUTOFMEMORY;
}

HRESULT DUVKelXMLExpImp::CreateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                             DUVListValDUVBaseUnknown_var**& iListArray, const int& iNbLists,
                                             char*& oBuffer, DUVUnicodeString& ioText,
                                             const DUVListValDUVUnicodeString& iPDMIds) {
  DUVTrace("->DUVKelXMLExpImp::CreateClashInstance()");
  DOM_Document document;
  HRESULT hr = GenerateClashInstance(iDocument, iList1, iListArray, iNbLists, document, ioText, iPDMIds);
  if (FAILED(hr)) {
    DUVTrace("!!!ERRROR, Generate Clash Instance has failed!");
    oBuffer = FailedResultText(document);
    return hr;
  }
  DUVTrace("About to Write XML Clash Results");
  if (document.isNull()) {
    DUVTrace("oNodeToPublish points to NULL");
    oBuffer = DUVSiMuXMLServices::FlushBlankClash();
    if (!oBuffer) hr = E_FAIL;
  } else {
    DOMString text;
    const HRESULT written = DUVXMLParser::WriteXML(document, text);
    hr = written;
    if (FAILED(written)) {
      DUVTrace("DUVXMLParser::WriteXML has returnd E_FAIL");
      oBuffer = nullptr;
    } else if (text.length() == 0) {
      DUVTrace("lengthAllocatedBuffer == 0");
      oBuffer = nullptr;
    } else {
      oBuffer = MallocText(text);
      if (!oBuffer) hr = E_OUTOFMEMORY;
    }
  }
  DUVTrace("<-DUVKelXMLExpImp::CreateClashInstance()");
  return hr;
}
