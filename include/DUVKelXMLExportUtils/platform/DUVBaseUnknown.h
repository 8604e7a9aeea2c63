// Forwarding header: DUVBaseUnknown.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
