// Forwarding header: DUVXMLParser.h is in platform/xml/.
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
