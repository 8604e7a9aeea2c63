/*
 * Drives fault-injection tests: a recording run lists the fault points reached, then each is armed
 * by its ordinal for a fresh run. RecordFaultPoints and FaultPoint::Run each hold a FaultGuard, so
 * injection is cleared however the run ends.
 */
#include "FaultPoints.h"

#include <gtest/gtest.h>

namespace duvtest {

std::vector<std::string> RecordFaultPoints(const std::function<void()>& iRun) {
  FaultGuard guard;
  DUVFaultInjection::StartRecording();
  iRun();
  return DUVFaultInjection::Recorded();
}

void FaultPoint::Run(const std::function<void()>& iRun) const {
  FaultGuard guard;
  DUVFaultInjection::ArmNth(ordinal, mode);
  iRun();
}

void ForEachFaultPoint(const std::vector<std::string>& iPoints, DUVFaultMode iMode,
                       const std::function<void(const FaultPoint&)>& iStep) {
  for (std::size_t k = 0; k < iPoints.size(); ++k) {
    const FaultPoint point{static_cast<int>(k), iPoints[k], iMode};
    SCOPED_TRACE(std::to_string(k) + ": " + iPoints[k]);
    iStep(point);
  }
}

}  // namespace duvtest
