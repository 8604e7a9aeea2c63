// The clash (interference) service of the platform: clash analyses of a product document, the product lists they
// select, their results, the export of a result as a clash result document, the merger of such documents, and
// the services that list and reimport clashes as records.
//
// Setting up a document: DUVClashServices::Install registers on it the "Clashes" technological object (answered by
// DUVIAProduct::GetTechnologicalObject, offering DUVIAClashes), the list container "DUVSimListCont" (offering
// DUVISiListFactory, found with DUVSiMuFindContainers), an editor (DUVEditor.h) in its editor slot and behind the
// document interface DUVIEditor, the private clash factory interface on the document, and the settings
// repositories "Clash" and "Knowledge" of the process (DUVSettingRepository.h). Each piece can be left out.
//
// A clash analysis. DUVIAClashes::AddClash adds one to the collection; it offers DUVIAClash, DUVISiITFClash,
// DUVIDMUDBIntegration, LifeCycleObject, DUVISpecObject and DUVILinkableObject. Its specification:
//   Computation case (DUVIAClash::SetComputationCase):
//     0  every two distinct products of selection 0 (selection 1 must be empty),
//     3  every product of selection 0 against every distinct product of selection 1.
//   Type code (DUVISiITFClash::SetTypeCode):
//     3  interferences: clashes (volumes that overlap), and containments when the flag word asks for them,
//     4  the same, plus contacts: products apart by no more than the distance (0.0: products that touch).
//   Flag word (SetFlagWord): bit 0x20 reports a product lying wholly inside another as a containment; without it
//     such a pair is not reported. Other bits are kept and not read.
//   Distance (SetDistance): the contact distance of type code 4, in the unit of the shape files; finite, >= 0.
//   Selections (SetSelection): a list made by the list factory (index 0 or 1).
// A new clash has case 0, type code 3, flag word 0x20, distance 0.0 and no selection.
//
// Computing (DUVIAClash::Compute) places every shape representation of every selected product (the files attached
// with DUVIProduct::AddShapeRepresentation, read as closed triangle meshes: STL, OBJ, PLY or OFF, whatever their
// name) with the product's 12-coefficient position (DUVIMovable::GetPosition) and compares them pairwise. A pair of
// products is reported once, with one kind, the first that applies: "clash" (figure: the penetration depth, written
// only when the committed setting "AutoComputeDepth" of the repository "Clash" is 1 at the time of computing),
// "containment" (figure: the clearance between the surfaces), "contact" (figure: the minimum distance). A product
// is never paired with itself; a product in both selections counts once. The first product of a pair is the one
// of selection 0 (case 3), or the one listed first (case 0). Interferences come in the order of their products in
// the selections, selection 0 first.
//
// The clash result document (DUVIDMUDBIntegration::ExportToDOM), every name exact (DUVClashResultVocabulary.h holds
// them as constants):
//   <ClashElement Version="1.1">                      root; "Version" is the version asked for (left out if empty)
//     <ClashResult Name="Clash.1" NbInterf="2"         the analysis' name (or the name asked for), the number of
//                  NbUnchecked="1"                     "Interference" children, the number of "Unchecked"
//                  Status="computed">                  children (computed results only); Status "computed",
//                                                      "failed" (with "Message": the reason) or "not computed";
//                                                      Computation="specific" when DUVSiMuXMLServices::
//                                                      SetSpecificComputation applied to the computation
//       <Interference Kind="clash" Figure="1.500000"   kind "clash", "contact" or "containment"; Figure printed
//                     Alias1="Bolt" PDMId1="P-1"        "%f" (absent for a clash computed without depth); alias
//                     Alias2="Nut" PDMId2="P-2"         and PDM identifier of each product (empty when it has none)
//                     X="..." Y="..." Z="..."           where, in world coordinates, "%f": a clash's point of the
//                     DirX="..." DirY="..." DirZ="...">  overlap and the unit direction along which moving the
//                                                      second product by the depth frees it (with Figure only);
//                                                      a contact's or a containment's nearest points of the two
//                                                      surfaces instead: X1 Y1 Z1 (first product), X2 Y2 Z2
//         <Attribute Name="ProcessMode1" Type="String" Value="DAREVAD5">   attributes given by ReimportClashes,
//           <Item Value="..."/>                                            one "Item" per entry of AttrValues
//         </Attribute>
//       </Interference>
//       <Unchecked Alias="Frame" PDMId="P-9"           after the interferences, one per selected product that was
//                  Reason="has no shape"/>             not checked, or not wholly: alias, PDM identifier, and why
//                                                      ("has no shape", or each unreadable shape with the file
//                                                      the user can open and what is wrong with it)
//     </ClashResult>
//   </ClashElement>
// A blank result (DUVSiMuXMLServices::FlushBlankClash) is <ClashElement><ClashResult Name="" NbInterf="0"
// Status="not computed"/></ClashElement>.
//
// Removal (LifeCycleObject::Remove(0)): a clash leaves its collection, a list leaves its container; handles already
// taken stay valid, and a removed clash no longer computes.
//
// Fault points: every fallible operation starts with one named "Interface::Operation" (DUVFaultInjection): armed
// to fail it answers a negative result, a null handle or an empty document; armed to raise it raises DUVError.
//
// Ownership: objects are reference counted and reached through handles (..._var), which hold their own reference.
// Objects of the service never hold a counted reference on their document: once the document is gone, DocumentOf
// answers null. Records and lists answered through pointers belong to the caller; text from FlushBlankClash is
// malloc memory that the caller frees.
#ifndef DUVClashPlatform_H
#define DUVClashPlatform_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/clash/DUVClashResultVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/product/DUVEditor.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVRegistry.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <memory>

