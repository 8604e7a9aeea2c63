// Forwarding header: DUVFaultInjection.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
