// Every include path of the earlier releases (before the platform headers moved into one folder per concern) still
// builds: an outside program written against them needs no change.
#include <DUVKelXMLExportUtils/platform/DUVPlatformTypes.h>
#include <DUVKelXMLExportUtils/platform/DUVError.h>
#include <DUVKelXMLExportUtils/platform/DUVUnicodeString.h>
#include <DUVKelXMLExportUtils/platform/DUVBaseUnknown.h>
#include <DUVKelXMLExportUtils/platform/DUVLists.h>
#include <DUVKelXMLExportUtils/platform/DUVSystemServices.h>
#include <DUVKelXMLExportUtils/platform/DUVDOM.h>
#include <DUVKelXMLExportUtils/platform/DUVXMLParser.h>
#include <DUVKelXMLExportUtils/platform/DUVMathTypes.h>
#include <DUVKelXMLExportUtils/platform/DUVKnowledgeTypes.h>
#include <DUVKelXMLExportUtils/platform/DUVProductPlatform.h>
#include <DUVKelXMLExportUtils/platform/DUVSettingRepository.h>
#include <DUVKelXMLExportUtils/platform/DUVEditor.h>
#include <DUVKelXMLExportUtils/platform/DUVClashPlatform.h>
#include <DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h>
#include <DUVKelXMLExportUtils/records/DUVIndexedRecords.h>
#include <DUVKelXMLExportUtils/records/DUVSessionRecords.h>
#include <DUVKelXMLExportUtils/parser/DUVKelDiskParser.h>
#include <DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h>
#include <DUVKelXMLExportUtils/platform/DUVFaultInjection.h>
#include <DUVKelXMLExportUtils/platform/DUVShapeRepository.h>

static_assert(sizeof(DUVKelXMLExpImp) > 0 && sizeof(DUVSiLaProductInfos) > 0, "the old paths declare the API");