class DUVIAClash;
class DUVIClashResult;
struct DUVClashDocumentLink;
struct DUVClashPlatformAccess;
typedef DUVVar<DUVIAClash> DUVIAClash_var;
typedef DUVVar<DUVIClashResult> DUVIClashResult_var;

// --- Records of clashes (DUVSiLaGeneralServices, DUVIPrivateClashFactory) -------------------------------

// One attribute of a clash. A new record has three empty texts and an empty list.
struct DUV_API ATTresClash {
  DUVUnicodeString AttrName;
  DUVUnicodeString AttrType;
  DUVUnicodeString AttrValue;
  DUVListValDUVUnicodeString AttrValues;
};
typedef DUVListPtr<ATTresClash> DUVListPtrATTresClash;

// One clash between two products, as GetInterferenceFromFeature lists it. It owns the attribute records in
// Attributes (freed with it) and may not be copied.
struct DUV_API ResClash {
  // PDM identifiers of the first and the second product (empty when a product has none).
  DUVUnicodeString IdentPDM1;
  DUVUnicodeString IdentPDM2;
  // The two products and their aliases.
  DUVBaseUnknown_var Product1;
  DUVBaseUnknown_var Product2;
  DUVUnicodeString Alias1;
  DUVUnicodeString Alias2;
  // "clash", "contact" or "containment"; the figure (see the top of this file) and whether it is known (1) or not.
  DUVUnicodeString Kind;
  double Figure = 0.0;
  int HasFigure = 0;
  // Where the interference is, in world coordinates, and whether it is known (1) or not. A clash: Point1 lies in
  // the overlap of the two volumes, and Direction is the unit vector along which moving the second product by the
  // depth frees it (read only with HasFigure). A contact or a containment: Point1 is the nearest point of the first
  // product's surface to the second's, Point2 that of the second.
  int HasLocation = 0;
  double Point1[3] = {0.0, 0.0, 0.0};
  double Point2[3] = {0.0, 0.0, 0.0};
  double Direction[3] = {0.0, 0.0, 0.0};
  // The clash's attribute records (new with new, owned by the record).
  DUVListPtrATTresClash Attributes;

  ResClash() = default;
  ResClash(const ResClash&) = delete;
  ResClash& operator=(const ResClash&) = delete;
  // Frees the attribute records still listed.
  ~ResClash();
};
typedef DUVListPtr<ResClash> DUVListPtrResClash;

// --- Interfaces ---------------------------------------------------------------------------------

