// Forwarding header: DUVError.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
