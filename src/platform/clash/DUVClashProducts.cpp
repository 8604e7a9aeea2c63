// Products as the clash geometry engine takes them.
#include "clash/DUVClashProducts.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"

#include <memory>

namespace {

// What messages call a shape: for a copy fetched from the shape repository, its identifier, the representation's
// name and the repository file; otherwise the representation's name and the file it was made from. Never the
// private copy, which the user cannot open.
std::string ShapeLabel(const DUVUnicodeString& iName, const DUVUnicodeString& iPath) {
  // SourceOfCopy fills id and source only when iPath is a private copy of the shape repository,
  // and its result picks between the two label forms.
  DUVUnicodeString id, source;
  if (DUVKelWvtRepository::SourceOfCopy(iPath, id, source))
    return "shape \"" + id.ToStdString() + "\" (" + iName.ToStdString() + ") in " + source.ToStdString();
  return "shape \"" + iName.ToStdString() + "\" in " + iPath.ToStdString();
}

}  // namespace

// Copies are looked up per shape file of each product in turn, so a file shared by several
// products is replaced on its first visit and simply not found again afterwards.
std::string DUVWithoutPrivateCopies(std::string iText, const std::vector<const DUVClashProduct*>& iProducts) {
  for (const DUVClashProduct* product : iProducts)
    for (const std::string& file : product->shapeFiles) {
      DUVUnicodeString id, source;
      // An empty file would be found at every position, so it is skipped before any search.
      if (file.empty() || !DUVKelWvtRepository::SourceOfCopy(DUVUnicodeString(file), id, source)) continue;
      const std::string replacement = source.ToStdString();
      // The next search starts just past the inserted replacement, so a repository path that
      // itself contains the copy's path is not matched again and the loop ends.
      for (std::size_t at = iText.find(file); at != std::string::npos; at = iText.find(file, at + replacement.size()))
        iText.replace(at, file.size(), replacement);
    }
  return iText;
}

bool DUVDescribeClashProduct(const DUVBaseUnknown_var& iProduct, DUVClashProduct& oProduct, HRESULT& oResult,
                             std::string& oReason) {
  // Both interfaces are required: the product gives ShapePath, the interface gives part number and
  // shape names.
  DUVProduct_var product(iProduct.Get());
  DUVIProduct_var itf(iProduct.Get());
  if (!product || !itf) {
    oResult = E_INVALIDARG;
    oReason = "a selected object is not a product of this platform";
    return false;
  }
  DUVIAlias_var alias(iProduct.Get());
  // A missing alias interface or an empty alias both fall back to the part number.
  oProduct.id = (alias ? alias->GetAlias() : DUVUnicodeString()).ToStdString();
  if (oProduct.id.empty()) oProduct.id = itf->GetPartNumber().ToStdString();

  DUVListValDUVUnicodeString* names = nullptr;
  HRESULT hr = itf->ListShapeNames(names, 0, 0);
  // Owning the list right after the call frees it on every return below, the failing ones
  // included.
  std::unique_ptr<DUVListValDUVUnicodeString> owned(names);
  if (FAILED(hr) || !names) {
    // A call that succeeds without a list is still a failure, answered as E_FAIL.
    oResult = FAILED(hr) ? hr : E_FAIL;
    oReason = "product '" + oProduct.id + "': its shape representations cannot be listed";
    return false;
  }
  // The list is 1-based: entries 1 to Size().
  for (int i = 1; i <= names->Size(); ++i) {
    const DUVUnicodeString path = product->ShapePath((*names)[i]);
    // Representations without a path are skipped in both vectors together, keeping shapeFiles and
    // shapeNames index for index; a product with none left still succeeds, with no shapes.
    if (path.IsNull()) continue;
    oProduct.shapeFiles.push_back(path.ToStdString());
    oProduct.shapeNames.push_back(ShapeLabel((*names)[i], path));
  }

  DUVIMovable_var movable(iProduct.Get());
  DUVMathTransformation position;
  // Without a movable interface the position counts as unreadable, answered as E_NOINTERFACE.
  hr = movable ? movable->GetPosition(position) : E_NOINTERFACE;
  if (FAILED(hr)) {
    oResult = hr;
    oReason = "product '" + oProduct.id + "': its position cannot be read";
    return false;
  }
  position.GetCoef(oProduct.position.data(), DUVMathTransformation::NbCoefs);
  return true;
}
