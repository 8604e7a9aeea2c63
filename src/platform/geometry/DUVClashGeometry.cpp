// The clash service's geometry: the driver. It places every shape of the selected products, finds the pairs of
// shapes whose boxes come near each other (FCL's broad phase), judges each pair of shapes of different products
// (DUVShapePair) and reports, per pair of products, the interference that decides.
#include "geometry/DUVClashGeometry.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "geometry/DUVBroadPhase.h"
#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVMeshReader.h"
#include "geometry/DUVPlacement.h"
#include "geometry/DUVShapePair.h"
#include "geometry/DUVShapeStore.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace duv_geometry {
namespace {

// What two products do to each other over all their shapes: the outcome of each kind that decides the figure
// (the deepest clash, the smallest clearance, the nearest contact).
struct Verdict {
  Outcome clash, containment, contact;

  void Add(const Outcome& iOutcome) {
    switch (iOutcome.kind) {
      case DUVInterferenceKind::Clash:
        if (!clash.found || iOutcome.figure > clash.figure) clash = iOutcome;
        break;
      case DUVInterferenceKind::Containment:
        if (!containment.found || iOutcome.figure < containment.figure) containment = iOutcome;
        break;
      case DUVInterferenceKind::Contact:
        if (!contact.found || iOutcome.figure < contact.figure) contact = iOutcome;
        break;
    }
  }
  const Outcome& Decided() const { return clash.found ? clash : containment.found ? containment : contact; }
};

void CheckSpec(const DUVClashSpec& iSpec, const std::vector<std::size_t>& iSecond) {
  if (iSpec.computationCase != DUVClashSpec::CaseAmongFirst &&
      iSpec.computationCase != DUVClashSpec::CaseFirstAgainstSecond)
    throw DUVError("clash computation case " + std::to_string(iSpec.computationCase) +
                   " is not supported (0: among the first selection, 3: first selection against the second)");
  if (iSpec.computationCase == DUVClashSpec::CaseAmongFirst && !iSecond.empty())
    throw DUVError("clash computation case 0 takes one selection, but the second selection holds " +
                   std::to_string(iSecond.size()) + " products");
  if (iSpec.typeCode != DUVClashSpec::TypeInterferences && iSpec.typeCode != DUVClashSpec::TypeWithContacts)
    throw DUVError("clash type code " + std::to_string(iSpec.typeCode) +
                   " is not supported (3: interferences, 4: interferences and contacts)");
  if (!std::isfinite(iSpec.distance) || iSpec.distance < 0)
    throw DUVError("clash distance " + std::to_string(iSpec.distance) + " is not a finite number >= 0");
}

std::vector<std::size_t> Selection(const std::vector<std::size_t>& iSelection, std::size_t iTableSize,
                                   const char* iName) {
  std::vector<std::size_t> selection(iSelection);
  for (std::size_t position : selection)
    if (position >= iTableSize)
      throw DUVError(std::string(iName) + " selection: product position " + std::to_string(position) +
                     " outside a table of " + std::to_string(iTableSize));
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  return selection;
}

// Every shape of the selected products, placed once, product by product in table order.
struct PlacedShapes {
  std::vector<Placed> placed;
  std::vector<ShapeRange> shapesOf;  // product -> its entries in placed
  double maxAbs = 0;                 // largest absolute coordinate of the placed boxes
};

// Places every shape of the products iInvolved (sorted), reading their files through ioCache. A product without
// shapes, or with a shape file that cannot be read, goes to *oUnchecked when it is not null (its other shapes are
// placed); when it is null, such a file raises DUVMeshFileError.
PlacedShapes PlaceShapes(const std::vector<DUVClashProduct>& iProducts, const std::vector<std::size_t>& iInvolved,
                         ShapeCache& ioCache, std::vector<DUVUncheckedProduct>* oUnchecked) {
  PlacedShapes shapes;
  shapes.shapesOf.assign(iProducts.size(), std::make_pair(0, 0));
  const auto unchecked = [&](std::size_t iProduct, std::string iReason) {
    DUVUncheckedProduct entry;
    entry.product = iProduct;
    entry.id = iProducts[iProduct].id;
    entry.reason = std::move(iReason);
    oUnchecked->push_back(std::move(entry));
  };
  for (std::size_t product : iInvolved) {
    const DUVClashProduct& source = iProducts[product];
    if (source.shapeFiles.empty()) {
      if (oUnchecked) unchecked(product, "has no shape");
      continue;
    }
    const Placement placement = PlacementOf(source);
    shapes.shapesOf[product].first = shapes.placed.size();
    std::string unreadable;
    for (std::size_t f = 0; f < source.shapeFiles.size(); ++f) {
      const std::string& file = source.shapeFiles[f];
      const Shape* shape = nullptr;
      try {
        shape = (placement.rigid ? ioCache.Rigid(file) : ioCache.Transformed(file, placement.linear)).get();
      } catch (const DUVMeshFileError& e) {
        if (!oUnchecked) throw;
        unreadable += (unreadable.empty() ? "" : "; ") + source.ShapeName(f) + ": " + e.Reason();
        continue;
      }
      shapes.placed.push_back(Place(product, *shape, placement));
      shapes.maxAbs = std::max(shapes.maxAbs, shapes.placed.back().maxAbs);
    }
    shapes.shapesOf[product].second = shapes.placed.size();
    if (!unreadable.empty()) unchecked(product, unreadable);
  }
  return shapes;
}

// The verdicts per pair of products (lower table position first).
using Verdicts = std::map<std::pair<std::size_t, std::size_t>, Verdict>;

// Judges the candidate pairs of shapes of different products; counts them in ioCompared and the hierarchies built
// in ioBuilt.
Verdicts JudgePairs(std::vector<Placed>& ioPlaced, const std::vector<std::pair<std::size_t, std::size_t>>& iPairs,
                    const DUVClashSpec& iSpec, std::size_t& ioCompared, std::size_t& ioBuilt) {
  Verdicts verdicts;
  for (const auto& pair : iPairs) {
    Placed& a = ioPlaced[pair.first];
    Placed& b = ioPlaced[pair.second];
    if (a.product == b.product) continue;
    ++ioCompared;
    const Outcome outcome = JudgeShapes(a, b, iSpec, ioBuilt);
    if (!outcome.found) continue;
    // a is the shape of the lower product position (shapes are placed in product order): it is first in the key.
    verdicts[std::make_pair(a.product, b.product)].Add(outcome);
  }
  return verdicts;
}

// The interference of products iOne and iOther from the outcome that decides, found with iKeyFirst as the first
// product (swapped otherwise).
DUVInterference Interference(const std::vector<DUVClashProduct>& iProducts, std::size_t iOne, std::size_t iOther,
                             std::size_t iKeyFirst, const Outcome& iDecided) {
  DUVInterference interference;
  interference.first = iOne;
  interference.second = iOther;
  interference.firstId = iProducts[iOne].id;
  interference.secondId = iProducts[iOther].id;
  interference.kind = iDecided.kind;
  interference.figure = iDecided.figure;
  const bool swapped = iOne != iKeyFirst;
  const bool clash = iDecided.kind == DUVInterferenceKind::Clash;
  const Vec3 point = !clash && swapped ? iDecided.otherPoint : iDecided.point;
  const Vec3 otherPoint = swapped ? iDecided.point : iDecided.otherPoint;
  // Moving the second product along the direction frees it: swapped, the first one moves the other way.
  const Vec3 direction = swapped ? Vec3(-iDecided.direction) : iDecided.direction;
  for (int i = 0; i < 3; ++i) {
    interference.point[i] = point[i];
    interference.otherPoint[i] = clash ? 0.0 : otherPoint[i];
    interference.direction[i] = clash ? direction[i] : 0.0;
  }
  return interference;
}

// The interferences of the verdicts, sorted by (first, second). Against a second selection, the first product of
// each comes from the first selection, unless both orders are possible.
std::vector<DUVInterference> Report(const Verdicts& iVerdicts, const std::vector<DUVClashProduct>& iProducts,
                                    const std::vector<std::size_t>& iFirst, const std::vector<std::size_t>& iSecond,
                                    bool iAgainst) {
  std::vector<DUVInterference> interferences;
  for (const auto& entry : iVerdicts) {
    std::size_t one = entry.first.first, other = entry.first.second;
    if (iAgainst) {
      const bool forward = std::binary_search(iFirst.begin(), iFirst.end(), one) &&
                           std::binary_search(iSecond.begin(), iSecond.end(), other);
      if (!forward) std::swap(one, other);
    }
    interferences.push_back(Interference(iProducts, one, other, entry.first.first, entry.second.Decided()));
  }
  std::sort(interferences.begin(), interferences.end(), [](const DUVInterference& x, const DUVInterference& y) {
    return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
  });
  return interferences;
}

}  // namespace
}  // namespace duv_geometry

