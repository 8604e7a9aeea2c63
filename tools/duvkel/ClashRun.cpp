// Clash computations through the platform's clash service, and clash result documents read back.
#include "ClashRun.h"

#include "Output.h"
#include "Progress.h"
#include "ToolSupport.h"

#include <DUVKelXMLExportUtils/platform/DUVClashPlatform.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace duvtool {

namespace {

// The text comes back as UTF-8. A missing attribute reads as the empty string DOM getAttribute
// gives, so callers cannot tell an absent attribute from an empty one.
std::string Attribute(const DOM_Node& iElement, const char* iName) {
  return DOM_Element(iElement).getAttribute(DOMString(iName)).toUTF8();
}

// The three coordinates named iNames when the element has all three.
bool Coordinates(const DOM_Node& iElement, const char* const iNames[3], double oValues[3]) {
  // Stops at the first missing name, so on false oValues may already hold some values. Callers go
  // only by the returned flag. strtod with no end pointer turns text that is not a number into 0.0
  // without error: x="1.5" y="abc" z="2" gives {1.5, 0, 2} and true.
  const DOM_Element element(iElement);
  for (int k = 0; k < 3; ++k) {
    if (!element.hasAttribute(DOMString(iNames[k]))) return false;
    oValues[k] = std::strtod(Attribute(iElement, iNames[k]).c_str(), nullptr);
  }
  return true;
}

// The node-type test comes first, so text and comment nodes between elements are skipped before
// any name comparison.
bool IsElement(const DOM_Node& iNode, const char* iName) {
  return iNode.getNodeType() == DOM_Node::ELEMENT_NODE && iNode.getNodeName().equals(iName);
}

// The concrete product behind a handle: the identity of a product whatever interface a handle offers.
const void* Identity(const DUVBaseUnknown_var& iProduct) {
  // ComputeClashes uses the returned pointer as a map key. It matches the products of the result
  // feature's interferences to their places in the session's product list.
  DUVProduct_var product(iProduct);
  return product.Get();
}

// Swapping first makes (a, b) and (b, a) one key: the smaller place goes in the high 32 bits and
// the larger in the low. PairKey(7, 3) = (3 << 32) | 7 = 12884901895. Casting through uint32_t
// keeps a negative int from sign-extending into the high half.
std::uint64_t PairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Counts the compared pairs: iSelected empty compares every two products, else each selected product with every
// other (a pair of two selected products once).
PairCounts CountPairs(const ImportedSession& iSession, const std::vector<bool>& iSelected,
                      const std::unordered_set<std::uint64_t>& iReported, const std::vector<bool>& iUnchecked) {
  // Places are 1-based like the session's product list. Index 0 of aliases, iSelected (when not
  // empty) and iUnchecked is unused, so each of them needs n + 1 entries.
  PairCounts counts;
  const int n = iSession.products.Size();
  std::vector<std::string> aliases(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) aliases[static_cast<size_t>(i)] = AliasOf(iSession.products[i]);
  // Each visited pair lands in exactly one of interfering, withUnchecked or clear. A reported pair
  // counts as interfering even when one of its products is unchecked.
  const auto visit = [&](int a, int b) {
    ++counts.compared;
    if (!iReported.empty() && iReported.count(PairKey(a, b))) {
      ++counts.interfering;
    } else if (iUnchecked[static_cast<size_t>(a)] || iUnchecked[static_cast<size_t>(b)]) {
      ++counts.withUnchecked;
    } else {
      ++counts.clear;
      // Only the first kMaxClearPairs clear pairs get names, while counts.clear keeps counting all
      // of them.
      if (counts.clearPairs.size() < static_cast<size_t>(PairCounts::kMaxClearPairs))
        counts.clearPairs.emplace_back(aliases[static_cast<size_t>(a)], aliases[static_cast<size_t>(b)]);
    }
  };
  for (int a = 1; a <= n; ++a) {
    // With no selection, every a < b is visited once, n(n-1)/2 pairs: 6 for n = 4.
    if (iSelected.empty()) {
      for (int b = a + 1; b <= n; ++b) visit(a, b);
    } else if (iSelected[static_cast<size_t>(a)]) {
      for (int b = 1; b <= n; ++b)
        if (b != a && !(iSelected[static_cast<size_t>(b)] && b < a)) visit(a, b);
    }
  }
  return counts;
}

// A new explicit product list of the document holding the products for which iTake answers true.
template <class Take>
DUVBaseUnknown_var MakeList(const DUVISiListFactory_var& iFactory, const char* iName,
                            const DUVListValDUVBaseUnknown_var& iProducts, Take iTake) {
  // A created list that does not offer the explicit-list interface is a JobError. iTake gets each
  // 1-based place, and the chosen products are added in session order.
  DUVBaseUnknown_var list = iFactory->CreateList(iName, 2, 1);
  DUVISiListExplicit_var elements(list);
  if (!elements) throw JobError{"the clash service gave no product list"};
  for (int i = 1; i <= iProducts.Size(); ++i)
    if (iTake(i)) elements->AddElement(iProducts[i]);
  return list;
}

// Key of a product by the names the clash report gives it: its alias and its PDM identifier.
std::string ReportKey(const std::string& iAlias, const std::string& iPdmId) { return iAlias + '\0' + iPdmId; }

}  // namespace

