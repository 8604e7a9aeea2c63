/*
 * Process-wide injection points. Arm gives a named point a mode after iSkip hits. ArmNth gives a
 * mode to the hit of one ordinal, counting hits at every point. StartRecording logs each point
 * reached. All state sits behind one mutex, and an atomic flag lets Hit return at once when
 * nothing is armed or recording. Clear resets everything and lowers the flag. Hit throws DUVError
 * for Raise and returns any other mode.
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct Armed {
  DUVFaultMode mode;
  int skip;
};

struct State {
  std::mutex lock;
  std::map<std::string, Armed> byName;
  // -1 means no ordinal is armed.
  int nthOrdinal = -1;
  DUVFaultMode nthMode = DUVFaultMode::None;
  int reached = 0;
  bool recording = false;
  std::vector<std::string> recorded;
};

std::atomic<bool> gActive{false};

State& S() {
  static State s;
  return s;
}

}  // namespace

void DUVFaultInjection::Arm(const std::string& iPoint, DUVFaultMode iMode, int iSkip) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.byName[iPoint] = Armed{iMode, iSkip};
  gActive = true;
}

void DUVFaultInjection::ArmNth(int iOrdinal, DUVFaultMode iMode) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.nthOrdinal = iOrdinal;
  s.nthMode = iMode;
  s.reached = 0;
  gActive = true;
}

void DUVFaultInjection::Clear() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.byName.clear();
  s.nthOrdinal = -1;
  s.nthMode = DUVFaultMode::None;
  s.reached = 0;
  s.recording = false;
  s.recorded.clear();
  gActive = false;
}

void DUVFaultInjection::StartRecording() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.recording = true;
  s.recorded.clear();
  gActive = true;
}

std::vector<std::string> DUVFaultInjection::Recorded() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return s.recorded;
}

DUVFaultMode DUVFaultInjection::Hit(const char* iPoint) {
  if (!gActive.load(std::memory_order_relaxed)) return DUVFaultMode::None;
  DUVFaultMode mode = DUVFaultMode::None;
  {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.recording) s.recorded.emplace_back(iPoint);
    // The count starts at 0 from ArmNth: with nthOrdinal 2 the third hit gets nthMode, and no
    // later hit matches since reached keeps rising.
    if (s.nthOrdinal >= 0 && s.reached++ == s.nthOrdinal) mode = s.nthMode;
    auto it = s.byName.find(iPoint);
    // An ordinal that fires takes precedence and leaves the named point's skip count untouched.
    if (mode == DUVFaultMode::None && it != s.byName.end()) {
      // With skip 2 the first two hits pass; the third and every later one get the mode until
      // Clear.
      if (it->second.skip > 0) --it->second.skip;
      else mode = it->second.mode;
    }
  }
  // Thrown once the lock is released.
  if (mode == DUVFaultMode::Raise) throw DUVError(std::string("injected platform error in ") + iPoint);
  return mode;
}
