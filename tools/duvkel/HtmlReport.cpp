/*
 * Builds one self-contained HTML page that reports interferences between products and writes it to
 * a file. HtmlReportText first checks that every interference names products in range. It then
 * reduces each product mesh to its drawable triangles and splits a triangle budget among the
 * products. A product over its share is thinned by vertex clustering, with the finest resolution
 * that fits chosen by binary search, or is left to be drawn as its bounding box. Meshes become
 * 16-bit quantised, base64-encoded arrays inside a JSON data block, next to a sortable HTML table
 * and the embedded stylesheet and scripts.
 */
#include "HtmlReport.h"

#include "ReportAssets.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace duvtool {
namespace {

// ---- Text -----------------------------------------------------------------------------------------------------

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Well-formed UTF-8 of iText: each byte that does not start a valid sequence (and each control character other than
// tab and newline) becomes U+FFFD, so the page never depends on how a browser repairs bad bytes.
std::string CleanUtf8(const std::string& iText) {
  std::string out;
  out.reserve(iText.size());
  // Reads one code point per step. A valid sequence is copied whole; anything else costs one byte
  // and one U+FFFD, so each stray continuation byte gets its own replacement.
  std::size_t i = 0;
  while (i < iText.size()) {
    const auto c = static_cast<unsigned char>(iText[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        out += kReplacement;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // Lead bytes C0 and C1 (always overlong) and F5 to FF (beyond U+10FFFF) leave length at 0 and
    // are rejected.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, lowest = 0x10000;
    }
    bool valid = length != 0 && i + length <= iText.size();
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them. When length is 0 the value is
    // unused, because valid is already false.
    std::uint32_t code = length == 2 ? (c & 0x1Fu) : length == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(iText[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms, code points above U+10FFFF and surrogates. E0 80 80 decodes to 0,
    // below 0x800, so it is replaced; C3 A9 decodes to 0xE9, at least 0x80, so "é" is kept.
    valid = valid && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (valid) {
      out.append(iText, i, length);
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

// Text for HTML element content and quoted attribute values.
std::string HtmlText(const std::string& iText) {
  std::string out;
  // Escaping runs on the cleaned text; bytes of multi-byte characters never equal the five escaped
  // ASCII characters, so they pass through unchanged.
  for (const char c : CleanUtf8(iText)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A JSON string literal that is also safe inside a <script> element: '<', '>' and '&' are written as \u escapes, so
// no "</script" or "<!--" can appear, and so are U+2028 and U+2029.
std::string JsonString(const std::string& iText) {
  static const char kHex[] = "0123456789abcdef";
  const std::string clean = CleanUtf8(iText);
  std::string out = "\"";
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const auto c = static_cast<unsigned char>(clean[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xE2 && i + 2 < clean.size() && clean[i + 1] == '\x80' &&
               (clean[i + 2] == '\xA8' || clean[i + 2] == '\xA9')) {
      out += clean[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Numbers in the "C" locale whatever the program's locale is: shortest round trip, or iDigits significant digits.
template <typename T>
std::string Number(T iValue, int iDigits = 0) {
  // NaN and infinities become JSON null, which is also what ItemJson and the box fields then
  // carry.
  if (!std::isfinite(iValue)) return "null";
  char buffer[64];
  // With iDigits, general format to that many significant digits: 3.14159265 with 6 gives
  // "3.14159". Without it, to_chars gives the shortest text that reads back to the same value.
  const auto result = iDigits > 0
                          ? std::to_chars(buffer, buffer + sizeof buffer, iValue, std::chars_format::general, iDigits)
                          : std::to_chars(buffer, buffer + sizeof buffer, iValue);
  std::string text(buffer, result.ptr);
  // A negative zero would otherwise print as "-0".
  return text == "-0" ? "0" : text;
}

std::string Base64(const std::vector<unsigned char>& iBytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((iBytes.size() + 2) / 3 * 4);
  // Each group of three bytes gives four characters; a missing byte is padded with '='. The single
  // byte 0x4D gives "TQ==".
  for (std::size_t i = 0; i < iBytes.size(); i += 3) {
    const std::uint32_t chunk = (std::uint32_t{iBytes[i]} << 16) |
                                (i + 1 < iBytes.size() ? std::uint32_t{iBytes[i + 1]} << 8 : 0u) |
                                (i + 2 < iBytes.size() ? std::uint32_t{iBytes[i + 2]} : 0u);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < iBytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < iBytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

// Little-endian bytes of unsigned integers (what the page reads as a typed array on every current browser).
template <typename T>
void AppendLittleEndian(std::vector<unsigned char>& ioBytes, T iValue) {
  // Lowest byte first: the uint16 0x1234 appends 34 then 12.
  for (std::size_t k = 0; k < sizeof(T); ++k) ioBytes.push_back(static_cast<unsigned char>(iValue >> (8 * k)));
}

// ---- Meshes -----------------------------------------------------------------------------------------------------

struct Bounds {
  std::array<float, 3> lo{}, hi{};
  bool empty = true;
  // The first point sets both corners; later points only widen them.
  void Add(const float* iPoint) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = empty ? iPoint[k] : std::min(lo[k], iPoint[k]);
      hi[k] = empty ? iPoint[k] : std::max(hi[k], iPoint[k]);
    }
    empty = false;
  }
};

struct Mesh {
  std::vector<float> positions;
  std::vector<std::uint32_t> triangles;
  std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// The product's drawable triangles (indexes in range, finite corners, three distinct corners) over the vertices they
// use, in their first-use order.
Mesh UsableMesh(const ReportProduct& iProduct, Bounds& oBounds) {
  constexpr auto kUnused = std::numeric_limits<std::uint32_t>::max();
  const std::size_t vertexCount = iProduct.positions.size() / 3;
  std::vector<std::uint32_t> remap(vertexCount, kUnused);
  Mesh mesh;
  // The condition t + 2 < size drops a trailing incomplete triple.
  for (std::size_t t = 0; t + 2 < iProduct.triangles.size(); t += 3) {
    const std::uint32_t* corner = &iProduct.triangles[t];
    // A triangle with a repeated corner, such as (5, 2, 5), is dropped. So is one with a corner
    // past the vertex count, such as 7 with 6 vertices, or one with a non-finite coordinate.
    bool usable = corner[0] != corner[1] && corner[1] != corner[2] && corner[0] != corner[2];
    for (int k = 0; usable && k < 3; ++k) {
      usable = corner[k] < vertexCount && std::isfinite(iProduct.positions[3 * std::size_t{corner[k]}]) &&
               std::isfinite(iProduct.positions[3 * std::size_t{corner[k]} + 1]) &&
               std::isfinite(iProduct.positions[3 * std::size_t{corner[k]} + 2]);
    }
    if (!usable) continue;
    for (int k = 0; k < 3; ++k) {
      std::uint32_t& index = remap[corner[k]];
      // A vertex is copied and added to the bounds only on its first use, so the bounds cover the
      // drawn vertices only.
      if (index == kUnused) {
        index = static_cast<std::uint32_t>(mesh.positions.size() / 3);
        const float* point = &iProduct.positions[3 * std::size_t{corner[k]}];
        mesh.positions.insert(mesh.positions.end(), point, point + 3);
        oBounds.Add(point);
      }
      mesh.triangles.push_back(index);
    }
  }
  return mesh;
}

// Vertex clustering: the bounds are cut into cubic cells, iResolution along the longest side; the vertices of a cell
// merge into their mean, and the triangles that keep three distinct corners stay (each once).
Mesh Cluster(const Mesh& iMesh, const Bounds& iBounds, unsigned iResolution) {
  float longest = 0;
  for (int k = 0; k < 3; ++k) longest = std::max(longest, iBounds.hi[k] - iBounds.lo[k]);
  // The cell size is set by the longest side. For bounds 10 × 5 × 0 at resolution 4 the cell is
  // 2.5, giving 4, 2 and 1 cells; the flat axis has span 0 and is clamped to 1.
  const double cell = double{longest} / iResolution;
  std::array<std::uint64_t, 3> cells{1, 1, 1};
  // When every point coincides, the cell size is 0: all vertices land in one cell and every
  // triangle collapses.
  for (int k = 0; k < 3 && cell > 0; ++k) {
    const double span = std::ceil((double{iBounds.hi[k]} - iBounds.lo[k]) / cell);
    cells[k] = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(span), 1, iResolution);
  }
  std::unordered_map<std::uint64_t, std::uint32_t> clusterOfCell;
  std::vector<std::uint32_t> clusterOfVertex(iMesh.positions.size() / 3);
  std::vector<std::array<double, 4>> sums;  // x, y, z, count
  for (std::size_t v = 0; v < clusterOfVertex.size(); ++v) {
    std::uint64_t key = 0;
    // Mixed-radix key ((iz·cy + iy)·cx + ix). Each axis has at most 1024 cells, so the key fits in
    // 64 bits.
    for (int k = 2; k >= 0; --k) {
      const double offset = cell > 0 ? (double{iMesh.positions[3 * v + k]} - iBounds.lo[k]) / cell : 0.0;
      // The min clamps points on the high face into the last cell: x = 10 with cell 2.5 gives
      // offset 4, stored as index 3.
      const auto index = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(0.0, offset)), cells[k] - 1);
      key = key * cells[k] + index;
    }
    const auto [slot, added] = clusterOfCell.emplace(key, static_cast<std::uint32_t>(sums.size()));
    if (added) sums.push_back({0, 0, 0, 0});
    std::array<double, 4>& sum = sums[slot->second];
    for (int k = 0; k < 3; ++k) sum[k] += iMesh.positions[3 * v + k];
    sum[3] += 1;
    clusterOfVertex[v] = slot->second;
  }
  std::vector<std::array<std::uint32_t, 3>> kept;
  for (std::size_t t = 0; t < iMesh.triangles.size(); t += 3) {
    std::array<std::uint32_t, 3> corners{clusterOfVertex[iMesh.triangles[t]], clusterOfVertex[iMesh.triangles[t + 1]],
                                         clusterOfVertex[iMesh.triangles[t + 2]]};
    // Triangles whose corners merged into the same cluster have collapsed and are dropped.
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) continue;
    // Rotating so the smallest cluster comes first keeps the winding but gives one form per
    // triangle, so the sort and unique below merge repeats of the same orientation.
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    kept.push_back(corners);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

  // The kept triangles over the clusters they use.
  constexpr auto kUnused = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> remap(sums.size(), kUnused);
  Mesh out;
  for (const auto& triangle : kept) {
    for (const std::uint32_t cluster : triangle) {
      if (remap[cluster] == kUnused) {
        remap[cluster] = static_cast<std::uint32_t>(out.positions.size() / 3);
        // Each cluster's vertex is the mean of its members' positions: the sums divided by the
        // count.
        for (int k = 0; k < 3; ++k) out.positions.push_back(static_cast<float>(sums[cluster][k] / sums[cluster][3]));
      }
      out.triangles.push_back(remap[cluster]);
    }
  }
  return out;
}

constexpr std::size_t kBoxTriangles = 12;
constexpr unsigned kFinestResolution = 1024;

// The finest clustering with at most iShare triangles; no triangles when even the coarsest that still looks like a
// solid has more, or when a box would say more than what is left.
Mesh Decimate(const Mesh& iMesh, const Bounds& iBounds, std::size_t iShare) {
  Mesh best;
  // Binary search over resolutions 2 to 1024, keeping the finest one tried whose triangle count
  // fits. When none fits, best stays empty. The search stops before high can drop below 1, so the
  // unsigned value cannot wrap.
  unsigned low = 2, high = kFinestResolution;
  while (low <= high) {
    const unsigned resolution = low + (high - low) / 2;
    Mesh candidate = Cluster(iMesh, iBounds, resolution);
    if (candidate.TriangleCount() <= iShare) {
      best = std::move(candidate);
      low = resolution + 1;
    } else {
      high = resolution - 1;
    }
  }
  // Fewer than 12 triangles would say less than the 12-triangle box the page draws instead.
  if (best.TriangleCount() < kBoxTriangles) return Mesh{};
  return best;
}

// How many triangles each product may keep: products under an even share of what is left keep all of theirs, the
// others split the rest evenly (taken from the smallest up, so the total never exceeds iBudget).
std::vector<std::size_t> Shares(const std::vector<std::size_t>& iCounts, std::size_t iBudget) {
  std::vector<std::size_t> order(iCounts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable sort, so products with equal counts keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return iCounts[a] < iCounts[b]; });
  std::vector<std::size_t> shares(iCounts.size());
  std::size_t left = iBudget;
  for (std::size_t n = 0; n < order.size(); ++n) {
    // The divisor is never 0, since n < size. Counts {100, 10, 50} with budget 90 are taken as 10,
    // 50, 100. They get min(10, 90/3) = 10, then min(50, 80/2) = 40, then min(100, 40/1) = 40, for
    // a total of 90.
    const std::size_t share = std::min(iCounts[order[n]], left / (order.size() - n));
    shares[order[n]] = share;
    left -= share;
  }
  return shares;
}

// The JSON of one product: name, flag, bounds and either a mesh (vertices quantised to 16 bits over the bounds,
// base64 of little-endian Uint16 and Uint32 arrays) or "mesh":null (drawn as its bounding box).
std::string ProductJson(const ReportProduct& iProduct, const Mesh& iMesh, const Bounds& iBounds) {
  std::string json =
      "{\"name\":" + JsonString(iProduct.name) + ",\"clashing\":" + (iProduct.clashing ? "true" : "false");
  // No usable vertex means there are no bounds, so the product has neither a box nor a mesh.
  if (iBounds.empty) return json + ",\"box\":null,\"mesh\":null}";
  json += ",\"box\":[";
  // The box is written lo x, y, z followed by hi x, y, z.
  for (int k = 0; k < 6; ++k) json += (k ? "," : "") + Number(k < 3 ? iBounds.lo[k] : iBounds.hi[k - 3]);
  json += "]";
  if (iMesh.triangles.empty()) return json + ",\"mesh\":null}";
  std::array<double, 3> step{};
  // One step per axis spans 1/65535 of that extent. Over an extent from 0 to 65.535 the step is
  // 0.001, and x = 1.0 is stored as 1000. A flat axis has step 0 and stores 0. Adding q × step to
  // lo gives back the coordinate within half a step.
  for (int k = 0; k < 3; ++k) step[k] = (double{iBounds.hi[k]} - iBounds.lo[k]) / 65535.0;
  std::vector<unsigned char> positions, triangles;
  positions.reserve(iMesh.positions.size() * 2);
  for (std::size_t i = 0; i < iMesh.positions.size(); ++i) {
    const int k = static_cast<int>(i % 3);
    const double q = step[k] > 0 ? std::round((iMesh.positions[i] - double{iBounds.lo[k]}) / step[k]) : 0.0;
    AppendLittleEndian(positions, static_cast<std::uint16_t>(std::clamp(q, 0.0, 65535.0)));
  }
  triangles.reserve(iMesh.triangles.size() * 4);
  for (const std::uint32_t index : iMesh.triangles) AppendLittleEndian(triangles, index);
  json += ",\"mesh\":{\"step\":[" + Number(step[0]) + "," + Number(step[1]) + "," + Number(step[2]) +
          "],\"positions\":\"" + Base64(positions) + "\",\"triangles\":\"" + Base64(triangles) + "\"}}";
  return json;
}

// ---- Page -----------------------------------------------------------------------------------------------------

// Runs first: any script error from then on (three.js included) is written on the body, where a test or a person
// reads it, as data-status="error" and data-errors.
constexpr const char* kStatusScript = R"js(
window.addEventListener('error', function (event) {
  var body = document.body || document.documentElement;
  var errors = body.getAttribute('data-errors');
  body.setAttribute('data-errors', (errors ? errors + '\n' : '') + (event.message || String(event.error)));
  body.setAttribute('data-status', 'error');
});
)js";

std::string KindClass(const std::string& iKind) {
  // Any other kind text maps to "kind-other", so class names come from a fixed set.
  if (iKind == "clash" || iKind == "contact" || iKind == "containment") return "kind-" + iKind;
  return "kind-other";
}

bool HasLocation(const ReportInterference& iItem) {
  return iItem.hasLocation && std::isfinite(iItem.location[0]) && std::isfinite(iItem.location[1]) &&
         std::isfinite(iItem.location[2]);
}

std::string TableRow(std::size_t iIndex, const ReportInterference& iItem, const std::vector<ReportProduct>& iProducts) {
  const std::string first = HtmlText(iProducts[iItem.first].name);
  const std::string second = HtmlText(iProducts[iItem.second].name);
  const bool figured = std::isfinite(iItem.figure);
  // data-index is 0-based, matching the order of the JSON items; the first cell shows it 1-based.
  std::string row = "<tr data-index=\"" + std::to_string(iIndex) + "\" tabindex=\"0\">";
  row += "<td data-sort=\"" + std::to_string(iIndex + 1) + "\">" + std::to_string(iIndex + 1) + "</td>";
  row += "<td data-sort=\"" + HtmlText(iItem.kind) + "\" class=\"" + KindClass(iItem.kind) + "\">" +
         HtmlText(iItem.kind) + "</td>";
  // The sort key keeps full precision while the cell shows 6 significant digits. A non-finite
  // figure gets an empty key and "n/a".
  row += "<td data-sort=\"" + (figured ? Number(iItem.figure) : std::string()) + "\">" +
         (figured ? Number(iItem.figure, 6) : std::string("n/a")) + "</td>";
  row += "<td data-sort=\"" + first + "\">" + first + "</td>";
  row += "<td data-sort=\"" + second + "\">" + second + "</td>";
  if (HasLocation(iItem)) {
    const double* p = iItem.location;
    row += "<td data-sort=\"" + Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + "\">(" + Number(p[0], 6) +
           ", " + Number(p[1], 6) + ", " + Number(p[2], 6) + ")</td>";
  } else {
    row += "<td data-sort=\"\">none</td>";
  }
  return row + "</tr>\n";
}

std::string ItemJson(const ReportInterference& iItem) {
  std::string json = "{\"kind\":" + JsonString(iItem.kind) + ",\"figure\":" + Number(iItem.figure) +
                     ",\"first\":" + std::to_string(iItem.first) + ",\"second\":" + std::to_string(iItem.second) +
                     ",\"location\":";
  // A location counts only if it is flagged and all three coordinates are finite, the same test
  // TableRow uses.
  if (!HasLocation(iItem)) return json + "null}";
  return json + "[" + Number(iItem.location[0]) + "," + Number(iItem.location[1]) + "," + Number(iItem.location[2]) +
         "]}";
}

}  // namespace

std::string HtmlReportText(const std::string& iTitle, const std::vector<ReportProduct>& iProducts,
                           const std::vector<ReportInterference>& iItems, std::size_t iTriangleBudget) {
  // Checked before anything else, because TableRow indexes iProducts by these values. The message
  // names the larger of the two indexes.
  for (std::size_t i = 0; i < iItems.size(); ++i) {
    if (iItems[i].first >= iProducts.size() || iItems[i].second >= iProducts.size()) {
      throw std::out_of_range("interference " + std::to_string(i + 1) + " names product " +
                              std::to_string(std::max(iItems[i].first, iItems[i].second)) + " of " +
                              std::to_string(iProducts.size()));
    }
  }

  std::vector<Mesh> meshes;
  std::vector<Bounds> bounds(iProducts.size());
  std::vector<std::size_t> counts;
  meshes.reserve(iProducts.size());
  for (std::size_t i = 0; i < iProducts.size(); ++i) {
    meshes.push_back(UsableMesh(iProducts[i], bounds[i]));
    counts.push_back(meshes.back().TriangleCount());
  }
  const std::vector<std::size_t> shares = Shares(counts, iTriangleBudget);
  std::size_t decimated = 0, boxed = 0;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    // A product within its share keeps its mesh untouched. A share under 12 goes straight to the
    // box, without trying any clustering.
    if (counts[i] <= shares[i]) continue;
    meshes[i] = shares[i] >= kBoxTriangles ? Decimate(meshes[i], bounds[i], shares[i]) : Mesh{};
    // Every product over its share is counted once, as boxed or as decimated; the counts go into
    // the data block.
    ++(meshes[i].triangles.empty() ? boxed : decimated);
  }

  // Only JsonString output, digits and fixed punctuation are put in the data, so nothing in it can
  // close the script element that holds it.
  std::string data = "{\"title\":" + JsonString(iTitle) + ",\"decimated\":" + std::to_string(decimated) +
                     ",\"boxed\":" + std::to_string(boxed) + ",\"products\":[";
  for (std::size_t i = 0; i < iProducts.size(); ++i) {
    data += (i ? ",\n" : "\n") + ProductJson(iProducts[i], meshes[i], bounds[i]);
  }
  data += "],\n\"items\":[";
  for (std::size_t i = 0; i < iItems.size(); ++i) data += (i ? ",\n" : "\n") + ItemJson(iItems[i]);
  data += "]}";

  const std::string title = HtmlText(iTitle);
  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + title + "</title>\n<style>\n";
  page += embedded::kReportCss;
  page += "</style>\n<script>\n";
  // Placed in the head, before any other script, so it sees errors raised while the later scripts
  // load.
  page += kStatusScript;
  page += "</script>\n</head>\n<body data-status=\"loading\" data-view=\"none\">\n";
  page += "<header><h1>" + title + "</h1><p id=\"summary\">" + std::to_string(iItems.size()) + " interference" +
          (iItems.size() == 1 ? "" : "s") + " between " + std::to_string(iProducts.size()) + " product" +
          (iProducts.size() == 1 ? "" : "s") + "</p><p id=\"status\"></p></header>\n<main>\n";
  page +=
      "<section id=\"list\"><table id=\"interferences\">\n<thead><tr>"
      "<th data-type=\"number\" aria-sort=\"ascending\">#</th><th data-type=\"text\">Kind</th>"
      "<th data-type=\"number\">Figure (mm)</th><th data-type=\"text\">First product</th>"
      "<th data-type=\"text\">Second product</th><th data-type=\"point\">Location (mm)</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < iItems.size(); ++i) page += TableRow(i, iItems[i], iProducts);
  page += "</tbody></table></section>\n<section id=\"view\"></section>\n</main>\n";
  // The type application/json keeps the browser from running this block as script; the data is
  // held there only as text.
  page += "<script type=\"application/json\" id=\"report-data\">" + data + "</script>\n";
  page += "<script>\n";
  page += embedded::kThreeJs;
  page += "\n</script>\n<script>\n";
  page += embedded::kOrbitControlsJs;
  page += "\n</script>\n<script>\n";
  page += embedded::kReportJs;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

void WriteHtmlReport(const std::string& iPath, const std::string& iTitle, const std::vector<ReportProduct>& iProducts,
                     const std::vector<ReportInterference>& iItems) {
  // The page is built in full before the file is opened, so a thrown out_of_range leaves any
  // existing file untouched.
  const std::string page = HtmlReportText(iTitle, iProducts, iItems);
  std::ofstream file(iPath, std::ios::binary | std::ios::trunc);
  if (file) file.write(page.data(), static_cast<std::streamsize>(page.size()));
  // Closing is checked too, so a failure to flush the last buffered bytes is also reported.
  if (file) file.close();
  if (!file) throw std::runtime_error("cannot write the HTML report " + iPath);
}

}  // namespace duvtool
