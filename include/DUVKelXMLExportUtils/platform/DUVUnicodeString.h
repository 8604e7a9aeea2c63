// Forwarding header: DUVUnicodeString.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
