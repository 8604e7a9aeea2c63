// duvkel-index: the library's main job on the command line.
//
// Indexes exchange documents (flat or grouped) with the index parser, reads their transaction
// header and prints both as readable tables. Each subcommand is one function below so that more
// jobs (export, import, clash) can be added beside them.
//
//   duvkel-index sample [DIR]     the bundled flat.xml and grouped.xml of DIR
//   duvkel-index flat FILE...     flat exchange documents
//   duvkel-index grouped FILE...  grouped exchange documents
//   duvkel-index header FILE...   transaction header only
//
// Exit code: 0 when every document was read, 1 when one could not be (the reason, with the file
// name and, for malformed XML, the parser's line and column, goes to standard error), 2 for bad usage.
#include <DUVKelXMLExportUtils.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifndef DUVKEL_SAMPLES_DIR
#define DUVKEL_SAMPLES_DIR "samples"
#endif

namespace {

const char* const kProgram = "duvkel-index";

// A document that cannot be read: the message already names the file.
struct InputError {
  std::string message;
};

// --- ownership of what the index parser hands back -------------------------------------------

// The flat index of one document: the slot array and the records in it.
class FlatIndex {
public:
  FlatIndex() = default;
  FlatIndex(const FlatIndex&) = delete;
  FlatIndex& operator=(const FlatIndex&) = delete;
  ~FlatIndex() {
    for (int i = 0; i < count; ++i) DUVReleaseIndexedProduct(slots[i]);
    delete[] slots;
  }
  DUVIndexedProduct** slots = nullptr;
  int count = 0;
};

// The grouped index of one document: one list per group, each list's records.
class GroupedIndex {
public:
  GroupedIndex() = default;
  GroupedIndex(const GroupedIndex&) = delete;
  GroupedIndex& operator=(const GroupedIndex&) = delete;
  ~GroupedIndex() {
    for (int i = 0; i < count; ++i) {
      if (!lists[i]) continue;
      for (int k = 1; k <= lists[i]->Size(); ++k) DUVReleaseIndexedProduct((*lists[i])[k]);
      delete lists[i];
    }
    delete[] lists;
  }
  DUVListPtrDUVIndexedProduct** lists = nullptr;
  int count = 0;
};

// --- reading ------------------------------------------------------------------------------------

// Fails with the system's reason when the file cannot be opened for reading.
void RequireReadable(const std::string& iPath) {
  std::FILE* f = std::fopen(iPath.c_str(), "rb");
  if (!f) throw InputError{iPath + ": cannot open: " + std::strerror(errno)};
  std::fclose(f);
}

// Runs one reading step, turning the library's errors into InputError with the file name.
template <class F>
void Guarded(const std::string& iPath, F&& iStep) {
  try {
    iStep();
  } catch (const DUVXMLParseError& e) {
    // The parser's position when it knows one (a refused external entity has none).
    const std::string where =
        e.Line() ? ":" + std::to_string(e.Line()) + ":" + std::to_string(e.Column()) : std::string();
    throw InputError{iPath + where + ": XML error: " + e.ParserMessage()};
  } catch (const DUVError& e) {
    throw InputError{iPath + ": " + e.what()};
  }
}

std::unique_ptr<DUVKelTransactionInfos> ReadHeader(const std::string& iPath) {
  RequireReadable(iPath);
  DUVKelTransactionInfos* infos = nullptr;
  HRESULT hr = E_FAIL;
  Guarded(iPath, [&] { hr = DUVKelXMLExpImp::RetrieveTransactionInfos(DUVUnicodeString(iPath), infos); });
  std::unique_ptr<DUVKelTransactionInfos> owned(infos);
  if (FAILED(hr)) throw InputError{iPath + ": cannot be loaded (no root element)"};
  if (!owned) throw InputError{iPath + ": not an exchange document (the root element is not \"Components\")"};
  return owned;
}

void ReadFlat(const std::string& iPath, FlatIndex& oIndex) {
  HRESULT hr = E_FAIL;
  Guarded(iPath,
          [&] { hr = DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(iPath), oIndex.slots, oIndex.count); });
  if (FAILED(hr)) throw InputError{iPath + ": cannot be indexed"};
}

void ReadGrouped(const std::string& iPath, GroupedIndex& oIndex) {
  HRESULT hr = E_FAIL;
  Guarded(iPath,
          [&] { hr = DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(iPath), oIndex.lists, oIndex.count); });
  if (FAILED(hr)) throw InputError{iPath + ": cannot be indexed"};
}

// --- printing -----------------------------------------------------------------------------------

// Width of a UTF-8 text in characters, so that accented names line up.
int Width(const std::string& iText) { return DUVUnicodeString(iText).GetLengthInChar(); }

class Table {
public:
  explicit Table(std::vector<std::string> iHeadings) { _rows.push_back(std::move(iHeadings)); }
  void Add(std::vector<std::string> iRow) { _rows.push_back(std::move(iRow)); }
  void Print(std::ostream& os, const std::string& iIndent) const {
    std::vector<int> widths(_rows.front().size(), 0);
    for (const auto& row : _rows)
      for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    for (const auto& row : _rows) {
      std::string line = iIndent;
      for (size_t c = 0; c < row.size(); ++c) {
        line += row[c];
        if (c + 1 < row.size()) line += std::string(static_cast<size_t>(widths[c] - Width(row[c]) + 2), ' ');
      }
      os << line << '\n';
    }
  }

private:
  std::vector<std::vector<std::string>> _rows;
};

