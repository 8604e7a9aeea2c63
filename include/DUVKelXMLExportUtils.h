// Umbrella header: every public header of both libraries. The platform stand-in (DUVPlatform: kernel, XML services,
// product documents and the clash service, fault injection included) first, then the library proper (vocabulary,
// records, reader, and the export, import and clash entry points).
#ifndef DUVKelXMLExportUtils_UMBRELLA_H
#define DUVKelXMLExportUtils_UMBRELLA_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVRegistry.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLDump.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVMathTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVKnowledgeTypes.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSessionRecords.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"
#include "DUVKelXMLExportUtils/platform/product/DUVEditor.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashResultVocabulary.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVPlacedMesh.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/records/DUVIndexedRecords.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"

#endif
