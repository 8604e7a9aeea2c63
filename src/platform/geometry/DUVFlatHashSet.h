// A set of small keys in one flat array, open addressing with linear probing (internal to the library).
#ifndef DUVFlatHashSet_H
#define DUVFlatHashSet_H

#include <cstddef>
#include <vector>

namespace duv_geometry {

// A set of keys held in the slots of one array whose size is a power of two, at most half of them used. KeyTraits
// gives the key that marks an empty slot, `static Key Empty()`, which is never inserted, and the hash,
// `static std::size_t Hash(const Key&)`.
template <class Key, class KeyTraits>
class FlatHashSet {
public:
  FlatHashSet() : _slots(256, KeyTraits::Empty()) {}
  // Adds iKey; false when it was there already.
  bool Insert(const Key& iKey) {
    std::size_t at = Slot(iKey);
    for (; !(_slots[at] == KeyTraits::Empty()); at = Next(at))
      if (_slots[at] == iKey) return false;
    _slots[at] = iKey;
    if (2 * ++_count > _slots.size()) Grow();
    return true;
  }
  bool Holds(const Key& iKey) const {
    for (std::size_t at = Slot(iKey); !(_slots[at] == KeyTraits::Empty()); at = Next(at))
      if (_slots[at] == iKey) return true;
    return false;
  }

private:
  std::size_t Slot(const Key& iKey) const { return KeyTraits::Hash(iKey) & (_slots.size() - 1); }
  std::size_t Next(std::size_t iSlot) const { return (iSlot + 1) & (_slots.size() - 1); }
  void Grow() {
    std::vector<Key> old(2 * _slots.size(), KeyTraits::Empty());
    old.swap(_slots);
    _count = 0;
    for (const Key& key : old)
      if (!(key == KeyTraits::Empty())) Insert(key);
  }
  std::vector<Key> _slots;
  std::size_t _count = 0;
};

}  // namespace duv_geometry

#endif
