// Forwarding header: DUVSettingRepository.h is in platform/product/.
#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"
