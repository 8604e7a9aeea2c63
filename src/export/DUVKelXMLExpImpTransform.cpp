// The writer of the exchange document: session records and a transaction header become a DOM, flat
// (one list of records) or grouped (one group element per list).
#include "export/DUVKelXMLExpImpTransform.h"

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "format/DUVKelXMLValueConversions.h"

#include <memory>

namespace duvkel {

namespace {

// "ComponentAttributes" of a live product: one entry per knowledge attribute, then the stable session
// identifier. Null when the product lists no attribute.
DOM_Element BuildAttributes(DOM_Document& ioDocument, const DUVIProduct_var& iProduct,
                            const DUVIInstance_var& iInstance) {
  DUVIAttributesDescription_var description(iInstance);
  // Both interfaces must exist. A null element is returned otherwise, and BuildComponent then
  // appends nothing, so the session identifier entry below is written only when at least one
  // attribute is listed.
  if (!description || !iInstance) return DOM_Element();
  DUVListValDUVAttributeInfos attributes;
  description->ListAttributes(attributes, 1);
  if (attributes.Size() == 0) return DOM_Element();

  DOM_Element container = ioDocument.createElement(DOMText(strCOMPO_ATTRIBUTES));
  // The attribute list is 1-based: positions 1 to Size().
  for (int j = 1; j <= attributes.Size(); ++j) {
    DUVAttributeInfos attribute = attributes[j];
    DOM_Element entry = ioDocument.createElement(DOMText(strCOMPO_ATTRIBUTE));
    entry.setAttribute(DOMText(strATTRIBUTE_NAME), DOMText(attribute.Name()));
    if (attribute.Type()) entry.setAttribute(DOMText(strATTRIBUTE_TYPE), DOMText(attribute.Type()->Name()));
    DUVIValue_var value = iInstance->GetValue(attribute.Name());
    // An attribute whose value the instance does not give is still written, with its name and, if
    // known, its type, but with no value.
    if (value) entry.setAttribute(DOMText(strATTRIBUTE_VALUE), DOMText(value->ValueText()));
    container.appendChild(entry);
  }

  // The session identifier entry comes after all knowledge attributes, so it is always the
  // container's last child.
  DUVISiStableSessionId_var session(iProduct);
  if (session) {
    DUVUnicodeString id;
    session->GetStableSessionId(id);
    DOM_Element entry = ioDocument.createElement(DOMText(strCOMPO_ATTRIBUTE));
    entry.setAttribute(DOMText(strATTRIBUTE_NAME), DOMText(strCOMPO_FAKE_ZANUUID));
    entry.setAttribute(DOMText(strATTRIBUTE_TYPE), DOMText(DUVUnicodeString("String")));
    entry.setAttribute(DOMText(strATTRIBUTE_VALUE), DOMText(id));
    container.appendChild(entry);
  }
  return container;
}

// "ComponentShapes" from the record's shape table, or else from the live product's representations.
DOM_Element BuildShapes(DOM_Document& ioDocument, const DUVSiLaProductInfos& iRecord, const DUVIProduct_var& iProduct) {
  DOM_Element shapes = ioDocument.createElement(DOMText(strCOMPO_SHAPES));
  // A non-null shape table takes precedence over the live product, even when _NbShapes is 0, which
  // yields an empty "ComponentShapes".
  if (iRecord._Shapes) {
    for (int j = 0; j < iRecord._NbShapes; ++j) {
      const DUVSiLaShapeInfos* shape = iRecord._Shapes[j];
      // The first null entry ends the table: entries after it are not written.
      if (!shape) break;
      DOM_Element element = ioDocument.createElement(DOMText(strCOMPO_SHAPE));
      element.setAttribute(DOMText(strSHAPE_TYPE), DOMText(shape->_ShapeType));
      element.setAttribute(DOMText(strSHAPE_ID), DOMText(shape->_ShapeId));
      shapes.appendChild(element);
    }
  } else if (iProduct) {
    DUVListValDUVUnicodeString* rawNames = nullptr;
    HRESULT listed = iProduct->ListShapeNames(rawNames, 0, 1);
    // The unique_ptr owns the list the product hands back, so it is released on every path out of
    // this branch.
    std::unique_ptr<DUVListValDUVUnicodeString> names(rawNames);
    if (SUCCEEDED(listed) && names) {
      // The count is bounded by both _NbShapes and the names found. For example, _NbShapes 3 with
      // 2 names writes 2 shapes.
      for (int i = 1; i <= iRecord._NbShapes && i <= names->Size(); ++i) {
        DUVBaseUnknown_var representation;
        int status = 0;
        iProduct->GetShapeRepresentation(representation, (*names)[i], status, 1, 0);
        DUVISpecObject_var feature(representation);
        DUVIInstance_var instance(feature);
        DUVIType_var type;
        if (instance) type = instance->GetType();
        DOM_Element element = ioDocument.createElement(DOMText(strCOMPO_SHAPE));
        // A representation that is not a spec object with an instance is written with the type
        // "Unknown".
        element.setAttribute(DOMText(strSHAPE_TYPE), DOMText(type ? type->Name() : DUVUnicodeString("Unknown")));
        element.setAttribute(DOMText(strSHAPE_ID), DOMText(DUVUnicodeString()));
        shapes.appendChild(element);
      }
    }
  }
  // The element is returned even when empty, so every component carries a "ComponentShapes".
  return shapes;
}

// The "Component" of one record. A live product (_Product) is described from the platform; a record
// without one from its own texts and shape table. E_FAIL when a live product has no placement; otherwise
// ioResult receives the placement query's code.
HRESULT BuildComponent(DOM_Document& ioDocument, const DUVSiLaProductInfos& iRecord, DOM_Element& oComponent,
                       HRESULT& ioResult) {
  DUVIProduct_var product(iRecord._Product);
  DUVUnicodeString alias, identifier, alien;
  DUVIInstance_var instance;
  DUVIType_var type;
  if (product) {
    DUVIAlias_var aliased(product);
    if (aliased) alias = aliased->GetAlias();
    // A product that does not offer DUVIInstance is written as having no type and no attributes.
    instance = DUVIInstance_var(product);
    if (instance) type = instance->GetType();
    // When the product has no PDM identifier, the record's _ComponentUuid stands in.
    if (FAILED(DUVTarvProductStructureServices::GetPDMIdFromProduct(product.Get(), identifier)))
      identifier = iRecord._ComponentUuid;
    alien = "yes";
  } else {
    // A record without a live product is written entirely from its own texts, including its own
    // alien flag.
    alias = iRecord._Alias;
    alien = iRecord._Alien;
    identifier = iRecord._ComponentUuid;
  }

  DOM_Element component = ioDocument.createElement(DOMText(strCOMPONENT));
  component.setAttribute(DOMText(strCOMPO_ID), DOMText(identifier));
  component.setAttribute(DOMText(strCOMPO_TYPE), DOMText(type ? type->Name() : DUVUnicodeString("Unknown")));
  type = nullptr;
  component.setAttribute(DOMText(strCOMPO_ALIAS), DOMText(alias));
  component.setAttribute(DOMText(strCOMPO_ALIEN), DOMText(alien));

  // product and instance may be null here. BuildAttributes then yields a null element, which is
  // skipped.
  DOM_Element attributes = BuildAttributes(ioDocument, product, instance);
  if (!attributes.isNull()) component.appendChild(attributes);

  if (product) {
    DUVIMovable_var movable(product);
    // ioResult is left unchanged and oComponent unset: the caller stops at this component.
    if (!movable) return E_FAIL;
    DUVMathTransformation position;
    HRESULT placed = movable->GetPosition(position);
    // ioResult is overwritten for each live product, so after several components it holds the code
    // of the last placement query.
    ioResult = placed;
    if (FAILED(placed)) return E_FAIL;
    // Coefficients 0–8 are written in threes as Rx, Ry and Rz, and 9–11 as T. This is the order
    // the import reads back as coefficient v*3+c. Values are narrowed to float and printed "%f".
    // For example, 0.1234567 becomes "0.123457".
    double c[DUVMathTransformation::NbCoefs];
    position.GetCoef(c, DUVMathTransformation::NbCoefs);
    auto f = [](double v) { return static_cast<float>(v); };
    DUVMathPointf t(f(c[9]), f(c[10]), f(c[11]));
    DUVMathVectorf rx(f(c[0]), f(c[1]), f(c[2])), ry(f(c[3]), f(c[4]), f(c[5])), rz(f(c[6]), f(c[7]), f(c[8]));
    DOM_Element placement = ioDocument.createElement(DOMText(strCOMPO_POSITION));
    placement.appendChild(DOMVector(strPOSITION_T, ioDocument, t));
    placement.appendChild(DOMVector(strPOSITION_Rx, ioDocument, rx));
    placement.appendChild(DOMVector(strPOSITION_Ry, ioDocument, ry));
    placement.appendChild(DOMVector(strPOSITION_Rz, ioDocument, rz));
    component.appendChild(placement);
  }

  component.appendChild(BuildShapes(ioDocument, iRecord, product));
  // oComponent is set only on success.
  oComponent = component;
  return S_OK;
}

// A new document in oDocument and its root "Components" (not attached) with the four header attributes.
DOM_Element StartDocument(const DUVKelTransactionInfos* iHeader, DOM_Document& oDocument) {
  // The XML platform is initialized before any document is created.
  DUVXMLParser::Initialize();
  oDocument = DOM_Document::createDocument();
  // The root is attached by the callers only after every component is built, so a failed build
  // leaves oDocument empty.
  DOM_Element root = oDocument.createElement(DOMText(strCOMPONENTS));
  DUVUnicodeString marker, host, transaction, prcName;
  // Without a header the four attributes are still written, with empty values.
  if (iHeader) {
    marker = iHeader->_ServerMarker;
    host = iHeader->_ServerHost;
    transaction = iHeader->_Transaction;
    prcName = iHeader->_PRCName;
  }
  root.setAttribute(DOMText(strSERVER_MARKER), DOMText(marker));
  root.setAttribute(DOMText(strSERVER_HOST), DOMText(host));
  root.setAttribute(DOMText(strTRANSACTION), DOMText(transaction));
  root.setAttribute(DOMText(strPRC_NAME), DOMText(prcName));
  return root;
}

// Appends to iParent the components of the records at positions iFirst.. of iList (null entries skipped).
HRESULT AppendComponents(DOM_Document& ioDocument, const DUVListPtrDUVSiLaProductInfos& iList, int iFirst,
                         DOM_Element& iParent, HRESULT& ioResult) {
  // iFirst is 1-based. The grouped writer passes 2 to leave out the record that names the group.
  for (int i = iFirst; i <= iList.Size(); ++i) {
    const DUVSiLaProductInfos* record = iList[i];
    if (!record) continue;
    DOM_Element component;
    // The first failing component stops the loop. Components already appended stay under iParent,
    // but that parent is then never attached.
    if (FAILED(BuildComponent(ioDocument, *record, component, ioResult))) return E_FAIL;
    iParent.appendChild(component);
  }
  return S_OK;
}

}  // namespace

HRESULT TransformDocToDOM(const DUVListPtrDUVSiLaProductInfos& iList, const DUVKelTransactionInfos* iHeader,
                          DOM_Document& oDocument, DUVUnicodeString&) {
  DOM_Element root = StartDocument(iHeader, oDocument);
  HRESULT result = S_OK;
  // On failure the new document has no root at all.
  if (FAILED(AppendComponents(oDocument, iList, 1, root, result))) return E_FAIL;
  oDocument.appendChild(root);
  // The result is S_OK when no record has a live product; otherwise it is the last placement
  // query's code.
  return result;
}

HRESULT TransformDocToDOM(DUVListPtrDUVSiLaProductInfos* const* iLists, int iCount,
                          const DUVKelTransactionInfos* iHeader, DOM_Document& oDocument, DUVUnicodeString&) {
  // The document is replaced even when the check below fails, so oDocument is then a new, empty
  // document.
  DOM_Element root = StartDocument(iHeader, oDocument);
  // A count of lists without the lists is a caller's error: nothing is built.
  if (!iLists && iCount > 0) return E_FAIL;
  HRESULT result = S_OK;
  // An iCount of zero or less gives a root with no groups.
  for (int k = 0; k < iCount; ++k) {
    const DUVListPtrDUVSiLaProductInfos* list = iLists[k];
    if (!list || list->Size() == 0) continue;
    const DUVSiLaProductInfos* head = (*list)[1];
    if (!head) continue;
    // Groups reuse the root's "Components" tag. For example, a list of three records gives a group
    // named by record 1's _Alias that holds the components of records 2 and 3.
    DOM_Element group = oDocument.createElement(DOMText(strCOMPONENTS));
    group.setAttribute(DOMText(strCOMPO_ALIAS), DOMText(head->_Alias));
    // A failure in any group drops the whole document: neither that group nor the root is
    // attached.
    if (FAILED(AppendComponents(oDocument, *list, 2, group, result))) return E_FAIL;
    root.appendChild(group);
  }
  oDocument.appendChild(root);
  return result;
}

}  // namespace duvkel

HRESULT DUVKelXMLExpImp::TransformDocToDOM(const DUVListPtrDUVSiLaProductInfos& iList,
                                           const DUVKelTransactionInfos*& iHeader, DOM_Document& oDocument,
                                           DUVUnicodeString& ioMessage) {
  // ioMessage is passed through, and neither overload writes to it.
  return duvkel::TransformDocToDOM(iList, iHeader, oDocument, ioMessage);
}

HRESULT DUVKelXMLExpImp::TransformDocToDOM(DUVListPtrDUVSiLaProductInfos**& iLists, const int& iCount,
                                           const DUVKelTransactionInfos*& iHeader, DOM_Document& oDocument,
                                           DUVUnicodeString& ioMessage) {
  // The lists are handed on unchanged. Only the reference parameters become plain values.
  return duvkel::TransformDocToDOM(iLists, iCount, iHeader, oDocument, ioMessage);
}