std::string Translation(const double* iPosition) {
  if (!iPosition) return "-";
  char text[128];
  std::snprintf(text, sizeof text, "%.3f, %.3f, %.3f", iPosition[9], iPosition[10], iPosition[11]);
  return text;
}

std::string Shapes(const DUVIndexedProduct& iProduct) {
  std::string out;
  for (int j = 0; j < iProduct._NbShapes; ++j) {
    const DUVIndexedShape* shape = iProduct._Shapes ? iProduct._Shapes[j] : nullptr;
    if (!shape) continue;
    if (!out.empty()) out += ", ";
    out += shape->_ShapeType.ToStdString() + " " + shape->_ShapeId.ToStdString();
  }
  return out.empty() ? "(none)" : out;
}

Table ComponentTable() { return Table({"Alias", "Component id", "Translation (x, y, z)", "Shapes"}); }

void AddComponent(Table& ioTable, const DUVIndexedProduct& iProduct) {
  ioTable.Add({iProduct._Alias.ToStdString(), iProduct._ComponentUuid.ToStdString(), Translation(iProduct._Position),
               Shapes(iProduct)});
}

void PrintHeader(const std::string& iPath, const DUVKelTransactionInfos& iInfos) {
  std::cout << "== " << iPath << '\n';
  Table header({"Server marker", iInfos._ServerMarker.ToStdString()});
  header.Add({"Server host", iInfos._ServerHost.ToStdString()});
  header.Add({"Transaction", iInfos._Transaction.ToStdString()});
  header.Add({"PRC name", iInfos._PRCName.ToStdString()});
  header.Print(std::cout, "  ");
}

// --- subcommands --------------------------------------------------------------------------------

void ShowHeader(const std::string& iPath) { PrintHeader(iPath, *ReadHeader(iPath)); }

void ShowFlat(const std::string& iPath) {
  std::unique_ptr<DUVKelTransactionInfos> infos = ReadHeader(iPath);
  FlatIndex index;
  ReadFlat(iPath, index);
  Table table = ComponentTable();
  int components = 0;
  for (int i = 0; i < index.count; ++i) {
    if (!index.slots[i]) continue;
    AddComponent(table, *index.slots[i]);
    ++components;
  }
  PrintHeader(iPath, *infos);
  std::cout << "  Components: " << components << "\n\n";
  if (components) table.Print(std::cout, "  ");
  std::cout << '\n';
}

void ShowGrouped(const std::string& iPath) {
  std::unique_ptr<DUVKelTransactionInfos> infos = ReadHeader(iPath);
  GroupedIndex index;
  ReadGrouped(iPath, index);
  PrintHeader(iPath, *infos);
  int groups = 0;
  for (int i = 0; i < index.count; ++i) {
    const DUVListPtrDUVIndexedProduct* list = index.lists[i];
    if (!list || list->Size() == 0) continue;
    ++groups;
    // Entry 1 heads the group and carries its name; the components follow (null entries stand
    // for nodes between components, such as indentation).
    Table table = ComponentTable();
    int components = 0;
    for (int k = 2; k <= list->Size(); ++k) {
      if (const DUVIndexedProduct* product = (*list)[k]) {
        AddComponent(table, *product);
        ++components;
      }
    }
    const DUVIndexedProduct* head = (*list)[1];
    std::cout << "\n  Group \"" << (head ? head->_Alias.ToStdString() : std::string()) << "\": " << components
              << " component" << (components == 1 ? "" : "s") << "\n";
    if (components) table.Print(std::cout, "    ");
  }
  if (!groups) std::cout << "\n  (no groups)\n";
  std::cout << '\n';
}

void Usage(std::ostream& os) {
  os << "usage: " << kProgram << " sample [DIR]       index DIR/flat.xml and DIR/grouped.xml (default: "
     << DUVKEL_SAMPLES_DIR << ")\n"
     << "       " << kProgram << " flat FILE...       index flat exchange documents\n"
     << "       " << kProgram << " grouped FILE...    index grouped exchange documents\n"
     << "       " << kProgram << " header FILE...     print the transaction header\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    Usage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  std::vector<std::string> files(args.begin() + 1, args.end());

  const std::map<std::string, std::function<void(const std::string&)>> perFile = {
      {"flat", ShowFlat}, {"grouped", ShowGrouped}, {"header", ShowHeader}};
  std::vector<std::function<void()>> steps;
  if (command == "sample") {
    if (files.size() > 1) {
      Usage(std::cerr);
      return 2;
    }
    const std::string dir = files.empty() ? DUVKEL_SAMPLES_DIR : files[0];
    steps.push_back([dir] { ShowFlat(dir + "/flat.xml"); });
    steps.push_back([dir] { ShowGrouped(dir + "/grouped.xml"); });
  } else if (auto it = perFile.find(command); it != perFile.end()) {
    if (files.empty()) {
      Usage(std::cerr);
      return 2;
    }
    for (const std::string& file : files) steps.push_back([fn = it->second, file] { fn(file); });
  } else {
    std::cerr << kProgram << ": unknown command \"" << command << "\"\n";
    Usage(std::cerr);
    return 2;
  }

  int status = 0;
  for (const auto& step : steps) {
    try {
      step();
    } catch (const InputError& e) {
      std::cout.flush();
      std::cerr << kProgram << ": error: " << e.message << '\n';
      status = 1;
    } catch (const std::bad_alloc&) {
      std::cerr << kProgram << ": error: out of memory\n";
      return 1;
    }
  }
  return status;
}
