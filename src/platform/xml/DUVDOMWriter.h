// Writing a document tree (or one node of it) as XML text.
//
// The text is the platform's established form, byte for byte: UTF-8; in the pretty form a declaration
// (version of the document, encoding "UTF-8", standalone), a new line before each element and two spaces of
// indentation per level, one blank line before the elements, comments and processing instructions at the first
// level, whitespace text written as it stands; attributes given in the document (not DTD defaults) in name order;
// "&", "<" and '"' escaped in attribute values with tab, line feed and carriage return as character references;
// "&", "<", ">" and carriage return escaped in text. A character that XML cannot carry (for the document's
// version) fails the write. A CDATA section holding "]]>" is split in two there, keeping every character.
#ifndef DUVDOMWriter_H
#define DUVDOMWriter_H

#include "xml/DUVDOMTree.h"

#include <functional>
#include <string>

namespace duv_dom {

struct WriteOptions {
  bool pretty = false;       // new lines and indentation
  bool declaration = false;  // the XML declaration first (documents only)
};

// Receives the text in pieces; answers false to stop the write.
using WriteSink = std::function<bool(const char* iBytes, std::size_t iSize)>;

// Writes iNode (the attribute named iAttribute - 1 of it when iAttribute is not 0). Answers false when the
// tree holds a character XML cannot carry or the sink refused; the sink may then have received part of the text.
bool WriteNode(const DUVDOMTree& iTree, NodeId iNode, std::uint32_t iAttribute, const WriteOptions& iOptions,
               const WriteSink& iSink);

}  // namespace duv_dom

#endif
