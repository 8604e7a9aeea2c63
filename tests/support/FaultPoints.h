// Fault injection in the tests: a guard that disarms it, and the driver of the loops that make every fault point of
// a run fail (or raise) in turn.
#ifndef DUVKEL_TEST_FAULT_POINTS_H
#define DUVKEL_TEST_FAULT_POINTS_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace duvtest {

// Disarms fault injection whatever way the scope ends.
struct FaultGuard {
  FaultGuard() = default;
  ~FaultGuard() { DUVFaultInjection::Clear(); }
  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;
};

// The fault points iRun reaches, in call order: recording is on while iRun runs, and fault injection is disarmed
// after it, whatever way it ends.
std::vector<std::string> RecordFaultPoints(const std::function<void()>& iRun);

// One fault point of a recorded run, to be made to misbehave on a new run.
struct FaultPoint {
  int ordinal;       // its place among the fault points the run reaches, from 0
  std::string name;  // "Interface::Operation"
  DUVFaultMode mode;

  // Runs iRun with this point armed (the ordinal-th point reached behaves as mode, whatever its name; points armed
  // by name stay armed), then disarms everything, whatever way iRun ends.
  void Run(const std::function<void()>& iRun) const;
};

// The loop over a recorded run: iStep once per point of iPoints, in order, under a trace "<ordinal>: <name>".
void ForEachFaultPoint(const std::vector<std::string>& iPoints, DUVFaultMode iMode,
                       const std::function<void(const FaultPoint&)>& iStep);

}  // namespace duvtest

#endif