// The clash collection of a document (the "Clashes" technological object), automation side.
class DUV_API DUVIAClashes : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAClashes)
  // Adds a new clash analysis named "Clash.<n>"; oClash receives it (null on failure).
  virtual HRESULT AddClash(DUVIAClash_var& oClash) = 0;
  // Number of analyses in the collection.
  virtual HRESULT Count(int& oCount) = 0;
};
typedef DUVVar<DUVIAClashes> DUVIAClashes_var;

// A clash analysis, automation side.
class DUV_API DUVIAClash : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIAClash)
  // Chooses which pairs are compared (0 or 3, see the top of this file); E_INVALIDARG for another value.
  virtual HRESULT SetComputationCase(int iCase) = 0;
  // Computes the interferences of the selections and replaces the result with them. A selected product that
  // has no shape, or a shape file that cannot be read, does not stop the computation: the product is listed in
  // the result as unchecked (with its other shapes compared all the same) and the status is "computed". On
  // failure (a product without position, a singular placement, a bad specification) the result is empty with
  // the status "failed" and the reason; the answer is negative.
  virtual HRESULT Compute() = 0;
};

// The specification of a clash analysis and its result.
class DUV_API DUVISiITFClash : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVISiITFClash)
  // 3 or 4 (see the top of this file); E_INVALIDARG for another value.
  virtual HRESULT SetTypeCode(int iTypeCode) = 0;
  // The flag word; bit 0x20 asks for containments.
  virtual HRESULT SetFlagWord(int iFlagWord) = 0;
  // The contact distance; E_INVALIDARG unless finite and >= 0.
  virtual HRESULT SetDistance(double iDistance) = 0;
  // Makes a list of the list factory selection iIndex (0 or 1); a null handle clears that selection.
  // E_INVALIDARG for another index or an object that is not such a list.
  virtual HRESULT SetSelection(const DUVBaseUnknown_var& iList, int iIndex) = 0;
  // The result feature of the analysis (the same object for the analysis' whole life); null on failure.
  virtual DUVIClashResult_var GetResultFeature() = 0;
};
typedef DUVVar<DUVISiITFClash> DUVISiITFClash_var;

// The result feature of a clash analysis. Also offers DUVISpecObject and DUVILinkableObject.
class DUV_API DUVIClashResult : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIClashResult)
  // Appends to ioList one handle per interference (objects offering DUVISiInterference), in result order.
  // iFlag must be 1 (E_INVALIDARG otherwise).
  virtual HRESULT ListInterferences(DUVListValDUVISpecObject_var& ioList, int iFlag) = 0;
  // "computed", "failed" or "not computed".
  virtual DUVUnicodeString GetStatus() = 0;
};

// One interference of a result.
class DUV_API DUVISiInterference : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVISiInterference)
  // The first and the second product of the pair.
  virtual DUVBaseUnknown_var GetFirstProduct() = 0;
  virtual DUVBaseUnknown_var GetSecondProduct() = 0;
  // "clash", "contact" or "containment".
  virtual DUVUnicodeString GetKind() = 0;
  // oFigure receives the figure: S_OK when known, S_FALSE (and 0.0) for a clash computed without depth.
  virtual HRESULT GetFigure(double& oFigure) = 0;
};
typedef DUVVar<DUVISiInterference> DUVISiInterference_var;

// Export of a clash analysis' result.
class DUV_API DUVIDMUDBIntegration : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIDMUDBIntegration)
  // A new clash result document (format at the top of this file) of the current result. iName replaces the
  // analysis' name when not empty, iVersion is written as "Version", iFlag must be 0. Null on failure.
  virtual DOM_Document ExportToDOM(const DUVUnicodeString& iName, const DUVUnicodeString& iVersion, int iFlag) = 0;
};
typedef DUVVar<DUVIDMUDBIntegration> DUVIDMUDBIntegration_var;

// Removal of an object from its document.
class DUV_API LifeCycleObject : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(LifeCycleObject)
  // Takes the object out of its document (iFlag must be 0). E_FAIL when it was already removed.
  virtual HRESULT Remove(int iFlag) = 0;
};
typedef DUVVar<LifeCycleObject> LifeCycleObject_var;

