// Measures how index parsing of a memory buffer grows with oversized inputs: deep nesting, one huge attribute value,
// very many attributes on one element, very many components, very many different element names. Each input is
// parsed at two sizes, each run in a child process of its own, so that a crash (a stack overflow, say) is reported
// instead of ending the program and the peak memory of one run does not hide the next one's.
//
//   duvkel-resource-bounds [SCALE [WORD]]
//
// SCALE (default 1) multiplies the sizes: 1 gives the sizes of record (100,000 levels, 100 MB, 100,000 attributes,
// 1,000,000 components, 100,000 element names) and their halves. WORD keeps only the inputs whose name holds it.
// Documents of more than 10,000 different names are refused by the XML parser, so the attribute and name inputs are
// expected to raise DUVXMLParseError. Times are the child's processor time (user and system), which other work on
// the machine changes less than the elapsed time. Build it with DUVKEL_FUZZ_ENGINE=none (no sanitizer): times and
// sizes of an instrumented build mean little. Exits with 1 when a run crashes, raises unexpectedly or answers wrong.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/records/DUVIndexedRecords.h"
#include "kernel/DUVFileDescriptor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kHeader = "<Components ServerMarker=\"m\" ServerHost=\"h\" Transaction=\"t\" PRCName=\"p\">";
const char* const kComponentAttributes = "ComponentUuid=\"u\" ComponentType=\"Part\" Alias=\"a\" Alien=\"\"";

// One input shape: its document for a size, and what index parsing must answer for it.
struct Shape {
  const char* name;
  const char* unit;
  long size;
  std::string (*make)(long);
  bool (*check)(DUVIndexedProduct**, int, long);  // null: the document is to be refused
};

// A component holding iSize levels of nested elements.
std::string Nested(long iSize) {
  std::string doc = kHeader;
  doc += std::string("<Component ") + kComponentAttributes + ">";
  doc.reserve(doc.size() + static_cast<std::size_t>(iSize) * 7 + 64);
  for (long i = 0; i < iSize; ++i) doc += "<a>";
  for (long i = 0; i < iSize; ++i) doc += "</a>";
  return doc + "</Component></Components>";
}
bool NestedCheck(DUVIndexedProduct** p, int n, long) { return n == 1 && p[0] && p[0]->_Alias == "a"; }

// A component whose identifier is iSize bytes long.
std::string HugeValue(long iSize) {
  std::string doc = kHeader;
  doc += "<Component ComponentType=\"Part\" Alias=\"a\" Alien=\"\" ComponentUuid=\"";
  doc.append(static_cast<std::size_t>(iSize), 'x');
  return doc + "\"/></Components>";
}
bool HugeValueCheck(DUVIndexedProduct** p, int n, long iSize) {
  return n == 1 && p[0] && p[0]->_ComponentUuid.ToStdString().size() == static_cast<std::size_t>(iSize);
}

// A component with iSize attributes besides its own four.
std::string ManyAttributes(long iSize) {
  std::string doc = kHeader;
  doc += std::string("<Component ") + kComponentAttributes;
  for (long i = 0; i < iSize; ++i) doc += " a" + std::to_string(i) + "=\"v\"";
  return doc + "/></Components>";
}

// iSize empty components.
std::string ManyComponents(long iSize) {
  std::string doc = kHeader;
  doc.reserve(doc.size() + static_cast<std::size_t>(iSize) * 12 + 16);
  for (long i = 0; i < iSize; ++i) doc += "<Component/>";
  return doc + "</Components>";
}
bool ManyComponentsCheck(DUVIndexedProduct** p, int n, long iSize) {
  if (n != iSize) return false;
  for (int i = 0; i < n; ++i)
    if (!p[i] || p[i]->_NbShapes != 0 || !p[i]->_Position) return false;
  return true;
}

// iSize different element names under the root.
std::string ManyNames(long iSize) {
  std::string doc = kHeader;
  for (long i = 0; i < iSize; ++i) doc += "<e" + std::to_string(i) + "/>";
  return doc + "</Components>";
}

// A line of /proc/self/status, in kB.
long StatusKb(const char* iKey) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t keyLength = std::strlen(iKey);
  while (std::getline(in, line))
    if (line.compare(0, keyLength, iKey) == 0) return std::atol(line.c_str() + keyLength + 1);
  return -1;
}

// Processor time of this process so far (user and system).
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Result {
  int ok;          // 1: right answer (a refusal when one is expected); 0: wrong answer; -1: raised unexpectedly
  double seconds;  // processor time of parsing, reading and freeing
  double elapsed;  // elapsed time of the same
  long peakKb;     // peak resident size during the run, above the size before it
  long inputBytes;
  char message[200];
};

