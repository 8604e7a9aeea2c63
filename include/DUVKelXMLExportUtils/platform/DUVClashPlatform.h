// Forwarding header: DUVClashPlatform.h is in platform/clash/.
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"