// The list factory of a document's list container.
class DUV_API DUVISiListFactory : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVISiListFactory)
  // A new empty product list named iName in the container (names need not be unique). iType must be 2 (an
  // explicit list: products added one by one) and iFlag 0 or 1 (1: a list of the application, hidden from the
  // user). Null on failure or for other values. The list offers DUVISiListExplicit, LifeCycleObject,
  // DUVISpecObject and DUVILinkableObject.
  virtual DUVBaseUnknown_var CreateList(const DUVUnicodeString& iName, int iType, int iFlag) = 0;
};
typedef DUVVar<DUVISiListFactory> DUVISiListFactory_var;

// An explicit product list.
class DUV_API DUVISiListExplicit : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVISiListExplicit)
  // Appends a product (an object offering DUVIProduct; E_INVALIDARG otherwise). S_FALSE, and nothing added,
  // when the product is listed already.
  virtual HRESULT AddElement(const DUVBaseUnknown_var& iProduct) = 0;
  // Number of products listed.
  virtual int Size() = 0;
  // The product at a 1-based position (null outside 1..Size()).
  virtual DUVBaseUnknown_var Element(int iIndex) = 0;
};
typedef DUVVar<DUVISiListExplicit> DUVISiListExplicit_var;

// The clash factory of a document (queried on the document with IID_DUVIPrivateClashFactory).
class DUV_API DUVIPrivateClashFactory : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(DUVIPrivateClashFactory)
  // Replaces the interferences of the result ioResult (a result feature of this document) with one per record
  // of iClashes, in list order, null entries skipped: products, kind, figure, location and attributes are
  // copied; the records stay the caller's. The products the computation left unchecked stay listed.
  // E_INVALIDARG, and the result unchanged, for a null result, a result of another document, or a record without
  // both products or with an unknown kind.
  virtual HRESULT ReimportClashes(DUVListPtrResClash iClashes, DUVIClashResult*& ioResult) = 0;
};

// Identifiers for COM-style queries.
inline const DUVIID& IID_DUVIAClashes = DUVIAClashes::ClassId();
inline const DUVIID& IID_DUVIClashResult = DUVIClashResult::ClassId();
inline const DUVIID& IID_DUVIPrivateClashFactory = DUVIPrivateClashFactory::ClassId();

// --- Concrete objects (set-up and inspection) ----------------------------------------------------

// The "Clashes" technological object: the clash collection of one document.
// Size() counts its analyses; ClearWithdrawals() makes new clashes offer all their interfaces again.
class DUV_API DUVClashes : public DUVSelfQuery<DUVClashes, DUVRegistry> {
public:
  DUV_DECLARE_INTERFACE(DUVClashes)
  // The analysis at a 1-based position (null outside 1..Size()).
  DUVBaseUnknown_var Clash(int iIndex) const { return Member(iIndex); }
  // Clashes added from now on do not offer iIID (until ClearWithdrawals).
  void WithdrawFromNewClashes(const DUVIID& iIID) { WithdrawFromNewMembers(iIID); }

  // What the collection shares with its clashes (defined with the implementation).
  struct State;

private:
  friend struct DUVClashServices;
  friend struct DUVClashPlatformAccess;
  explicit DUVClashes(const std::shared_ptr<DUVClashDocumentLink>& iLink);
  ~DUVClashes() override;
};
typedef DUVVar<DUVClashes> DUVClashes_var;

// The list container "DUVSimListCont" of one document.
// Size() counts its lists; ClearWithdrawals() makes new lists offer all their interfaces again.
class DUV_API DUVSiListContainer : public DUVSelfQuery<DUVSiListContainer, DUVRegistry> {
public:
  DUV_DECLARE_INTERFACE(DUVSiListContainer)
  // The list at a 1-based position (null outside 1..Size()).
  DUVBaseUnknown_var List(int iIndex) const { return Member(iIndex); }
  // Lists made from now on do not offer iIID (until ClearWithdrawals).
  void WithdrawFromNewLists(const DUVIID& iIID) { WithdrawFromNewMembers(iIID); }

  // What the container shares with its lists (defined with the implementation).
  struct State;

private:
  friend struct DUVClashServices;
  friend struct DUVClashPlatformAccess;
  explicit DUVSiListContainer(const std::shared_ptr<DUVClashDocumentLink>& iLink);
  ~DUVSiListContainer() override;
};
typedef DUVVar<DUVSiListContainer> DUVSiListContainer_var;

