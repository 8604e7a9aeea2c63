// The broad phase of the clash geometry engine: which placed shapes come near each other (internal to the library).
#ifndef DUVBroadPhase_H
#define DUVBroadPhase_H

#include "geometry/DUVPlacement.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace duv_geometry {

// The entries of one product in the table of placed shapes, which follow one another: [first, second).
using ShapeRange = std::pair<std::size_t, std::size_t>;

// The pairs (i, j), i < j, of positions in iPlaced whose boxes, each grown by iMargin, meet: among the shapes of
// the products iFirst, or, when iSecond is not null, between those of iFirst and those of *iSecond. Sorted, each
// once; shapes of one product may be paired.
std::vector<std::pair<std::size_t, std::size_t>> CandidatePairs(const std::vector<Placed>& iPlaced,
                                                                const std::vector<ShapeRange>& iShapesOf,
                                                                const std::vector<std::size_t>& iFirst,
                                                                const std::vector<std::size_t>* iSecond,
                                                                double iMargin);

}  // namespace duv_geometry

#endif
