// Texts embedded at build time (report.cmake generates their definitions): three.js and its orbit controls from
// Debian's libjs-three, and the report page's own script and style sheet.
#pragma once

namespace duvtool::embedded {

extern const char kThreeJs[];
extern const char kOrbitControlsJs[];
extern const char kReportJs[];
extern const char kReportCss[];

}  // namespace duvtool::embedded
