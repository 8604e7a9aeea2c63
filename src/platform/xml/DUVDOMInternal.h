// Inside view of the DOM handles, for the platform's XML services only.
#ifndef DUVDOMInternal_H
#define DUVDOMInternal_H

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "xml/DUVDOMTree.h"

#include <memory>

struct DUVDOMAccess {
  using Tree = std::shared_ptr<duv_dom::DUVDOMTree>;
  // A handle on a node of the tree (kNoNode gives a null handle).
  template <class H>
  static H Make(const Tree& iTree, duv_dom::NodeId iNode) {
    H h;
    if (iTree && iNode != duv_dom::kNoNode) {
      h._tree = iTree;
      h._node = iNode;
    }
    return h;
  }
  // A handle on the attribute named iName of an element.
  static DOM_Node MakeAttribute(const Tree& iTree, duv_dom::NodeId iElement, duv_dom::NameId iName) {
    DOM_Node h = Make<DOM_Node>(iTree, iElement);
    h._attribute = iName + 1;
    return h;
  }
  static DOM_NodeList MakeList(const Tree& iTree, duv_dom::NodeId iParent) {
    DOM_NodeList l;
    l._tree = iTree;
    l._parent = iParent;
    return l;
  }
  static DOM_NamedNodeMap MakeMap(const Tree& iTree, duv_dom::NodeId iElement) {
    DOM_NamedNodeMap m;
    m._tree = iTree;
    m._element = iElement;
    return m;
  }
  // A handle on the document node of a tree.
  static DOM_Document Adopt(const Tree& iTree) { return Make<DOM_Document>(iTree, duv_dom::kDocumentNode); }

  // DOM text from the tree's UTF-8 (unpaired surrogates kept).
  static DOMString Text(std::string_view iUtf8);

  static const Tree& TreeOf(const DOM_Node& iNode) { return iNode._tree; }
  static duv_dom::NodeId NodeOf(const DOM_Node& iNode) { return iNode._node; }
  // 1 + the name id of an attribute handle; 0 for other handles.
  static std::uint32_t AttributeOf(const DOM_Node& iNode) { return iNode._attribute; }
};

#endif
