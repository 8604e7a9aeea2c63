# Geometry behind the clash service: FCL (broad phase, BVH meshes, narrow phase) and assimp (mesh files).
# Both stay private to the library: no public header exposes them.
find_package(fcl REQUIRED)
find_package(assimp REQUIRED)
target_link_libraries(DUVKelXMLExportUtils PRIVATE fcl assimp::assimp)
