// Generated exchange documents for the benchmarks: written once per shape into a private temporary
// directory and shared by every benchmark of the run, so that all variants read the same file.
//
//   const std::string& path = duvbench::GeneratedDocument({10000});   // flat, 10,000 components
//   duvbench::WriteExchangeDocument(stream, shape);                      // any stream
#ifndef DUVKEL_BENCH_EXCHANGE_DOC_GENERATOR_H
#define DUVKEL_BENCH_EXCHANGE_DOC_GENERATOR_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

namespace duvbench {

// What a generated document holds.
struct DocShape {
  int components = 1000;    // "Component" elements in all
  int attributes = 3;       // "ComponentAttribute" entries per component
  int shapes = 2;           // "ComponentShape" entries per component
  bool position = true;     // a "ShapePosition" per component
  bool indented = true;     // one element per line, two spaces per level
  int groups = 0;           // 0: flat document; otherwise a grouped one with components spread over the groups
  bool shapeTypes = false;  // shapes of a component typed "Tessellated0", "Tessellated1", ... instead of all
                            // "Tessellated" (an import attaches one representation per distinct type)

  bool operator<(const DocShape& o) const {
    return std::tie(components, attributes, shapes, position, indented, groups, shapeTypes) <
           std::tie(o.components, o.attributes, o.shapes, o.position, o.indented, o.groups, o.shapeTypes);
  }
  std::string Name() const {
    return std::string(groups ? "grouped" : "flat") + "-" + std::to_string(components) + "c-" +
           std::to_string(attributes) + "a-" + std::to_string(shapes) + "s" + (position ? "-pos" : "") +
           (indented ? "-ind" : "") + (groups ? "-" + std::to_string(groups) + "g" : "") + (shapeTypes ? "-st" : "");
  }
};

namespace detail {

inline void Line(std::ostream& os, const DocShape& shape, int depth, const std::string& text) {
  if (shape.indented) os << std::string(static_cast<size_t>(2 * depth), ' ') << text << '\n';
  else os << text;
}

inline std::string Coord(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

inline std::string Vector(const char* name, double x, double y, double z) {
  return std::string("<") + name + " Ux=\"" + Coord(x) + "\" Uy=\"" + Coord(y) + "\" Uz=\"" + Coord(z) + "\"/>";
}

}  // namespace detail

// The "ShapeId" of shape iShape of component iComponent.
inline std::string ShapeId(int iComponent, int iShape) {
  return "shp-" + std::to_string(iComponent) + "-" + std::to_string(iShape);
}

namespace detail {

inline void Component(std::ostream& os, const DocShape& shape, int depth, int index) {
  const std::string n = std::to_string(index);
  char uuid[48];
  std::snprintf(uuid, sizeof uuid, "3f2a6c1e-%04x-4b7d-9e21-%012x", index % 0x10000, index);
  Line(os, shape, depth,
       std::string("<Component ComponentUuid=\"") + uuid + "\" ComponentType=\"Part\" Alias=\"Part " + n +
           "\" Alien=\"\">");
  if (shape.attributes > 0) {
    Line(os, shape, depth + 1, "<ComponentAttributes>");
    for (int a = 0; a < shape.attributes; ++a) {
      switch (a % 3) {
        case 0:
          Line(os, shape, depth + 2,
               "<ComponentAttribute Name=\"PartNumber\" AttrType=\"String\" AttrValue=\"PN-" + n + "\"/>");
          break;
        case 1:
          Line(os, shape, depth + 2,
               "<ComponentAttribute Name=\"Mass\" AttrType=\"Real\" AttrValue=\"" + Coord(0.25 + index % 97) + "\"/>");
          break;
        default:
          Line(os, shape, depth + 2,
               "<ComponentAttribute Name=\"Material" + std::to_string(a) +
                   "\" AttrType=\"String\" AttrValue=\"Steel S235\"/>");
      }
    }
    Line(os, shape, depth + 1, "</ComponentAttributes>");
  }
  if (shape.position) {
    const double x = 10.0 * (index % 100), y = 5.0 * (index / 100 % 100), z = 0.5 * index;
    Line(os, shape, depth + 1, "<ShapePosition>");
    Line(os, shape, depth + 2, Vector("T", x, y, z));
    Line(os, shape, depth + 2, Vector("Rx", 1, 0, 0));
    Line(os, shape, depth + 2, Vector("Ry", 0, 1, 0));
    Line(os, shape, depth + 2, Vector("Rz", 0, 0, 1));
    Line(os, shape, depth + 1, "</ShapePosition>");
  }
  Line(os, shape, depth + 1, "<ComponentShapes>");
  for (int s = 0; s < shape.shapes; ++s)
    Line(os, shape, depth + 2,
         "<ComponentShape ShapeType=\"Tessellated" + (shape.shapeTypes ? std::to_string(s) : std::string()) +
             "\" ShapeId=\"" + ShapeId(index, s) + "\"/>");
  Line(os, shape, depth + 1, "</ComponentShapes>");
  Line(os, shape, depth, "</Component>");
}

}  // namespace detail

// Writes an exchange document of the given shape.
inline void WriteExchangeDocument(std::ostream& os, const DocShape& shape) {
  os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  detail::Line(os, shape, 0,
               "<Components ServerMarker=\"BENCH\" ServerHost=\"localhost\" Transaction=\"TX-" + shape.Name() +
                   "\" PRCName=\"Benchmark\">");
  if (shape.groups <= 0) {
    for (int i = 0; i < shape.components; ++i) detail::Component(os, shape, 1, i);
  } else {
    int next = 0;
    for (int g = 0; g < shape.groups; ++g) {
      const int end = static_cast<int>(static_cast<long long>(shape.components) * (g + 1) / shape.groups);
      detail::Line(os, shape, 1, "<Components Alias=\"Group " + std::to_string(g) + "\">");
      for (; next < end; ++next) detail::Component(os, shape, 2, next);
      detail::Line(os, shape, 1, "</Components>");
    }
  }
  detail::Line(os, shape, 0, "</Components>");
}

namespace detail {

struct GeneratedFiles {
  std::filesystem::path dir;
  std::map<DocShape, std::string> paths;
  ~GeneratedFiles() { Remove(); }
  void Remove() {
    if (dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    dir.clear();
    paths.clear();
  }
};

inline GeneratedFiles& Files() {
  static GeneratedFiles files;
  return files;
}

}  // namespace detail

// Path of a document of this shape, written on first request. Raises std::runtime_error when the
// temporary directory or the file cannot be written.
inline const std::string& GeneratedDocument(const DocShape& shape) {
  detail::GeneratedFiles& files = detail::Files();
  auto found = files.paths.find(shape);
  if (found != files.paths.end()) return found->second;
  if (files.dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "duvkel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory: " + pattern);
    files.dir = pattern;
  }
  const std::string path = (files.dir / (shape.Name() + ".xml")).string();
  {
    std::ofstream out(path, std::ios::binary);
    WriteExchangeDocument(out, shape);
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  return files.paths.emplace(shape, path).first->second;
}

// Removes every generated document and the temporary directory (also done at exit).
inline void RemoveGeneratedDocuments() { detail::Files().Remove(); }

// Size of a file in bytes.
inline long long FileBytes(const std::string& path) { return static_cast<long long>(std::filesystem::file_size(path)); }

}  // namespace duvbench

#endif
