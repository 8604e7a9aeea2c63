// Forwarding header: DUVEditor.h is in platform/product/.
#include "DUVKelXMLExportUtils/platform/product/DUVEditor.h"
