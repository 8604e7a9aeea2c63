// Result checks and text tables of duvkel.
#include "ToolSupport.h"

#include <algorithm>
#include <cstdio>

namespace duvtool {

// Success codes return at once. A failure is shown as its 32 bits in eight upper-case hex digits,
// with a negative code printed as unsigned, for example "a.xml: Save failed (0x80004005)".
void Check(HRESULT iResult, const std::string& iWhat, const std::string& iOperation) {
  if (SUCCEEDED(iResult)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(iResult));
  throw JobError{iWhat + ": " + iOperation + " failed (" + code + ")"};
}

namespace {

// Width of a UTF-8 text in characters, so that accented names line up.
int Width(const std::string& iText) { return DUVUnicodeString(iText).GetLengthInChar(); }

}  // namespace

// The headings are row 0. Rows() subtracts it, and every row added later is sized to it.
Table::Table(std::vector<std::string> iHeadings) { _rows.push_back(std::move(iHeadings)); }

void Table::Add(std::vector<std::string> iRow) {
  // Short rows are padded with empty cells and long rows are cut, so Print never indexes widths
  // past the number of headings.
  iRow.resize(_rows.front().size());
  _rows.push_back(std::move(iRow));
}

void Table::Print(std::ostream& os, const std::string& iIndent, bool iHeadings) const {
  // Widths are measured in characters over every row, headings included, so the columns line up
  // the same whether or not the headings are printed.
  std::vector<int> widths(_rows.front().size(), 0);
  for (const auto& row : _rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  for (size_t r = iHeadings ? 0 : 1; r < _rows.size(); ++r) {
    const auto& row = _rows[r];
    std::string line = iIndent;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Padding is the column width minus the cell width, plus the two-blank gap. For example,
      // width 7 with cell "Block" gives 4 blanks. The last cell gets no padding.
      if (c + 1 < row.size()) line += std::string(static_cast<size_t>(widths[c] - Width(row[c]) + 2), ' ');
    }
    // Trailing blanks of an empty last cell are dropped.
    line.erase(line.find_last_not_of(' ') + 1);
    os << line << '\n';
  }
}

std::string Triple(double iX, double iY, double iZ) {
  auto one = [](double v) {
    char text[64];
    // For example, 2.5 gives "2.500" and -0.0004 gives "-0.000", which is then replaced.
    std::snprintf(text, sizeof text, "%.3f", v);
    // A value that rounds to zero prints without sign.
    return std::string(text) == "-0.000" ? std::string("0.000") : std::string(text);
  };
  return one(iX) + ", " + one(iY) + ", " + one(iZ);
}

std::string Translation(const double* iPosition) {
  if (!iPosition) return "-";
  // Coefficients 9 to 11 are the translation; 0 to 8 are the rotation axes.
  return Triple(iPosition[9], iPosition[10], iPosition[11]);
}

std::string Rotation(const double* iPosition) {
  if (!iPosition) return "-";
  static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The comparison is exact, so a rotation that is off from identity by rounding prints its axes.
  if (std::equal(iPosition, iPosition + 9, identity)) return "identity";
  return "Rx (" + Triple(iPosition[0], iPosition[1], iPosition[2]) + ") Ry (" +
         Triple(iPosition[3], iPosition[4], iPosition[5]) + ") Rz (" +
         Triple(iPosition[6], iPosition[7], iPosition[8]) + ")";
}

std::string Count(long long iCount, const std::string& iSingular, const std::string& iPlural) {
  // Only exactly 1 takes the singular: 0 gives "0 things".
  return std::to_string(iCount) + " " + (iCount == 1 ? iSingular : iPlural);
}

std::string AliasOf(const DUVBaseUnknown_var& iProduct) {
  DUVIAlias_var alias(iProduct);
  // When the product yields no alias interface, the _var tests false and the result is empty.
  return alias ? alias->GetAlias().ToStdString() : std::string();
}

}  // namespace duvtool
