// The broad phase: one axis-aligned box per placed shape, grown so that shapes within the asked distance meet.
#include "geometry/DUVBroadPhase.h"

#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/narrowphase/collision_object.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace duv_geometry {

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

bool CollectCandidate(fcl::CollisionObjectd* o1, fcl::CollisionObjectd* o2, void* iData) {
  auto* pairs = static_cast<Pairs*>(iData);
  const auto i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(o1->getUserData()));
  const auto j = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(o2->getUserData()));
  pairs->emplace_back(std::min(i, j), std::max(i, j));
  return false;  // go on
}

// The boxes of the shapes of some products, each grown by a margin and carrying its position in the table of
// placed shapes, in FCL's manager.
class Proxies {
  std::vector<std::unique_ptr<fcl::CollisionObjectd>> _boxes;  // outlives the manager, which points to them

public:
  Proxies(const std::vector<Placed>& iPlaced, const std::vector<ShapeRange>& iShapesOf,
          const std::vector<std::size_t>& iProducts, double iMargin) {
    std::vector<fcl::CollisionObjectd*> objects;
    for (std::size_t product : iProducts) {
      for (std::size_t index = iShapesOf[product].first; index < iShapesOf[product].second; ++index) {
        const Placed& shape = iPlaced[index];
        const Vec3 size = shape.hi - shape.lo + Vec3::Constant(2 * iMargin);
        fcl::Transform3d at = fcl::Transform3d::Identity();
        at.translation() = (shape.lo + shape.hi) / 2;
        _boxes.push_back(std::make_unique<fcl::CollisionObjectd>(std::make_shared<fcl::Boxd>(size), at));
        _boxes.back()->setUserData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)));
        objects.push_back(_boxes.back().get());
      }
    }
    // The manager's tree built at once from the boxes sorted along a space-filling curve (init level 1): for boxes
    // registered in bulk, several times quicker to build and to query than its default top-down build.
    manager.tree_init_level = 1;
    manager.registerObjects(objects);
    manager.setup();
  }

  fcl::DynamicAABBTreeCollisionManagerd manager;
};

}  // namespace

Pairs CandidatePairs(const std::vector<Placed>& iPlaced, const std::vector<ShapeRange>& iShapesOf,
                     const std::vector<std::size_t>& iFirst, const std::vector<std::size_t>* iSecond, double iMargin) {
  Pairs pairs;
  Proxies first(iPlaced, iShapesOf, iFirst, iMargin);
  if (iSecond) {
    Proxies second(iPlaced, iShapesOf, *iSecond, iMargin);
    first.manager.collide(&second.manager, &pairs, CollectCandidate);
  } else {
    first.manager.collide(&pairs, CollectCandidate);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

}  // namespace duv_geometry
