// The clash job: the two forms of CreateClashInstance on the imported sample assembly.
#include "ClashJob.h"

#include "ToolSupport.h"

#include <DUVKelXMLExportUtils/platform/DUVClashPlatform.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace duvtool {

namespace {

// A malloc'ed text handed back by the library, freed at scope end.
struct MallocText {
  // std::free on nullptr does nothing, so the struct can be destroyed whether or not the library
  // filled the text.
  char* text = nullptr;
  ~MallocText() { std::free(text); }
};

// Answers an empty string when the product gives no alias interface.
std::string AliasOf(const DUVBaseUnknown_var& iProduct) {
  DUVIAlias_var alias(iProduct);
  return alias ? alias->GetAlias().ToStdString() : std::string();
}

// The imported product of that alias; JobError when there is none.
DUVBaseUnknown_var ProductNamed(const ImportedSession& iSession, const std::string& iAlias) {
  // The product list is indexed from 1. When two products share an alias, the first one wins.
  for (int n = 1; n <= iSession.products.Size(); ++n)
    if (AliasOf(iSession.products[n]) == iAlias) return iSession.products[n];
  throw JobError{"the imported session has no product \"" + iAlias + "\""};
}

// Keeps the order of iAliases. A single unknown alias throws before any list is answered.
DUVListValDUVBaseUnknown_var ProductsNamed(const ImportedSession& iSession, const std::vector<std::string>& iAliases) {
  DUVListValDUVBaseUnknown_var list;
  for (const std::string& alias : iAliases) list.Append(ProductNamed(iSession, alias));
  return list;
}

std::string Attribute(const DOM_Node& iElement, const char* iName) {
  // A missing attribute reads as an empty string under DOM getAttribute, which the callers rely
  // on; for example, an empty figure prints as "-".
  return DOM_Element(iElement).getAttribute(DOMString(iName)).toUTF8();
}

// What a clash result document reported: the pairs that interfere and the products left unchecked (aliases).
struct Reported {
  // Pairs are stored as (alias 1, alias 2) in the order the document gives, so lookups must try
  // both orders.
  std::set<std::pair<std::string, std::string>> pairs;
  std::set<std::string> unchecked;
};

// Prints the interferences of a clash result document as a table, then the products it could not check, and
// answers what it reported.
Reported PrintResult(const DOM_Document& iResult) {
  Reported reported;
  Table table({"Kind", "Figure", "Product 1", "PDM id 1", "Product 2", "PDM id 2"});
  Table unchecked({"Product", "PDM id", "Reason"});
  DOM_Element root = iResult.getDocumentElement();
  for (DOM_Node result = root.getFirstChild(); !result.isNull(); result = result.getNextSibling()) {
    if (result.getNodeType() != DOM_Node::ELEMENT_NODE || !result.getNodeName().equals(strCLASH_RESULT)) continue;
    const std::string count = Attribute(result, strCLASH_NB_INTERF);
    std::cout << "  Analysis \"" << Attribute(result, strCLASH_NAME) << "\": " << Attribute(result, strCLASH_STATUS)
              << ", " << count << (count == "1" ? " interference" : " interferences");
    const std::string message = Attribute(result, strCLASH_MESSAGE);
    std::cout << (message.empty() ? "" : " (" + message + ")") << "\n\n";
    for (DOM_Node item = result.getFirstChild(); !item.isNull(); item = item.getNextSibling()) {
      if (item.getNodeType() != DOM_Node::ELEMENT_NODE) continue;
      if (item.getNodeName().equals(strCLASH_UNCHECKED)) {
        unchecked.Add({Attribute(item, strCLASH_UNCHECKED_ALIAS), Attribute(item, strCLASH_UNCHECKED_PDMID),
                       Attribute(item, strCLASH_UNCHECKED_REASON)});
        reported.unchecked.insert(Attribute(item, strCLASH_UNCHECKED_ALIAS));
        continue;
      }
      if (!item.getNodeName().equals(strCLASH_INTERFERENCE)) continue;
      const std::string figure = Attribute(item, strCLASH_FIGURE);
      table.Add({Attribute(item, strCLASH_KIND), figure.empty() ? "-" : figure, Attribute(item, strCLASH_ALIAS1),
                 Attribute(item, strCLASH_PDMID1), Attribute(item, strCLASH_ALIAS2), Attribute(item, strCLASH_PDMID2)});
      reported.pairs.emplace(Attribute(item, strCLASH_ALIAS1), Attribute(item, strCLASH_ALIAS2));
    }
  }
  if (table.Rows()) table.Print(std::cout, "  ");
  if (!unchecked.Rows()) {
    std::cout << "\n  Unchecked products: none\n";
  } else {
    std::cout << "\n  Unchecked products (not compared, or not wholly): " << unchecked.Rows() << "\n\n";
    unchecked.Print(std::cout, "  ");
  }
  return reported;
}

// Prints the compared pairs that were not reported, under iLabel; a pair with an unchecked product is not called
// clear, only counted.
void PrintUnreported(const char* iLabel, const std::vector<std::pair<std::string, std::string>>& iCompared,
                     const Reported& iReported) {
  std::string clear;
  int count = 0, notChecked = 0;
  for (const auto& pair : iCompared) {
    if (iReported.pairs.count(pair) || iReported.pairs.count({pair.second, pair.first})) continue;
    if (iReported.unchecked.count(pair.first) || iReported.unchecked.count(pair.second)) {
      ++notChecked;
      continue;
    }
    // count++ is zero only for the first clear pair, so the separator goes before every later one.
    clear += (count++ ? ", " : "") + pair.first + " / " + pair.second;
  }
  std::cout << "\n  " << iLabel << " (" << count << " of " << iCompared.size() << " pairs compared"
            << (notChecked ? ", " + std::to_string(notChecked) + " with an unchecked product" : std::string())
            << "): " << (count ? clear : "none") << "\n";
}

// Writes a clash result document to iPath and reads its general information back with the reader.
void WriteResult(const DOM_Document& iResult, const std::string& iPath) {
  // The parser takes a char*, hence the mutable copy of the path. LoadSequence must succeed before
  // the general information and unchecked count are read. Those two getters' results are not
  // checked, so count and unchecked stay 0 if they set nothing.
  Check(DUVXMLParser::WriteXMLFile(iResult, iPath.c_str()), iPath, "writing the clash result document");
  std::string path = iPath;
  DUVKelDiskParser reader(&path[0]);
  DUVUnicodeString kind;
  HRESULT hr = E_FAIL;
  Guarded(iPath, [&] { hr = reader.LoadSequence(kind); });
  Check(hr, iPath, "reading the clash result document back");
  DUVUnicodeString name;
  int count = 0, unchecked = 0;
  reader.GetClashGeneralInfos(name, count);
  reader.GetClashUncheckedCount(unchecked);
  std::cout << "  Written to " << iPath << " (" << kind << " \"" << name << "\", " << count << " interference"
            << (count == 1 ? "" : "s") << ", " << unchecked << " unchecked)\n\n";
}

}  // namespace

