// The exchange document vocabulary: 44 exported, read-only names, built when the library loads.
#ifndef DUVKelXMLVocabulary_H
#define DUVKelXMLVocabulary_H

#include "../platform/DUVUnicodeString.h"

extern const DUVUnicodeString strVERSION_ID;         // "1.1": version given to the clash result export
extern const DUVUnicodeString strSERVER_MARKER;      // "ServerMarker": root attribute
extern const DUVUnicodeString strSERVER_HOST;        // "ServerHost": root attribute
extern const DUVUnicodeString strTRANSACTION;        // "Transaction": root attribute
extern const DUVUnicodeString strPRC_NAME;           // "PRCName": root attribute
extern const DUVUnicodeString strCOMPONENTS;         // "Components": root element, and group element
extern const DUVUnicodeString strCOMPONENT;          // "Component": one component
extern const DUVUnicodeString strCOMPO_TYPE;         // "ComponentType": component type name
extern const DUVUnicodeString strCOMPO_ALIAS;        // "Alias": component alias, or group name
extern const DUVUnicodeString strCOMPO_ID;           // "ComponentUuid": component identifier
extern const DUVUnicodeString strCOMPO_PART_NUMBER;  // "PartNumber": attribute entry carrying the part number
extern const DUVUnicodeString strCOMPO_DOCID;        // "DocumentVersionUUID": exported only
extern const DUVUnicodeString strCOMPO_ALIEN;        // "Alien": component attribute
extern const DUVUnicodeString strCOMPO_FAKE_ZANUUID; // "FakeZANUUID": attribute entry carrying the stable session id
extern const DUVUnicodeString strCOMPO_ATTRIBUTES;   // "ComponentAttributes": attribute container
extern const DUVUnicodeString strCOMPO_ATTRIBUTE;    // "ComponentAttribute": one attribute entry
extern const DUVUnicodeString strATTRIBUTE_NAME;     // "Name"
extern const DUVUnicodeString strATTRIBUTE_TYPE;     // "AttrType"
extern const DUVUnicodeString strATTRIBUTE_VALUE;    // "AttrValue"
extern const DUVUnicodeString strCOMPO_POSITION;     // "ShapePosition": position of a component
extern const DUVUnicodeString strPOSITION_T;         // "T": translation
extern const DUVUnicodeString strPOSITION_Rx;        // "Rx": first axis
extern const DUVUnicodeString strPOSITION_Ry;        // "Ry": second axis
extern const DUVUnicodeString strPOSITION_Rz;        // "Rz": third axis
extern const DUVUnicodeString strPOS_COORD_Ux;       // "Ux": first coordinate
extern const DUVUnicodeString strPOS_COORD_Uy;       // "Uy": second coordinate
extern const DUVUnicodeString strPOS_COORD_Uz;       // "Uz": third coordinate
extern const DUVUnicodeString strCOMPO_SHAPES;       // "ComponentShapes": shape container
extern const DUVUnicodeString strCOMPO_SHAPE;        // "ComponentShape": one shape
extern const DUVUnicodeString strSHAPE_TYPE;         // "ShapeType"
extern const DUVUnicodeString strSHAPE_NAME;         // "ShapeName" (read only)
extern const DUVUnicodeString strSHAPE_ID;           // "ShapeId"
extern const DUVUnicodeString strSHAPE_ONDISK;       // "ShapeOnDisk" (read only)
extern const DUVUnicodeString strERRORS;             // "Errors"
extern const DUVUnicodeString strERROR;              // "Error"
extern const DUVUnicodeString strERROR_ID;           // "ErrorId"
extern const DUVUnicodeString strERROR_MSG;          // "Message"
extern const DUVUnicodeString strERROR_ORIG;         // "Source"
extern const DUVUnicodeString strERROR_GRAV;         // "Severity"
extern const DUVUnicodeString strMESSAGES;           // "Messages"
extern const DUVUnicodeString strMESSAGE;            // "Message"
extern const DUVUnicodeString strMESSAGE_ORIG;       // "Source"
extern const DUVUnicodeString strMESSAGE_CONTENT;    // "MessageContent"
extern const DUVUnicodeString strMESSAGE_RESP_TO;    // "ResponseTo"

#endif
