// Forwarding header: DUVProductPlatform.h is in platform/product/.
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