ClashReport ReadClashReport(const DOM_Document& iDocument, const std::string& iWhat) {
  // A null document falls through to the same error as a wrong root element.
  const DOM_Element root = iDocument.isNull() ? DOM_Element() : iDocument.getDocumentElement();
  if (root.isNull() || !root.getNodeName().equals(strCLASH_ELEMENT))
    throw JobError{iWhat + ": not a clash result document (the root element is not \"ClashElement\")"};
  // Only the first ClashResult child is read and returned. Any later ones are ignored, and so are
  // other children of the root.
  for (DOM_Node result = root.getFirstChild(); !result.isNull(); result = result.getNextSibling()) {
    if (!IsElement(result, strCLASH_RESULT)) continue;
    ClashReport report;
    report.name = Attribute(result, strCLASH_NAME);
    report.status = Attribute(result, strCLASH_STATUS);
    report.message = Attribute(result, strCLASH_MESSAGE);
    // Children other than Unchecked and Interference are skipped. The two lists keep document
    // order.
    for (DOM_Node item = result.getFirstChild(); !item.isNull(); item = item.getNextSibling()) {
      if (IsElement(item, strCLASH_UNCHECKED)) {
        report.unchecked.push_back({Attribute(item, strCLASH_UNCHECKED_ALIAS),
                                    Attribute(item, strCLASH_UNCHECKED_PDMID),
                                    Attribute(item, strCLASH_UNCHECKED_REASON)});
      } else if (IsElement(item, strCLASH_INTERFERENCE)) {
        ReportedInterference interference;
        interference.kind = Attribute(item, strCLASH_KIND);
        interference.figure = Attribute(item, strCLASH_FIGURE);
        interference.alias1 = Attribute(item, strCLASH_ALIAS1);
        interference.pdmId1 = Attribute(item, strCLASH_PDMID1);
        interference.alias2 = Attribute(item, strCLASH_ALIAS2);
        interference.pdmId2 = Attribute(item, strCLASH_PDMID2);
        // Each location is flagged on its own. hasPoints needs all six coordinates, and the &&
        // skips reading the second point when the first is incomplete.
        interference.hasPoint = Coordinates(item, strCLASH_POINT, interference.point);
        interference.hasDirection = Coordinates(item, strCLASH_DIRECTION, interference.direction);
        interference.hasPoints = Coordinates(item, strCLASH_FIRST_POINT, interference.point1) &&
                                 Coordinates(item, strCLASH_SECOND_POINT, interference.point2);
        report.interferences.push_back(interference);
      }
    }
    return report;
  }
  // Reached when the root has no ClashResult child at all.
  throw JobError{iWhat + ": not a clash result document (no \"ClashResult\")"};
}

