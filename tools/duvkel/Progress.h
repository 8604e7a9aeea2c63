// Progress of long work on standard error: one status line, rewritten in place, and only when standard error is a
// terminal and --quiet was not given. Standard output never sees it.
#ifndef DUVKEL_TOOL_PROGRESS_H
#define DUVKEL_TOOL_PROGRESS_H

#include <string>

namespace duvtool {

class Progress {
public:
  // Shows progress when iQuiet is false and standard error is a terminal.
  explicit Progress(bool iQuiet);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Clears the status line.
  ~Progress() { Clear(); }

  // Replaces the status line with "duvkel: iText...".
  void Show(const std::string& iText);
  // Removes the status line (before other text goes to standard error, and at the end).
  void Clear();
  bool Enabled() const { return _enabled; }

private:
  bool _enabled;
  bool _shown = false;
};

}  // namespace duvtool

#endif
