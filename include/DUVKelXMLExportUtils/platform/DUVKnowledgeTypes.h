// Forwarding header: DUVKnowledgeTypes.h is in platform/product/.
#include "DUVKelXMLExportUtils/platform/product/DUVKnowledgeTypes.h"
