// Clash computations of duvkel on an imported session, through the platform's clash service, and the clash result
// documents they give (also read back from files for merge and filter).
#ifndef DUVKEL_TOOL_CLASH_RUN_H
#define DUVKEL_TOOL_CLASH_RUN_H

#include "Session.h"

#include <DUVKelXMLExportUtils.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace duvtool {

class Progress;

// What is computed.
struct ClashSpec {
  // The products named by alias or component identifier, each against every other product; empty: every product
  // against every other.
  std::vector<std::string> against;
  bool contacts = false;     // type code 4: contacts within the distance too
  double distance = 0.0;     // the contact distance (with contacts)
  bool containment = false;  // flag 0x20: a product lying wholly inside another is a containment
};

// One "Interference" of a clash result document.
struct ReportedInterference {
  std::string kind;
  std::string figure;  // as the document writes it; "" when absent
  std::string alias1, pdmId1, alias2, pdmId2;
  // Where: a clash's point of the overlap (and its direction with the figure), a contact's or containment's
  // nearest points of both surfaces.
  bool hasPoint = false, hasDirection = false, hasPoints = false;
  double point[3] = {}, direction[3] = {}, point1[3] = {}, point2[3] = {};
};

// One "Unchecked" of a clash result document.
struct ReportedUnchecked {
  std::string alias, pdmId, reason;
};

// The first "ClashResult" of a clash result document.
struct ClashReport {
  std::string name, status, message;
  std::vector<ReportedInterference> interferences;
  std::vector<ReportedUnchecked> unchecked;
};

// JobError naming iWhat unless the document is a clash result document (root "ClashElement" with a "ClashResult").
ClashReport ReadClashReport(const DOM_Document& iDocument, const std::string& iWhat);

// The compared pairs of a computation, counted: reported ones, unreported ones with an unchecked product (not
// called clear), and clear ones (the first kMaxClearPairs of them named).
struct PairCounts {
  static const int kMaxClearPairs = 20;
  long long compared = 0, interfering = 0, withUnchecked = 0, clear = 0;
  std::vector<std::pair<std::string, std::string>> clearPairs;  // aliases
};

// One computation and its result.
struct ClashRun {
  std::string selection;  // which pairs were compared, in words
  std::string kinds;      // which kinds were looked for, in words
  DOM_Document result;    // the clash result document
  ClashReport report;
  PairCounts pairs;
  bool computed = false;  // the computation succeeded (status "computed")
};

// Computes the clashes of the session's products as iSpec says (the document set up for clash analyses first).
// JobError when a product named by --against is not there or the service cannot be reached; a computation that
// fails gives its "failed" result (computed false).
ClashRun ComputeClashes(ImportedSession& ioSession, const ClashSpec& iSpec, Progress& ioProgress);

// A product of a computation, named as the clash result names it, with its triangles placed in world coordinates as
// the computation places them (DUVGetPlacedMesh).
struct PlacedProduct {
  std::string alias, pdmId;
  DUVPlacedMesh mesh;
  bool read = false;    // the mesh has been read (ReadPlacedMesh)
  std::string missing;  // when read without triangles: why ("has no shape", or why its shapes cannot be read)
};

// The products of a computation of the session: those of both selections, which is every product of the session,
// in the session's order; their meshes not read yet.
std::vector<PlacedProduct> ComputationProducts(const ImportedSession& iSession);

// Reads the placed mesh of ioProducts[iIndex] once (products in the order ComputationProducts gives). A product whose
// mesh cannot be read keeps an empty mesh and says why in missing.
void ReadPlacedMesh(const ImportedSession& iSession, std::size_t iIndex, std::vector<PlacedProduct>& ioProducts);

// The indexes in iProducts of the two products of each interference of iReport (by alias and PDM identifier).
// JobError when an interference names a product that is not there.
std::vector<std::pair<std::size_t, std::size_t>> InterferingProducts(const std::vector<PlacedProduct>& iProducts,
                                                                     const ClashReport& iReport);

// Writes a clash result document to iPath (whole, replacing it only once complete). JobError naming iPath.
void WriteResultDocument(const DOM_Document& iResult, const std::string& iPath);

}  // namespace duvtool

#endif
