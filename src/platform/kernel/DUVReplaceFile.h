// Replacing a file whole: a reader sees the old file or the new one, never a part of either.
#ifndef DUVReplaceFile_H
#define DUVReplaceFile_H

#include <functional>
#include <string>
#include <sys/types.h>

// Writes a new file beside iTarget and renames it over the target. The new file is named
// iTemporaryStem-<process>-<n> (a stem in the target's directory, so that the rename stays on one file system) and
// created with iMode (less the umask); iWrite fills it, given its open descriptor and its path, and answers whether
// it wrote everything. The file is then flushed to disk (fsync) and closed before the rename. Answers false when a
// step fails: the target is left as it was and the new file removed (as it is when iWrite raises, the error passing
// on to the caller).
bool DUVReplaceFile(const std::string& iTarget, const std::string& iTemporaryStem, mode_t iMode,
                    const std::function<bool(int iFd, const std::string& iPath)>& iWrite);

#endif
