// Forwarding header: DUVLists.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
