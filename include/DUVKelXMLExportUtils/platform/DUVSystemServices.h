// Forwarding header: DUVSystemServices.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
