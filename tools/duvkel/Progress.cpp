// Status line on a terminal's standard error.
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace duvtool {

Progress::Progress(bool iQuiet) : _enabled(!iQuiet && isatty(STDERR_FILENO) == 1) {}

void Progress::Show(const std::string& iText) {
  if (!_enabled) return;
  // Carriage return, the text, then erase to the end of the line.
  std::fprintf(stderr, "\rduvkel: %s...\033[K", iText.c_str());
  std::fflush(stderr);
  _shown = true;
}

void Progress::Clear() {
  if (!_shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  _shown = false;
}

}  // namespace duvtool
