// The clash result document vocabulary: the names of its elements and attributes and the words of its values, as
// the clash service writes them (DUVIDMUDBIntegration::ExportToDOM, DUVSiMuXMLServices::FlushBlankClash), its
// merger combines them (DUVClashParsing::MergeDocuments) and the reader reads them. DUVClashPlatform.h shows the
// document these names make up. Compile-time constants: nothing to load, usable in any initialisation.
#ifndef DUVClashResultVocabulary_H
#define DUVClashResultVocabulary_H

// The root element and its attribute.
inline constexpr char strCLASH_ELEMENT[] = "ClashElement";
inline constexpr char strCLASH_VERSION[] = "Version";

// The result element and its attributes.
inline constexpr char strCLASH_RESULT[] = "ClashResult";
inline constexpr char strCLASH_NAME[] = "Name";
inline constexpr char strCLASH_NB_INTERF[] = "NbInterf";
inline constexpr char strCLASH_NB_UNCHECKED[] = "NbUnchecked";
inline constexpr char strCLASH_STATUS[] = "Status";
inline constexpr char strCLASH_MESSAGE[] = "Message";
inline constexpr char strCLASH_COMPUTATION[] = "Computation";

// Values of "Status" and of "Computation".
inline constexpr char strCLASH_STATUS_COMPUTED[] = "computed";
inline constexpr char strCLASH_STATUS_FAILED[] = "failed";
inline constexpr char strCLASH_STATUS_NOT_COMPUTED[] = "not computed";
inline constexpr char strCLASH_COMPUTATION_SPECIFIC[] = "specific";

// One interference and its attributes.
inline constexpr char strCLASH_INTERFERENCE[] = "Interference";
inline constexpr char strCLASH_KIND[] = "Kind";
inline constexpr char strCLASH_FIGURE[] = "Figure";
inline constexpr char strCLASH_ALIAS1[] = "Alias1";
inline constexpr char strCLASH_PDMID1[] = "PDMId1";
inline constexpr char strCLASH_ALIAS2[] = "Alias2";
inline constexpr char strCLASH_PDMID2[] = "PDMId2";

// Values of "Kind".
inline constexpr char strCLASH_KIND_CLASH[] = "clash";
inline constexpr char strCLASH_KIND_CONTACT[] = "contact";
inline constexpr char strCLASH_KIND_CONTAINMENT[] = "containment";

// Location attributes of an interference, x, y, z in that order: a clash's point and the direction of its depth;
// the nearest points of the first and of the second product of a contact or a containment.
inline constexpr const char* strCLASH_POINT[3] = {"X", "Y", "Z"};
inline constexpr const char* strCLASH_DIRECTION[3] = {"DirX", "DirY", "DirZ"};
inline constexpr const char* strCLASH_FIRST_POINT[3] = {"X1", "Y1", "Z1"};
inline constexpr const char* strCLASH_SECOND_POINT[3] = {"X2", "Y2", "Z2"};

// An attribute of an interference, and one entry of its list of values.
inline constexpr char strCLASH_ATTRIBUTE[] = "Attribute";
inline constexpr char strCLASH_ATTRIBUTE_NAME[] = "Name";
inline constexpr char strCLASH_ATTRIBUTE_TYPE[] = "Type";
inline constexpr char strCLASH_ATTRIBUTE_VALUE[] = "Value";
inline constexpr char strCLASH_ITEM[] = "Item";
inline constexpr char strCLASH_ITEM_VALUE[] = "Value";

// A selected product that was not checked, and its attributes.
inline constexpr char strCLASH_UNCHECKED[] = "Unchecked";
inline constexpr char strCLASH_UNCHECKED_ALIAS[] = "Alias";
inline constexpr char strCLASH_UNCHECKED_PDMID[] = "PDMId";
inline constexpr char strCLASH_UNCHECKED_REASON[] = "Reason";

#endif
