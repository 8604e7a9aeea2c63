// Forwarding header: DUVMathTypes.h is in platform/kernel/.
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