using namespace duv_geometry;

std::vector<DUVInterference> DUVClashGeometry::Compute(const std::vector<DUVClashProduct>& iProducts,
                                                       const std::vector<std::size_t>& iFirst,
                                                       const std::vector<std::size_t>& iSecond,
                                                       const DUVClashSpec& iSpec, DUVClashStats* oStats,
                                                       std::vector<DUVUncheckedProduct>* oUnchecked) {
  CheckSpec(iSpec, iSecond);
  const std::vector<std::size_t> first = Selection(iFirst, iProducts.size(), "first");
  const std::vector<std::size_t> second = Selection(iSecond, iProducts.size(), "second");
  const bool against = iSpec.computationCase == DUVClashSpec::CaseFirstAgainstSecond;
  if (oStats) *oStats = DUVClashStats();
  if (first.empty() || (against && second.empty())) return {};

  // Place every shape of every selected product once.
  std::vector<std::size_t> involved;
  std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(involved));
  ShapeCache cache;
  PlacedShapes shapes = PlaceShapes(iProducts, involved, cache, oUnchecked);

  // Candidate pairs: boxes grown so that shapes within the asked distance meet.
  const double margin =
      (iSpec.typeCode == DUVClashSpec::TypeWithContacts ? iSpec.distance / 2 : 0.0) + Tolerance(shapes.maxAbs);
  const std::vector<std::pair<std::size_t, std::size_t>> pairs =
      CandidatePairs(shapes.placed, shapes.shapesOf, first, against ? &second : nullptr, margin);

  // Judge each pair of shapes of different products, gathered per pair of products.
  std::size_t compared = 0, hierarchiesBuilt = 0;
  const Verdicts verdicts = JudgePairs(shapes.placed, pairs, iSpec, compared, hierarchiesBuilt);
  if (oStats) {
    oStats->filesRead = cache.filesRead;
    oStats->filesReused = cache.FilesUsed() - cache.filesRead;
    oStats->hierarchiesBuilt = hierarchiesBuilt;
    oStats->shapesPlaced = shapes.placed.size();
    oStats->candidatePairs = compared;
  }

  // Report.
  return Report(verdicts, iProducts, first, second, against);
}

void DUVClashGeometry::ClearShapeCache() { ShapeStore::Instance().Clear(); }

std::size_t DUVClashGeometry::CachedShapes() { return ShapeStore::Instance().Size(); }
