// The writer of the exchange document: session records and a transaction header become a DOM, flat
// (one list of records) or grouped (one group element per list).
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

#include <memory>

namespace {

// The conversions of DUVKelXMLExpImp, handed in by its members: Text(value) gives a DOM string,
// Vector(name, document, point or vector) a position element.
template <class Text, class Vector>
struct Conversions {
  Text text;
  Vector vector;
};

template <class Text, class Vector>
Conversions<Text, Vector> MakeConversions(Text iText, Vector iVector) {
  return Conversions<Text, Vector>{iText, iVector};
}

// "ComponentAttributes" of a live product: one entry per knowledge attribute, then the stable session
// identifier. Null when the product lists no attribute.
template <class Conv>
DOM_Element BuildAttributes(DOM_Document& ioDocument, const DUVIProduct_var& iProduct,
                            const DUVIInstance_var& iInstance, const Conv& iConv) {
  DUVIAttributesDescription_var description(iInstance);
  if (!description || !iInstance) return DOM_Element();
  DUVListValDUVAttributeInfos attributes;
  description->ListAttributes(attributes, 1);
  if (attributes.Size() == 0) return DOM_Element();

  DOM_Element container = ioDocument.createElement(iConv.text(strCOMPO_ATTRIBUTES));
  for (int j = 1; j <= attributes.Size(); ++j) {
    DUVAttributeInfos attribute = attributes[j];
    DOM_Element entry = ioDocument.createElement(iConv.text(strCOMPO_ATTRIBUTE));
    entry.setAttribute(iConv.text(strATTRIBUTE_NAME), iConv.text(attribute.Name()));
    if (attribute.Type()) entry.setAttribute(iConv.text(strATTRIBUTE_TYPE), iConv.text(attribute.Type()->Name()));
    DUVIValue_var value = iInstance->GetValue(attribute.Name());
    if (value) entry.setAttribute(iConv.text(strATTRIBUTE_VALUE), iConv.text(value->ValueText()));
    container.appendChild(entry);
  }

  DUVISiStableSessionId_var session(iProduct);
  if (session) {
    DUVUnicodeString id;
    session->GetStableSessionId(id);
    DOM_Element entry = ioDocument.createElement(iConv.text(strCOMPO_ATTRIBUTE));
    entry.setAttribute(iConv.text(strATTRIBUTE_NAME), iConv.text(strCOMPO_FAKE_ZANUUID));
    entry.setAttribute(iConv.text(strATTRIBUTE_TYPE), iConv.text(DUVUnicodeString("String")));
    entry.setAttribute(iConv.text(strATTRIBUTE_VALUE), iConv.text(id));
    container.appendChild(entry);
  }
  return container;
}

// "ComponentShapes" from the record's shape table, or else from the live product's representations.
template <class Conv>
DOM_Element BuildShapes(DOM_Document& ioDocument, const DUVSiLaProductInfos& iRecord, const DUVIProduct_var& iProduct,
                        const Conv& iConv) {
  DOM_Element shapes = ioDocument.createElement(iConv.text(strCOMPO_SHAPES));
  if (iRecord._Shapes) {
    for (int j = 0; j < iRecord._NbShapes; ++j) {
      const DUVSiLaShapeInfos* shape = iRecord._Shapes[j];
      if (!shape) break;
      DOM_Element element = ioDocument.createElement(iConv.text(strCOMPO_SHAPE));
      element.setAttribute(iConv.text(strSHAPE_TYPE), iConv.text(shape->_ShapeType));
      element.setAttribute(iConv.text(strSHAPE_ID), iConv.text(shape->_ShapeId));
      shapes.appendChild(element);
    }
  } else if (iProduct) {
    DUVListValDUVUnicodeString* rawNames = nullptr;
    HRESULT listed = iProduct->ListShapeNames(rawNames, 0, 1);
    std::unique_ptr<DUVListValDUVUnicodeString> names(rawNames);
    if (SUCCEEDED(listed) && names) {
      for (int i = 1; i <= iRecord._NbShapes && i <= names->Size(); ++i) {
        DUVBaseUnknown_var representation;
        int status = 0;
        iProduct->GetShapeRepresentation(representation, (*names)[i], status, 1, 0);
        DUVISpecObject_var feature(representation);
        DUVIInstance_var instance(feature);
        DUVIType_var type;
        if (instance) type = instance->GetType();
        DOM_Element element = ioDocument.createElement(iConv.text(strCOMPO_SHAPE));
        element.setAttribute(iConv.text(strSHAPE_TYPE), iConv.text(type ? type->Name() : DUVUnicodeString("Unknown")));
        element.setAttribute(iConv.text(strSHAPE_ID), iConv.text(DUVUnicodeString()));
        shapes.appendChild(element);
      }
    }
  }
  return shapes;
}

// The "Component" of one record. A live product (_Product) is described from the platform; a record
// without one from its own texts and shape table. E_FAIL when a live product has no placement; otherwise
// ioResult receives the placement query's code.
template <class Conv>
HRESULT BuildComponent(DOM_Document& ioDocument, const DUVSiLaProductInfos& iRecord, const Conv& iConv,
                       DOM_Element& oComponent, HRESULT& ioResult) {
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
    if (FAILED(DUVTarvProductStructureServices::GetPDMIdFromProduct(product.Get(), identifier)))
      identifier = iRecord._ComponentUuid;
    alien = "yes";
  } else {
    alias = iRecord._Alias;
    alien = iRecord._Alien;
    identifier = iRecord._ComponentUuid;
  }