void RunSampleClashes(const ImportedSession& iSession, const std::string& iOutDir) {
  DUVDocument* document = iSession.document.Get();
  // The clash services must be installed on the document before either CreateClashInstance call.
  Check(DUVClashServices::Install(document), "the imported document", "setting up the clash services");
  DUVUnicodeString text;
  const DUVListValDUVUnicodeString noPDMIds;

  // Single form: every product against every other, interferences only (type code 3).
  {
    std::cout << "== Clashes among all " << iSession.products.Size()
              << " products (interferences; contacts are not looked for)\n";
    // An empty second list is what selects every product against every other.
    const DUVListValDUVBaseUnknown_var none;
    DOM_Document result;
    HRESULT hr = E_FAIL;
    Guarded("clash analysis", [&] {
      hr = DUVKelXMLExpImp::CreateClashInstance(document, iSession.products, none, result, text, noPDMIds);
    });
    Check(hr, "clash analysis among all products", "CreateClashInstance");
    // A successful HRESULT alone is not taken as proof of a result, so a null document raises
    // JobError.
    if (result.isNull()) throw JobError{"clash analysis among all products: no result document"};
    const auto reported = PrintResult(result);
    std::vector<std::pair<std::string, std::string>> compared;
    // Every unordered pair once, a < b over the 1-based list: n products give n(n - 1) / 2 pairs.
    for (int a = 1; a <= iSession.products.Size(); ++a)
      for (int b = a + 1; b <= iSession.products.Size(); ++b)
        compared.emplace_back(AliasOf(iSession.products[a]), AliasOf(iSession.products[b]));
    PrintUnreported("No interference", compared, reported);
    WriteResult(result, iOutDir + "/clash-result.xml");
  }

  // List form: each modified product against the products it may touch, contacts included, merged.
  {
    // modified[i] is compared with impacted[i], so impacted needs an entry for each modified
    // product. The bolt is itself in the housing's list, so that pair appears too.
    const std::vector<std::string> modified = {"Pump housing", "Bolt M8x40"};
    const std::vector<std::vector<std::string>> impacted = {{"Base plate", "Bolt M8x40", "Écrou M8", "Nameplate"},
                                                            {"Écrou M8", "Base plate"}};
    std::cout << "== Clashes of the modified products against the products around them (contacts included)\n";
    const DUVListValDUVBaseUnknown_var first = ProductsNamed(iSession, modified);
    // Each list lives behind a unique_ptr so its address stays fixed while `lists` grows. A vector
    // of values could reallocate and leave the pointers in `array` dangling.
    std::vector<std::unique_ptr<DUVListValDUVBaseUnknown_var>> lists;
    std::vector<DUVListValDUVBaseUnknown_var*> array;
    std::vector<std::pair<std::string, std::string>> compared;
    for (size_t i = 0; i < modified.size(); ++i) {
      lists.push_back(std::make_unique<DUVListValDUVBaseUnknown_var>(ProductsNamed(iSession, impacted[i])));
      array.push_back(lists.back().get());
      for (const std::string& other : impacted[i]) compared.emplace_back(modified[i], other);
    }
    // Passed as an array of nbLists list pointers, the i-th holding the products for the i-th
    // product of `first`.
    DUVListValDUVBaseUnknown_var** listArray = array.data();
    const int nbLists = static_cast<int>(array.size());
    MallocText buffer;
    HRESULT hr = E_FAIL;
    Guarded("clash analysis", [&] {
      hr = DUVKelXMLExpImp::CreateClashInstance(document, first, listArray, nbLists, buffer.text, text, noPDMIds);
    });
    Check(hr, "clash analysis of the modified products", "CreateClashInstance");
    if (!buffer.text) throw JobError{"clash analysis of the modified products: no result text"};
    // The text is read back as a document to be printed and written.
    const std::string resultText = buffer.text;
    std::string bytes = resultText;
    // The parser is given a char* and a length, so it reads the copy in `bytes` from memory rather
    // than a file.
    DUVKelDiskParser reader(&bytes[0], static_cast<int>(bytes.size()));
    DOM_Document result;
    DUVUnicodeString kind;
    hr = E_FAIL;
    Guarded("merged clash result", [&] { hr = reader.LoadSequence(result, kind); });
    Check(hr, "merged clash result", "reading the result text");
    const auto reported = PrintResult(result);
    PrintUnreported("Clear", compared, reported);
    WriteResult(result, iOutDir + "/clash-result-merged.xml");
  }
}

}  // namespace duvtool
