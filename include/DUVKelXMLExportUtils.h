// Umbrella header of the exchange document library: the reader, the export, import and clash
// entry points, the vocabulary, the records and the platform types they use (kernel, product documents, clash
// service, editors and settings).
#ifndef DUVKelXMLExportUtils_UMBRELLA_H
#define DUVKelXMLExportUtils_UMBRELLA_H

#include "DUVKelXMLExportUtils/platform/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/DUVError.h"
#include "DUVKelXMLExportUtils/platform/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/DUVXMLParser.h"
#include "DUVKelXMLExportUtils/platform/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/DUVKnowledgeTypes.h"
#include "DUVKelXMLExportUtils/platform/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/DUVSettingRepository.h"
#include "DUVKelXMLExportUtils/platform/DUVEditor.h"
#include "DUVKelXMLExportUtils/platform/DUVClashPlatform.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/records/DUVIndexedRecords.h"
#include "DUVKelXMLExportUtils/records/DUVSessionRecords.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"

#endif
