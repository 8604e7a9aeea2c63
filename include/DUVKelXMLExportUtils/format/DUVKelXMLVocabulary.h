// The exchange document vocabulary: 44 exported, read-only names, built when the library loads.
#ifndef DUVKelXMLVocabulary_H
#define DUVKelXMLVocabulary_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

extern DUV_API const DUVUnicodeString strVERSION_ID;         // "1.1": version given to the clash result export
extern DUV_API const DUVUnicodeString strSERVER_MARKER;      // "ServerMarker": root attribute
extern DUV_API const DUVUnicodeString strSERVER_HOST;        // "ServerHost": root attribute
extern DUV_API const DUVUnicodeString strTRANSACTION;        // "Transaction": root attribute
extern DUV_API const DUVUnicodeString strPRC_NAME;           // "PRCName": root attribute
extern DUV_API const DUVUnicodeString strCOMPONENTS;         // "Components": root element, and group element
extern DUV_API const DUVUnicodeString strCOMPONENT;          // "Component": one component
extern DUV_API const DUVUnicodeString strCOMPO_TYPE;         // "ComponentType": component type name
extern DUV_API const DUVUnicodeString strCOMPO_ALIAS;        // "Alias": component alias, or group name
extern DUV_API const DUVUnicodeString strCOMPO_ID;           // "ComponentUuid": component identifier
extern DUV_API const DUVUnicodeString strCOMPO_PART_NUMBER;  // "PartNumber": attribute entry carrying the part number
extern DUV_API const DUVUnicodeString strCOMPO_DOCID;        // "DocumentVersionUUID": exported only
extern DUV_API const DUVUnicodeString strCOMPO_ALIEN;        // "Alien": component attribute
extern DUV_API const DUVUnicodeString
    strCOMPO_FAKE_ZANUUID;  // "FakeZANUUID": attribute entry carrying the stable session id
extern DUV_API const DUVUnicodeString strCOMPO_ATTRIBUTES;  // "ComponentAttributes": attribute container
extern DUV_API const DUVUnicodeString strCOMPO_ATTRIBUTE;   // "ComponentAttribute": one attribute entry
extern DUV_API const DUVUnicodeString strATTRIBUTE_NAME;    // "Name"
extern DUV_API const DUVUnicodeString strATTRIBUTE_TYPE;    // "AttrType"
extern DUV_API const DUVUnicodeString strATTRIBUTE_VALUE;   // "AttrValue"
extern DUV_API const DUVUnicodeString strCOMPO_POSITION;    // "ShapePosition": position of a component
extern DUV_API const DUVUnicodeString strPOSITION_T;        // "T": translation
extern DUV_API const DUVUnicodeString strPOSITION_Rx;       // "Rx": first axis
extern DUV_API const DUVUnicodeString strPOSITION_Ry;       // "Ry": second axis
extern DUV_API const DUVUnicodeString strPOSITION_Rz;       // "Rz": third axis
extern DUV_API const DUVUnicodeString strPOS_COORD_Ux;      // "Ux": first coordinate
extern DUV_API const DUVUnicodeString strPOS_COORD_Uy;      // "Uy": second coordinate
extern DUV_API const DUVUnicodeString strPOS_COORD_Uz;      // "Uz": third coordinate
extern DUV_API const DUVUnicodeString strCOMPO_SHAPES;      // "ComponentShapes": shape container
extern DUV_API const DUVUnicodeString strCOMPO_SHAPE;       // "ComponentShape": one shape
extern DUV_API const DUVUnicodeString strSHAPE_TYPE;        // "ShapeType"
extern DUV_API const DUVUnicodeString strSHAPE_NAME;        // "ShapeName" (read only)
extern DUV_API const DUVUnicodeString strSHAPE_ID;          // "ShapeId"
extern DUV_API const DUVUnicodeString strSHAPE_ONDISK;      // "ShapeOnDisk" (read only)
extern DUV_API const DUVUnicodeString strERRORS;            // "Errors"
extern DUV_API const DUVUnicodeString strERROR;             // "Error"
extern DUV_API const DUVUnicodeString strERROR_ID;          // "ErrorId"
extern DUV_API const DUVUnicodeString strERROR_MSG;         // "Message"
extern DUV_API const DUVUnicodeString strERROR_ORIG;        // "Source"
extern DUV_API const DUVUnicodeString strERROR_GRAV;        // "Severity"
extern DUV_API const DUVUnicodeString strMESSAGES;          // "Messages"
extern DUV_API const DUVUnicodeString strMESSAGE;           // "Message"
extern DUV_API const DUVUnicodeString strMESSAGE_ORIG;      // "Source"
extern DUV_API const DUVUnicodeString strMESSAGE_CONTENT;   // "MessageContent"
extern DUV_API const DUVUnicodeString strMESSAGE_RESP_TO;   // "ResponseTo"

#endif
