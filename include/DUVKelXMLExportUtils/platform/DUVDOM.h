// Forwarding header: DUVDOM.h is in platform/xml/.
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
