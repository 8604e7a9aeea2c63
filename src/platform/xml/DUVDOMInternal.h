// Inside view of the DOM handles, for the platform's XML services only.
#ifndef DUVDOMInternal_H
#define DUVDOMInternal_H

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

#include <xercesc/dom/DOM.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// Owns one Xerces-C document; shared by every handle on it.
struct DUVDOMDocumentHolder {
  explicit DUVDOMDocumentHolder(XERCES_CPP_NAMESPACE::DOMDocument* iDoc) : doc(iDoc) {}
  ~DUVDOMDocumentHolder();
  DUVDOMDocumentHolder(const DUVDOMDocumentHolder&) = delete;
  DUVDOMDocumentHolder& operator=(const DUVDOMDocumentHolder&) = delete;

  // The children of iParent, indexed; valid until the tree next changes.
  const std::vector<XERCES_CPP_NAMESPACE::DOMNode*>& Children(XERCES_CPP_NAMESPACE::DOMNode* iParent);
  // Called by every change of the tree's structure made through the handles.
  void Changed() { ++version; }

  XERCES_CPP_NAMESPACE::DOMDocument* doc;
  std::uint64_t version = 0;

private:
  struct Slot {
    XERCES_CPP_NAMESPACE::DOMNode* parent = nullptr;
    std::uint64_t version = 0;
    std::uint64_t lastUse = 0;
    std::vector<XERCES_CPP_NAMESPACE::DOMNode*> children;
  };
  // The lists read last, the least recently used one replaced first.
  static constexpr unsigned kSlots = 4;
  Slot _slots[kSlots];
  std::uint64_t _clock = 0;
};

struct DUVDOMAccess {
  using Holder = std::shared_ptr<DUVDOMDocumentHolder>;
  // A handle on a node of the holder's document (null node gives a null handle).
  template <class H>
  static H Make(const Holder& iHolder, XERCES_CPP_NAMESPACE::DOMNode* iNode) {
    H h;
    if (iNode) {
      h._holder = iHolder;
      h._node = iNode;
    }
    return h;
  }
  static DOM_NodeList MakeList(const Holder& iHolder, XERCES_CPP_NAMESPACE::DOMNode* iParent);
  static DOM_NamedNodeMap MakeMap(const Holder& iHolder, XERCES_CPP_NAMESPACE::DOMNamedNodeMap* iMap);
  // Takes ownership of a document.
  static DOM_Document Adopt(XERCES_CPP_NAMESPACE::DOMDocument* iDoc);
  static XERCES_CPP_NAMESPACE::DOMNode* Raw(const DOM_Node& iNode) { return iNode._node; }
  static const Holder& HolderOf(const DOM_Node& iNode) { return iNode._holder; }
};

#endif