  DOM_Element component = ioDocument.createElement(iConv.text(strCOMPONENT));
  component.setAttribute(iConv.text(strCOMPO_ID), iConv.text(identifier));
  component.setAttribute(iConv.text(strCOMPO_TYPE), iConv.text(type ? type->Name() : DUVUnicodeString("Unknown")));
  type = nullptr;
  component.setAttribute(iConv.text(strCOMPO_ALIAS), iConv.text(alias));
  component.setAttribute(iConv.text(strCOMPO_ALIEN), iConv.text(alien));

  DOM_Element attributes = BuildAttributes(ioDocument, product, instance, iConv);
  if (!attributes.isNull()) component.appendChild(attributes);

  if (product) {
    DUVIMovable_var movable(product);
    if (!movable) return E_FAIL;
    DUVMathTransformation position;
    HRESULT placed = movable->GetPosition(position);
    ioResult = placed;
    if (FAILED(placed)) return E_FAIL;
    double c[DUVMathTransformation::NbCoefs];
    position.GetCoef(c, DUVMathTransformation::NbCoefs);
    auto f = [](double v) { return static_cast<float>(v); };
    DUVMathPointf t(f(c[9]), f(c[10]), f(c[11]));
    DUVMathVectorf rx(f(c[0]), f(c[1]), f(c[2])), ry(f(c[3]), f(c[4]), f(c[5])), rz(f(c[6]), f(c[7]), f(c[8]));
    DOM_Element placement = ioDocument.createElement(iConv.text(strCOMPO_POSITION));
    placement.appendChild(iConv.vector(strPOSITION_T, ioDocument, t));
    placement.appendChild(iConv.vector(strPOSITION_Rx, ioDocument, rx));
    placement.appendChild(iConv.vector(strPOSITION_Ry, ioDocument, ry));
    placement.appendChild(iConv.vector(strPOSITION_Rz, ioDocument, rz));
    component.appendChild(placement);
  }

  component.appendChild(BuildShapes(ioDocument, iRecord, product, iConv));
  oComponent = component;
  return S_OK;
}

// A new document in oDocument and its root "Components" (not attached) with the four header attributes.
template <class Conv>
DOM_Element StartDocument(const DUVKelTransactionInfos* iHeader, DOM_Document& oDocument, const Conv& iConv) {
  DUVXMLParser::Initialize();
  oDocument = DOM_Document::createDocument();
  DOM_Element root = oDocument.createElement(iConv.text(strCOMPONENTS));
  DUVUnicodeString marker, host, transaction, prcName;
  if (iHeader) {
    marker = iHeader->_ServerMarker;
    host = iHeader->_ServerHost;
    transaction = iHeader->_Transaction;
    prcName = iHeader->_PRCName;
  }
  root.setAttribute(iConv.text(strSERVER_MARKER), iConv.text(marker));
  root.setAttribute(iConv.text(strSERVER_HOST), iConv.text(host));
  root.setAttribute(iConv.text(strTRANSACTION), iConv.text(transaction));
  root.setAttribute(iConv.text(strPRC_NAME), iConv.text(prcName));
  return root;
}

// Appends to iParent the components of the records at positions iFirst.. of iList (null entries skipped).
template <class Conv>
HRESULT AppendComponents(DOM_Document& ioDocument, const DUVListPtrDUVSiLaProductInfos& iList, int iFirst,
                         DOM_Element& iParent, const Conv& iConv, HRESULT& ioResult) {
  for (int i = iFirst; i <= iList.Size(); ++i) {
    const DUVSiLaProductInfos* record = iList[i];
    if (!record) continue;
    DOM_Element component;
    if (FAILED(BuildComponent(ioDocument, *record, iConv, component, ioResult))) return E_FAIL;
    iParent.appendChild(component);
  }
  return S_OK;
}

}  // namespace

// The conversions as the helpers above use them; a macro because the members are private.
#define DUVKEL_CONVERSIONS                                                                                   \
  MakeConversions([](const auto& v) { return GetDOMString(v); },                                            \
                  [](const DUVUnicodeString& n, DOM_Document d, const auto& v) { return GetDOMVector(n, d, v); })

HRESULT DUVKelXMLExpImp::TransformDocToDOM(const DUVListPtrDUVSiLaProductInfos& iList,
                                           const DUVKelTransactionInfos*& iHeader, DOM_Document& oDocument,
                                           DUVUnicodeString&) {
  const auto conv = DUVKEL_CONVERSIONS;
  DOM_Element root = StartDocument(iHeader, oDocument, conv);
  HRESULT result = S_OK;
  if (FAILED(AppendComponents(oDocument, iList, 1, root, conv, result))) return E_FAIL;
  oDocument.appendChild(root);
  return result;
}

HRESULT DUVKelXMLExpImp::TransformDocToDOM(DUVListPtrDUVSiLaProductInfos**& iLists, const int& iCount,
                                           const DUVKelTransactionInfos*& iHeader, DOM_Document& oDocument,
                                           DUVUnicodeString&) {
  const auto conv = DUVKEL_CONVERSIONS;
  DOM_Element root = StartDocument(iHeader, oDocument, conv);
  // A count of lists without the lists is a caller's error: nothing is built.
  if (!iLists && iCount > 0) return E_FAIL;
  HRESULT result = S_OK;
  for (int k = 0; k < iCount; ++k) {
    const DUVListPtrDUVSiLaProductInfos* list = iLists[k];
    if (!list || list->Size() == 0) continue;
    const DUVSiLaProductInfos* head = (*list)[1];
    if (!head) continue;
    DOM_Element group = oDocument.createElement(conv.text(strCOMPONENTS));
    group.setAttribute(conv.text(strCOMPO_ALIAS), conv.text(head->_Alias));
    if (FAILED(AppendComponents(oDocument, *list, 2, group, conv, result))) return E_FAIL;
    root.appendChild(group);
  }
  oDocument.appendChild(root);
  return result;
}