ClashRun ComputeClashes(ImportedSession& ioSession, const ClashSpec& iSpec, Progress& ioProgress) {
  DUVDocument* document = ioSession.document.Get();
  const DUVListValDUVBaseUnknown_var& products = ioSession.products;
  const int n = products.Size();
  ClashRun run;

  // The products of --against, by alias or component identifier.
  std::vector<bool> selected;
  // selected stays empty when no products are named. That emptiness is what later picks all-pairs
  // mode, both for the service and for CountPairs.
  if (!iSpec.against.empty()) {
    selected.assign(static_cast<size_t>(n) + 1, false);
    std::string names;
    // One name may match several products, by alias or by component identifier, and all of them
    // are selected. Every name must match at least one product.
    for (const std::string& name : iSpec.against) {
      bool found = false;
      for (int i = 1; i <= n; ++i)
        if (AliasOf(products[i]) == name || ioSession.componentIds[i].ToStdString() == name)
          selected[static_cast<size_t>(i)] = found = true;
      if (!found) throw JobError{"no imported product has the alias or component identifier \"" + name + "\""};
      names += (names.empty() ? "" : ", ") + name;
    }
    run.selection = names + " against the other products";
  } else {
    run.selection = "every two of the " + Count(n, "product", "products");
  }
  run.kinds = std::string("clashes") + (iSpec.containment ? ", containments" : "") +
              (iSpec.contacts ? ", contacts within " + NumberText(iSpec.distance) : "");

  // The services are installed before the setting repository and the clash container are looked
  // up.
  Check(DUVClashServices::Install(document), "the imported document", "setting up the clash services");
  // A clash's figure (its depth) is computed only while this setting is committed at 1.
  DUVSettingRepository_var settings =
      DUVSettingRepository::GetRepository("Clash", 0, DUVSettingRepository::ReadWrite, nullptr);
  // When the repository cannot be opened, the setting is left as it stands and the computation
  // still runs.
  if (settings) {
    const int one = 1;
    settings->WriteSetting("AutoComputeDepth", &one, 1, 0);
    settings->Commit(0);
  }
  DUVIAClashes_var clashes(document->GetTechnologicalObject("Clashes"));
  if (!clashes) throw JobError{"the imported document offers no clash analyses"};
  DUVIAClash_var clash;
  Check(clashes->AddClash(clash), "the imported document", "adding a clash analysis");
  // specification and factory are the same clash and its list factory reached through other
  // interfaces. All three must exist before any setting is made.
  DUVISiITFClash_var specification(clash);
  const DUVISiListFactory_var factory(
      DUVSiMuFindContainers(document, "DUVSimListCont", DUVISiListFactory::ClassName(), 1));
  if (!clash || !specification || !factory) throw JobError{"the clash service is not complete"};

  const std::string what = "the clash analysis";
  // Case 0 with no selection, 3 with --against. In the second case selection 0 holds the named
  // products and selection 1 holds every product, the named ones included. CountPairs mirrors this
  // pairing.
  Check(clash->SetComputationCase(selected.empty() ? 0 : 3), what, "choosing the pairs");
  Check(specification->SetTypeCode(iSpec.contacts ? 4 : 3), what, "choosing the kinds");
  Check(specification->SetFlagWord(iSpec.containment ? 0x20 : 0), what, "choosing containments");
  // The distance is set even without contacts; the type code decides whether it is used.
  Check(specification->SetDistance(iSpec.distance), what, "setting the contact distance");
  if (selected.empty()) {
    Check(specification->SetSelection(MakeList(factory, "duvkel-all", products, [](int) { return true; }), 0), what,
          "selecting the products");
  } else {
    Check(
        specification->SetSelection(
            MakeList(factory, "duvkel-against", products, [&](int i) { return selected[static_cast<size_t>(i)]; }), 0),
        what, "selecting the products");
    Check(specification->SetSelection(MakeList(factory, "duvkel-others", products, [](int) { return true; }), 1), what,
          "selecting the other products");
  }

  ioProgress.Show("computing clashes (" + run.selection + ")");
  // The HRESULT is kept rather than passed to Check, so a failed computation still yields its
  // result document and only sets computed to false.
  const HRESULT computed = clash->Compute();
  ioProgress.Clear();

  // Without the export interface, result stays null and the following line throws.
  DUVIDMUDBIntegration_var exporter(clash);
  if (exporter) run.result = exporter->ExportToDOM(DUVUnicodeString(), strVERSION_ID, 0);
  if (run.result.isNull()) throw JobError{"the clash analysis gave no result document"};
  run.report = ReadClashReport(run.result, "the clash result");
  // computed needs both a successful HRESULT and the report's status equal to
  // strCLASH_STATUS_COMPUTED.
  run.computed = SUCCEEDED(computed) && run.report.status == strCLASH_STATUS_COMPUTED;

  // Pairs reported, by the products' places in the session.
  std::map<const void*, int> places;
  // emplace keeps the first place when two handles share one identity.
  for (int i = 1; i <= n; ++i) places.emplace(Identity(products[i]), i);
  std::unordered_set<std::uint64_t> reported;
  // Interfering pairs come from the result feature's objects, matched by identity, not from the
  // document's names. An interference whose product is not in the session is left out.
  DUVIClashResult_var feature = specification->GetResultFeature();
  DUVListValDUVISpecObject_var interferences;
  if (feature) feature->ListInterferences(interferences, 1);
  for (int k = 1; k <= interferences.Size(); ++k) {
    DUVISiInterference_var interference(interferences[k]);
    if (!interference) continue;
    const auto first = places.find(Identity(interference->GetFirstProduct()));
    const auto second = places.find(Identity(interference->GetSecondProduct()));
    if (first != places.end() && second != places.end()) reported.insert(PairKey(first->second, second->second));
  }
  // The report names unchecked products only by alias and PDM identifier. Here these are matched
  // against each product's alias and component identifier, and every product sharing a name is
  // marked.
  std::unordered_map<std::string, std::vector<int>> placesByName;
  for (int i = 1; i <= n; ++i)
    placesByName[ReportKey(AliasOf(products[i]), ioSession.componentIds[i].ToStdString())].push_back(i);
  std::vector<bool> unchecked(static_cast<size_t>(n) + 1, false);
  for (const ReportedUnchecked& product : run.report.unchecked) {
    const auto named = placesByName.find(ReportKey(product.alias, product.pdmId));
    // An unchecked entry that matches no session product is ignored.
    if (named == placesByName.end()) continue;
    for (const int i : named->second) unchecked[static_cast<size_t>(i)] = true;
  }
  run.pairs = CountPairs(ioSession, selected, reported, unchecked);
  return run;
}

