// Forwarding header: DUVShapeRepository.h is in platform/product/.
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"