// In the child: makes the document, resets the peak resident size, parses, checks and frees.
Result RunOne(const Shape& iShape, long iSize) {
  Result r{};
  std::string doc = iShape.make(iSize);
  r.inputBytes = static_cast<long>(doc.size());
  const long before = StatusKb("VmRSS:");
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak resident size starts again from the current one
  }
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  try {
    int count = -1;
    DUVIndexedProduct** products = DUVKelXMLExpImp::ParseXMLDocForIndex(&doc[0], static_cast<int>(doc.size()), count);
    r.ok = products && iShape.check && iShape.check(products, count, iSize) ? 1 : 0;
    DUVReleaseIndexedProducts(products, count);
    if (!r.ok) std::snprintf(r.message, sizeof r.message, "wrong answer (count %d)", count);
  } catch (const DUVXMLParseError& e) {
    r.ok = iShape.check ? -1 : 1;
    std::snprintf(r.message, sizeof r.message, "%s", e.what());
  } catch (const DUVError& e) {
    r.ok = -1;
    std::snprintf(r.message, sizeof r.message, "%s", e.what());
  }
  r.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.seconds = CpuSeconds() - cpuStart;
  r.peakKb = StatusKb("VmHWM:") - before;
  return r;
}

// Runs one measurement in a child process; false when the child did not report (a crash).
bool Measure(const Shape& iShape, long iSize, Result& oResult, std::string& oFailure) {
  int fds[2];
  if (pipe(fds) != 0) {
    oFailure = "no pipe";
    return false;
  }
  DUVFileDescriptor reading(fds[0]), writing(fds[1]);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    oFailure = "no child process";
    return false;
  }
  if (pid == 0) {
    reading.Close();
    const Result r = RunOne(iShape, iSize);
    const bool sent = write(writing.Get(), &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 3);
  }
  writing.Close();
  const bool got = read(reading.Get(), &oResult, sizeof oResult) == static_cast<ssize_t>(sizeof oResult);
  reading.Close();
  int status = 0;
  waitpid(pid, &status, 0);
  if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  oFailure = WIFSIGNALED(status) ? std::string("child ended by signal ") + strsignal(WTERMSIG(status))
                                 : "child exited with " + std::to_string(WEXITSTATUS(status));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const char* only = argc > 2 ? argv[2] : "";
  if (!(scale > 0)) {
    std::fprintf(stderr, "usage: %s [SCALE > 0 [WORD]]\n", argv[0]);
    return 2;
  }
  const Shape shapes[] = {
      {"nesting depth", "levels", 100000, Nested, NestedCheck},
      {"attribute value", "bytes", 100L * 1000 * 1000, HugeValue, HugeValueCheck},
      {"attributes on one element", "attributes", 100000, ManyAttributes, nullptr},
      {"empty Component elements", "components", 1000000, ManyComponents, ManyComponentsCheck},
      {"different element names", "names", 100000, ManyNames, nullptr},
  };
  bool allGood = true;
  std::printf("%-26s %21s %9s %9s %9s %9s %7s %7s  %s\n", "input", "size", "input MB", "cpu s", "elapsed s", "peak MB",
              "x time", "x mem", "answer");
  for (const Shape& shape : shapes) {
    if (!std::strstr(shape.name, only)) continue;
    const long full = static_cast<long>(static_cast<double>(shape.size) * scale);
    Result previous{};
    bool havePrevious = false;
    for (long size : {full / 2, full}) {
      Result r{};
      std::string failure;
      if (!Measure(shape, size, r, failure)) {
        std::printf("%-26s %10ld %-10s  CRASH: %s\n", shape.name, size, shape.unit, failure.c_str());
        allGood = false;
        havePrevious = false;
        continue;
      }
      char timeFactor[16] = "", memoryFactor[16] = "";
      if (havePrevious && previous.seconds > 0 && previous.peakKb > 0) {
        std::snprintf(timeFactor, sizeof timeFactor, "%.2f", r.seconds / previous.seconds);
        std::snprintf(memoryFactor, sizeof memoryFactor, "%.2f", double(r.peakKb) / double(previous.peakKb));
      }
      std::printf("%-26s %10ld %-10s %9.1f %9.3f %9.3f %9.1f %7s %7s  %s\n", shape.name, size, shape.unit,
                  r.inputBytes / 1e6, r.seconds, r.elapsed, r.peakKb / 1024.0, timeFactor, memoryFactor,
                  r.ok == 1 ? (shape.check ? "read" : "refused") : r.message);
      if (r.ok != 1) allGood = false;
      previous = r;
      havePrevious = true;
    }
  }
  std::printf(
      "(x time, x mem: processor time and peak memory of the larger size against the smaller; "
      "2.00 is linear)\n");
  return allGood ? 0 : 1;
}
