// What the import harness does with one input (see DUVFuzzTargets.h): ImportDocFromXML of the bytes into a fresh
// product document, with a small shape repository of its own. The products and identifiers handed back are checked
// against the document and the reader; nothing may be written outside the process's temporary directory.
#ifndef DUVFuzzImport_H
#define DUVFuzzImport_H

#include "DUVFuzzTargets.h"

#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include <algorithm>
#include <set>

namespace duvfuzz {

// Names in a directory (files and folders).
inline std::set<std::string> EntriesOf(const std::string& iDir) {
  std::set<std::string> names;
  if (DIR* d = opendir(iDir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The repository the harness imports from: a folder in the private directory holding the shapes that the seeds name.
class ImportSetting {
public:
  static ImportSetting& Get() {
    static ImportSetting setting;
    return setting;
  }
  const std::string& TempDir() const { return _temp; }
  const std::string& Parent() const { return _parent; }

private:
  ImportSetting() {
    ScratchFiles& files = ScratchFiles::Get();
    const std::string repository = files.Dir() + "/repository";
    DUVKelWvtRepository::SetRepositoryPath(repository.c_str());
    for (const char* id : {"s0", "s1", "s2", "S1", "S2", "shp-ph2210-lod0", "shp-imp0085-lod0", "shp-m8nut-lod0"})
      if (DUVKelWvtRepository::Store(id, std::string("solid ") + id + "\nendsolid\n") != S_OK)
        DUV_FUZZ_FAIL(std::string("cannot store the shape ") + id);
    _temp = DUVGetTempDirectory().ToStdString();
    const std::size_t slash = _temp.find_last_of('/');
    _parent = slash == std::string::npos ? std::string(".") : _temp.substr(0, slash);
  }
  ~ImportSetting() {
    DUVKelWvtRepository::Clear();
    DUVKelWvtRepository::SetRepositoryPath("");
  }
  std::string _temp, _parent;
};

inline void RunImport(const std::uint8_t* iData, std::size_t iSize) {
  const ImportSetting& setting = ImportSetting::Get();
  const std::set<std::string> parentBefore = EntriesOf(setting.Parent());
  std::vector<char> bytes = Bytes(iData, iSize);
  const char* buffer = bytes.empty() ? nullptr : bytes.data();
  const int length = Length(iSize);

  // What the reader says: the number of components, or -1 when the bytes are not an exchange document.
  int components = -1;
  {
    std::vector<char> copy = bytes;
    DUVKelDiskParser p(copy.empty() ? nullptr : copy.data(), length);
    DUVUnicodeString name;
    try {
      if (SUCCEEDED(p.LoadSequence(name)) && name == strCOMPONENTS) {
        components = 0;
        for (int i = 0; i < p.GetNbProd(); ++i) components += p.IsValideNode(i, strCOMPONENT);
      }
    } catch (const DUVXMLParseError&) {
    }
  }

  DUVDocument_var document = DUVDocument_var::Adopt(DUVDocument::Create());
  DUVListValDUVBaseUnknown_var products;
  DUVListValDUVUnicodeString ids;
  // Entries already in the lists stay: the import appends.
  products.Append(DUVBaseUnknown_var());
  ids.Append("before");
  HRESULT rc = E_FAIL;
  bool malformed = false;
  try {
    DUVDocument* target = document.Get();
    rc = DUVKelXMLExpImp::ImportDocFromXML(buffer, length, target, products, ids);
  } catch (const DUVXMLParseError&) {
    malformed = true;
  }
  DUV_FUZZ_CHECK(products.Size() == ids.Size(), "products and identifiers grow in step");
  DUV_FUZZ_CHECK(ids.Size() >= 1 && ids[1] == "before", "earlier entries are kept");
  const int added = products.Size() - 1;
  if (malformed || components < 0) {
    DUV_FUZZ_CHECK(added == 0, "nothing is imported from what is not an exchange document");
    if (!malformed) DUV_FUZZ_CHECK(rc == E_FAIL, "E_FAIL for what is not an exchange document");
  } else {
    DUV_FUZZ_CHECK(rc == S_OK || rc == E_FAIL, "S_OK, or E_FAIL for a missing shape or a broken position");
    DUV_FUZZ_CHECK(added == components, "one product per component");
    DUV_FUZZ_CHECK(document->Root() && document->Root()->ChildCount() == components,
                   "the products are the root's children");
    for (int k = 2; k <= products.Size(); ++k) DUV_FUZZ_CHECK(DUVIProduct_var(products[k]), "every entry is a product");
  }

  // Shape copies (named after the alias and shape type, ".wvt" at the end) land in the process's temporary
  // directory and nowhere else; they are removed after each input.
  const std::set<std::string> parentAfter = EntriesOf(setting.Parent());
  for (const std::string& name : parentAfter)
    if (!parentBefore.count(name) && name.size() >= 4 && name.compare(name.size() - 4, 4, ".wvt") == 0)
      DUV_FUZZ_FAIL("the import wrote " + name + " beside its temporary directory");
  for (const std::string& name : EntriesOf(setting.TempDir())) {
    const std::string path = setting.TempDir() + "/" + name;
    DUV_FUZZ_CHECK(std::remove(path.c_str()) == 0, "a shape copy is a plain file: " + path);
  }
}

}  // namespace duvfuzz

#endif
