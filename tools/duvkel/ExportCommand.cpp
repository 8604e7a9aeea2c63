// duvkel export FILE --shapes DIR -o OUT.xml: import, then the imported products exported again as an exchange
// document, each shape named by the identifier it was imported with.
#include "Commands.h"
#include "ImportReport.h"
#include "Session.h"
#include "ToolSupport.h"

namespace duvtool {

namespace {

// The records of the export, freed with the list.
struct Records {
  DUVListPtrDUVSiLaProductInfos* list = new DUVListPtrDUVSiLaProductInfos(0);
  Records() = default;
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  ~Records() { DestroyListInfos(list, 0, 0); }
};

// A shape table of the component's shapes (type and repository identifier), owned by the record.
void SetShapes(DUVSiLaProductInfos& ioRecord, const IndexedComponent& iComponent) {
  const size_t count = iComponent.shapes.size();
  DUVSiLaShapeInfos** table = new DUVSiLaShapeInfos*[count]();
  ioRecord._Shapes = table;
  ioRecord._NbShapes = static_cast<int>(count);
  for (size_t j = 0; j < count; ++j) {
    table[j] = new DUVSiLaShapeInfos();
    table[j]->_ShapeType = DUVUnicodeString(iComponent.shapes[j].first);
    table[j]->_ShapeId = DUVUnicodeString(iComponent.shapes[j].second);
    table[j]->_ShapeName = DUVUnicodeString(iComponent.shapes[j].first);
  }
}

}  // namespace

int RunExport(const Invocation& iInvocation, Progress& ioProgress) {
  if (!iInvocation.Has("shapes")) throw UsageError{"--shapes DIR is needed"};
  const std::string out = iInvocation.Value("out");
  if (out.empty()) throw UsageError{"-o OUT.xml is needed"};
  UseShapesFolder(iInvocation.Value("shapes"));
  Document document(iInvocation.operands[0]);
  document.RequireFlat("export");
  const std::vector<IndexedComponent> components = document.IndexFlat();
  ImportedSession session = ImportSession(document, ioProgress);

  // A live product's description leaves the shape identifiers empty: each record gets the shape table of the
  // component its product came from (products come in the order of their components).
  Records records;
  size_t next = 0;
  for (int n = 1; n <= session.products.Size(); ++n) {
    const std::string componentId = session.componentIds[n].ToStdString();
    while (next < components.size() && components[next].componentId != componentId) ++next;
    DUVICheckableComponent_var checkable(session.products[n]);
    std::unique_ptr<DUVSiLaProductInfos> record(checkable ? checkable->GetProductInfos(1) : nullptr);
    if (!record)
      throw JobError{document.Name() + ": no session record for the product of component \"" + componentId + "\""};
    if (next < components.size()) SetShapes(*record, components[next++]);
    records.list->Append(record.get());
    record.release();
  }
  const Header header = document.ReadHeader();
  DUVKelTransactionInfos infos;
  infos._ServerMarker = DUVUnicodeString(header.serverMarker);
  infos._ServerHost = DUVUnicodeString(header.serverHost);
  infos._Transaction = DUVUnicodeString(header.transaction);
  infos._PRCName = DUVUnicodeString(header.prcName);
  DUVUnicodeString message;
  HRESULT hr = E_FAIL;
  ioProgress.Show("exporting " + Count(session.products.Size(), "product", "products") + " to " + out);
  Guarded(out, [&] { hr = DUVKelXMLExpImp::ExportDocToXML(*records.list, &infos, DUVUnicodeString(out), message); });
  ioProgress.Clear();
  Check(hr, out, "ExportDocToXML");
  Output output(iInvocation, {});
  output.text << "Exported " << Count(session.products.Size(), "product", "products") << " of " << document.Name()
              << " to " << out << '\n';
  ReportProblems(document.Name(), session.problems, output, iInvocation.Value("shapes"), ioProgress);
  return session.problems.empty() ? kExitDone : kExitFailed;
}

}  // namespace duvtool
