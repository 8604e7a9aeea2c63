// Forwarding header: the session records are the product platform's types (platform/product/).
#include "DUVKelXMLExportUtils/platform/product/DUVSessionRecords.h"
