# duvkel_header_root(<target> <scope> <name>=<folder>...)
#
# Gives <target> an include directory of its own in the build tree that holds one symbolic link per <name>, pointing
# at <folder>. A target sees exactly the header folders it is given (and those of the targets it links), so an
# include of a folder it may not use fails to compile. <scope> is PUBLIC, PRIVATE or INTERFACE, as for
# target_include_directories.
function(duvkel_header_root target scope)
  set(root ${CMAKE_BINARY_DIR}/header-roots/${target})
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${entry}" ${after} -1 folder)
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# duvkel_internal_part(<target> <folder>): an object library of the *.cpp files of <folder>, compiled with hidden
# symbols (only what a public header marks with DUV_API is exported from the shared libraries).
function(duvkel_internal_part target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_library(${target} OBJECT ${sources})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:DUVKelXMLExportUtils_warnings>)
endfunction()