// --- Services -----------------------------------------------------------------------------------

// Sets a product document up for clash analyses.
struct DUV_API DUVClashServices {
  // The pieces Install registers; each can be left out.
  struct Options {
    bool clashes = true;          // the "Clashes" technological object
    bool listContainer = true;    // the list container "DUVSimListCont"
    bool editor = true;           // a new editor in the document's editor slot
    bool editorInterface = true;  // DUVIEditor on the document, answering that editor (or a new one)
    bool clashFactory = true;     // IID_DUVIPrivateClashFactory on the document
    bool settings = true;         // the repositories "Clash" and "Knowledge" ("AutoComputeDepth" and
                                  // "ExtendedLanguage" committed at 0), made when the process has none
  };
  // Registers the chosen pieces on iDocument, keeping those it has already. E_INVALIDARG for a null document.
  static HRESULT Install(DUVDocument* iDocument, const Options& iOptions);
  // Registers every piece.
  static HRESULT Install(DUVDocument* iDocument);
};

// The list container iName of iDocument when it offers the interface named iInterfaceName (for example
// DUVISiListFactory::ClassName()); null otherwise or for a null document. iFlag 1: the document's own containers
// (the only ones this platform has).
DUV_API DUVBaseUnknown_var DUVSiMuFindContainers(DUVDocument* iDocument, const DUVUnicodeString& iName,
                                                 const char* iInterfaceName, int iFlag);

// Clashes as records.
class DUV_API DUVSiLaGeneralServices {
public:
  // Appends to ioList one new record (the caller frees it, see CleanResClash) per interference of the result
  // feature iFeature, with the PDM identifiers and aliases of its products, its location and its attributes. S_OK,
  // S_FALSE when the result has no interference, E_FAIL when iFeature is not a result feature (nothing appended).
  static HRESULT GetInterferenceFromFeature(DUVISpecObject_var iFeature, DUVListPtrResClash& ioList);
  // Releases what a record holds (its attribute records and products); the record itself stays the caller's to
  // delete. A null pointer is ignored.
  static HRESULT CleanResClash(ResClash*& ioRecord);
};

// XML services of the clash service.
class DUV_API DUVSiMuXMLServices {
public:
  // The next computation of the process (any analysis) runs as a client-specific computation: its result
  // document carries Computation="specific". Consumed by that computation.
  static void SetSpecificComputation();
  // Whether SetSpecificComputation was called and no computation consumed it yet.
  static bool IsSpecificComputationPending();
  // New NUL-terminated text (malloc: the caller frees it) of a blank clash result document; null on failure.
  static char* FlushBlankClash();
};

// Merger of clash result documents.
class DUV_API DUVClashParsing {
public:
  // iContext: the platform's parsing context; this platform has none (null expected, anything else ignored).
  explicit DUVClashParsing(const char* iContext);
  DUVClashParsing(const DUVClashParsing&) = delete;
  DUVClashParsing& operator=(const DUVClashParsing&) = delete;
  ~DUVClashParsing();

  // Adds the interferences and unchecked products of iNext to ioMerged. A null ioMerged becomes a copy of iNext (a
  // new document, every attribute kept, those given by a document type's defaults included); otherwise copies of
  // iNext's "Interference" elements go to the first "ClashResult" of ioMerged after its last "Interference", and
  // copies of its "Unchecked" elements after everything. An "Unchecked" element is kept once: one with the same
  // "Alias", "PDMId" and "Reason" as one already kept is left out. "NbInterf" then counts the "Interference"
  // children, and "NbUnchecked" (when either document has it or an "Unchecked" child) the "Unchecked" ones. The
  // "Status" becomes "failed" when either document failed (keeping the first "Message"), else "computed" when
  // either was computed. Location and other attributes are copied unchanged. iNext is not changed. E_FAIL, with
  // the reason appended to ioMessage (one line each), when either document is not a clash result document
  // (ioMerged unchanged then).
  HRESULT MergeDocuments(DOM_Document& ioMerged, DOM_Document& iNext, DUVUnicodeString& ioMessage);
};

#endif
