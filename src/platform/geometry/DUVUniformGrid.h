// A uniform grid of cells over a box, with items filed under the cells their boxes meet (internal to the library).
#ifndef DUVUniformGrid_H
#define DUVUniformGrid_H

#include "geometry/DUVGeometryTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace duv_geometry {

// Cells of one size over the box lo..hi, at most 64 along each axis, numbered (i * cells[1] + j) * cells[2] + k;
// each item filed under every cell its box (grown by a margin) meets. A box partly or wholly out of the grid's box
// is taken in the cells at the grid's border.
class UniformGrid {
public:
  // Cells iCell wide, or wider by steps of a quarter until there are no more than iMostCells of them.
  UniformGrid(const Vec3& lo, const Vec3& hi, double iCell, std::size_t iMostCells) : _lo(lo) {
    for (;;) {
      for (int i = 0; i < 3; ++i)
        _cells[i] = std::max(1, std::min(64, static_cast<int>(std::ceil((hi[i] - lo[i]) / iCell))));
      if (static_cast<std::size_t>(_cells[0]) * _cells[1] * _cells[2] <= iMostCells) break;
      iCell *= 1.25;
    }
    _inverse = 1.0 / iCell;
  }

  // Calls iVisit(cell) for every cell the box lo - iMargin .. hi + iMargin meets.
  template <class Visit>
  void ForCells(const Vec3& lo, const Vec3& hi, double iMargin, const Visit& iVisit) const {
    int r[3][2];
    for (int axis = 0; axis < 3; ++axis) {
      r[axis][0] = CellAlong(axis, lo[axis] - iMargin);
      r[axis][1] = CellAlong(axis, hi[axis] + iMargin);
    }
    for (int i = r[0][0]; i <= r[0][1]; ++i)
      for (int j = r[1][0]; j <= r[1][1]; ++j)
        for (int k = r[2][0]; k <= r[2][1]; ++k) iVisit((i * _cells[1] + j) * _cells[2] + k);
  }

  // Files the items iItems, the box of item x being iBoxOf(x).lo .. iBoxOf(x).hi grown by iMargin, in the order
  // given within each cell.
  template <class BoxOf>
  void File(const std::vector<std::size_t>& iItems, const BoxOf& iBoxOf, double iMargin) {
    _start.assign(static_cast<std::size_t>(_cells[0] * _cells[1] * _cells[2]) + 1, 0);
    for (std::size_t x : iItems) ForCells(iBoxOf(x).lo, iBoxOf(x).hi, iMargin, [&](int c) { ++_start[c + 1]; });
    for (std::size_t c = 1; c < _start.size(); ++c) _start[c] += _start[c - 1];
    _members.resize(_start.back());
    std::vector<std::size_t> fill(_start.begin(), _start.end() - 1);
    for (std::size_t x : iItems) ForCells(iBoxOf(x).lo, iBoxOf(x).hi, iMargin, [&](int c) { _members[fill[c]++] = x; });
  }

  // The items filed under cell c: Members()[Start(c)] .. Members()[Start(c + 1) - 1].
  std::size_t Start(int c) const { return _start[c]; }
  const std::vector<std::size_t>& Members() const { return _members; }

private:
  // The number of the cell along the axis that holds the coordinate x, clamped to the grid.
  int CellAlong(int iAxis, double x) const {
    const double offset = (x - _lo[iAxis]) * _inverse;  // truncated once clamped to 0..cells: the cell's number
    return offset <= 0 ? 0 : offset >= _cells[iAxis] - 1 ? _cells[iAxis] - 1 : static_cast<int>(offset);
  }

  Vec3 _lo;
  int _cells[3];
  double _inverse;  // 1 / the cells' width
  std::vector<std::size_t> _start, _members;
};

}  // namespace duv_geometry

#endif
