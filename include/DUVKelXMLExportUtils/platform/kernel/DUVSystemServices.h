// Kernel services: environment, temporary directory, file access and the trace file.
#ifndef DUVSystemServices_H
#define DUVSystemServices_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <string>

// Value of an environment variable, or null when it is not set. The text belongs to the process environment.
DUV_API const char* DUVGetEnv(const char* iName);

// A private directory for this process (created with mode 0700 on first use, removed at exit).
// Its location honours TMPDIR. Raises DUVError when it cannot be created.
DUV_API DUVUnicodeString DUVGetTempDirectory();

// Accessibility test of a file: iMode 4 asks for reading, 2 writing, 0 existence.
// Answers 0 when the file is accessible in that mode, -1 otherwise (a directory is never readable as a file).
DUV_API int DUVFileAccess(const char* iPath, int iMode);

// Whether a byte may stand in a file name that stays one component of its directory: anything but '/', '\\' and the
// control characters (below 0x20, and 0x7f).
DUV_API bool DUVIsFileNameByte(char iByte);
// iName with every byte that may not stand in a file name (see DUVIsFileNameByte) replaced by '_'.
DUV_API std::string DUVSafeFileName(std::string iName);

// Name of the trace file; empty (the default) turns tracing off.
extern DUV_API DUVUnicodeString _TraceFileName;

// Appends one trace line to the trace file: the message, printf-formatted with its arguments, then "\n".
// The file is opened in append mode and closed again for each line; an empty name or a file that cannot
// be opened drops the line. The format is always a literal of the caller; text goes in as an argument.
DUV_API void DUVTrace(const char* iFormat, ...) __attribute__((format(printf, 1, 2)));

#endif
