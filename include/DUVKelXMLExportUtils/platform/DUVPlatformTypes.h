// Forwarding header: DUVPlatformTypes.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
