// Geometry values of the platform: a product's placement (DUVMathTransformation) and the single-precision
// point and vector in which the exchange document writes it.
#ifndef DUVMathTypes_H
#define DUVMathTypes_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

// Placement of a product: a 3x3 matrix and a translation, kept as 12 coefficients in the order
// "Rx" (c0..c2), "Ry" (c3..c5), "Rz" (c6..c8), then "T" (c9..c11). A new one is the identity.
class DUV_API DUVMathTransformation {
public:
  // Number of coefficients of a placement.
  static const int NbCoefs = 12;

  // The identity placement.
  DUVMathTransformation();
  // Placement of the first 12 coefficients at iCoefs (iCoefs must hold 12 doubles).
  explicit DUVMathTransformation(const double* iCoefs);

  // Copies the first min(iCount, 12) coefficients into oCoefs (nothing for a null pointer).
  void GetCoef(double* oCoefs, int iCount = NbCoefs) const;
  // Replaces the first min(iCount, 12) coefficients with those of iCoefs (nothing for a null pointer).
  void SetCoef(const double* iCoefs, int iCount = NbCoefs);
  // Coefficient iIndex (0..11); 0.0 outside.
  double Coef(int iIndex) const;

  // Placements are equal when all 12 coefficients are.
  friend DUV_API bool operator==(const DUVMathTransformation& a, const DUVMathTransformation& b);
  friend bool operator!=(const DUVMathTransformation& a, const DUVMathTransformation& b) { return !(a == b); }

private:
  double _coefs[NbCoefs];
};

// Single-precision vector: an axis of a placement as the exchange document writes it.
class DUV_API DUVMathVectorf {
public:
  // The null vector, or the vector (iX, iY, iZ).
  DUVMathVectorf() = default;
  DUVMathVectorf(float iX, float iY, float iZ) : _x(iX), _y(iY), _z(iZ) {}
  // The three coordinates at once.
  void GetCoord(float& oX, float& oY, float& oZ) const {
    oX = _x;
    oY = _y;
    oZ = _z;
  }
  // Each coordinate on its own.
  float GetX() const { return _x; }
  float GetY() const { return _y; }
  float GetZ() const { return _z; }

private:
  float _x = 0.f, _y = 0.f, _z = 0.f;
};

// Single-precision point: the translation of a placement as the exchange document writes it.
class DUV_API DUVMathPointf {
public:
  // The origin, or the point (iX, iY, iZ).
  DUVMathPointf() = default;
  DUVMathPointf(float iX, float iY, float iZ) : _x(iX), _y(iY), _z(iZ) {}
  // The three coordinates at once.
  void GetCoord(float& oX, float& oY, float& oZ) const {
    oX = _x;
    oY = _y;
    oZ = _z;
  }
  // Each coordinate on its own.
  float GetX() const { return _x; }
  float GetY() const { return _y; }
  float GetZ() const { return _z; }

private:
  float _x = 0.f, _y = 0.f, _z = 0.f;
};

#endif
