/*
 * A transformation kept as coefficients starting from identity: the first nine form the identity
 * matrix and the last three are zero. Copies in and out stop at the smaller of iCount and NbCoefs,
 * and a null array does nothing.
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"

DUVMathTransformation::DUVMathTransformation() : _coefs{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0} {}

// Coefficients SetCoef does not copy keep their identity values.
DUVMathTransformation::DUVMathTransformation(const double* iCoefs) : DUVMathTransformation() { SetCoef(iCoefs); }

void DUVMathTransformation::GetCoef(double* oCoefs, int iCount) const {
  if (!oCoefs) return;
  for (int i = 0; i < iCount && i < NbCoefs; ++i) oCoefs[i] = _coefs[i];
}

void DUVMathTransformation::SetCoef(const double* iCoefs, int iCount) {
  if (!iCoefs) return;
  for (int i = 0; i < iCount && i < NbCoefs; ++i) _coefs[i] = iCoefs[i];
}

// An index out of range reads as 0 instead of raising.
double DUVMathTransformation::Coef(int iIndex) const { return iIndex >= 0 && iIndex < NbCoefs ? _coefs[iIndex] : 0.0; }

bool operator==(const DUVMathTransformation& a, const DUVMathTransformation& b) {
  // Exact comparison, so values differing only by rounding are unequal.
  for (int i = 0; i < DUVMathTransformation::NbCoefs; ++i)
    if (a._coefs[i] != b._coefs[i]) return false;
  return true;
}
