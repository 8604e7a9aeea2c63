// What the first bytes of a document tell before it is parsed.
#ifndef DUVXMLProlog_H
#define DUVXMLProlog_H

#include <cstddef>

// True when the bytes show, before the document element starts, no document type declaration: an
// ASCII-compatible document (UTF-8, with or without its byte order mark, or one declaring another ASCII-based
// encoding) whose prolog holds only the XML declaration, comments, processing instructions and spaces, followed
// by the start of an element. False when unsure: another encoding, a prolog longer than the bytes given, or
// anything unexpected. Such a document has nothing a DTD could add (no entity, no attribute default).
bool DUVHasNoDocumentType(const char* iBytes, std::size_t iSize);

#endif