std::vector<PlacedProduct> ComputationProducts(const ImportedSession& iSession) {
  // Entry i describes session place i + 1: the vector is 0-based, the product list 1-based.
  std::vector<PlacedProduct> products(static_cast<size_t>(iSession.products.Size()));
  for (size_t i = 0; i < products.size(); ++i) {
    const int place = static_cast<int>(i) + 1;
    products[i].alias = AliasOf(iSession.products[place]);
    products[i].pdmId = iSession.componentIds[place].ToStdString();
  }
  return products;
}

void ReadPlacedMesh(const ImportedSession& iSession, std::size_t iIndex, std::vector<PlacedProduct>& ioProducts) {
  // at() throws std::out_of_range for an index past the list. read is set before the attempt, so a
  // failed read is not tried again.
  PlacedProduct& product = ioProducts.at(iIndex);
  if (product.read) return;
  product.read = true;
  DUVIProduct_var handle(iSession.products[static_cast<int>(iIndex) + 1]);
  DUVUnicodeString message;
  const HRESULT placed = DUVGetPlacedMesh(handle.Get(), product.mesh, message);
  if (FAILED(placed)) {
    // The mesh is reset so a failed call leaves no partial triangles behind.
    product.mesh = DUVPlacedMesh();
    product.missing = message.ToStdString();
    if (product.missing.empty()) product.missing = "its placed mesh cannot be read";
  } else if (product.mesh.triangles.empty()) {
    product.missing = "has no shape";
  }
}

std::vector<std::pair<std::size_t, std::size_t>> InterferingProducts(const std::vector<PlacedProduct>& iProducts,
                                                                     const ClashReport& iReport) {
  // The first product of each name, as the report names products.
  std::unordered_map<std::string, std::size_t> indexByName;
  // emplace keeps the first index when two products share a name, so such interferences always
  // point to the first of them.
  for (std::size_t i = 0; i < iProducts.size(); ++i)
    indexByName.emplace(ReportKey(iProducts[i].alias, iProducts[i].pdmId), i);
  const auto find = [&](const std::string& iAlias, const std::string& iPdmId) {
    const auto named = indexByName.find(ReportKey(iAlias, iPdmId));
    if (named != indexByName.end()) return named->second;
    throw JobError{"the clash result names a product that was not computed: \"" + iAlias + "\" (" + iPdmId + ")"};
  };
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  // Pairs follow the report's interference order, one pair per interference, duplicates included.
  for (const ReportedInterference& interference : iReport.interferences)
    pairs.emplace_back(find(interference.alias1, interference.pdmId1), find(interference.alias2, interference.pdmId2));
  return pairs;
}

void WriteResultDocument(const DOM_Document& iResult, const std::string& iPath) {
  // Check turns a failed write into a JobError that names iPath.
  Check(DUVXMLParser::WriteXMLFile(iResult, iPath.c_str()), iPath, "writing the clash result document");
}

}  // namespace duvtool
