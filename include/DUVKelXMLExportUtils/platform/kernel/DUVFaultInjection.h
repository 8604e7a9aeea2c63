// Fault injection for the platform stand-in: lets tests make any platform call fail or raise.
//
// Every fallible platform operation starts with DUVFaultInjection::Hit("Interface::Operation").
// Nothing is armed in normal use, and then Hit costs one relaxed atomic load.
#ifndef DUVFaultInjection_H
#define DUVFaultInjection_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include <string>
#include <vector>

enum class DUVFaultMode {
  None,  // the call behaves normally
  Fail,  // the call reports failure (negative result, null object, ...)
  Raise  // the call raises DUVError
};

class DUV_API DUVFaultInjection {
public:
  // Every call of the named point fails in the given way until Clear (skip: calls let through first).
  static void Arm(const std::string& iPoint, DUVFaultMode iMode, int iSkip = 0);
  // The iOrdinal-th (0-based) fault point reached after this call, whatever its name, fails in the given way.
  static void ArmNth(int iOrdinal, DUVFaultMode iMode);
  // Disarms everything and stops recording.
  static void Clear();
  // Starts recording the names of the fault points reached (cleared first).
  static void StartRecording();
  // The names recorded since StartRecording, in call order.
  static std::vector<std::string> Recorded();

  // Called by a platform operation on entry: answers how the call must behave.
  // Raise is answered only when the caller cannot raise itself; Hit raises DUVError for it.
  static DUVFaultMode Hit(const char* iPoint);
};

// Convenience for platform code: raise, or answer true when the call must fail.
#define DUV_FAULT_POINT(name) (DUVFaultInjection::Hit(name) == DUVFaultMode::Fail)

#endif
