# Installs BUILD_DIR into WORK_DIR/prefix, builds CONSUMER_DIR against it and runs the result.
cmake_minimum_required(VERSION 3.25)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok\n${out}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
if(NOT BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/DUVKelXMLExportUtils.h include/DUVKelXMLExportUtils/parser/DUVKelDiskParser.h)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "the install lacks ${installed}")
  endif()
endforeach()

# The installed program: its version, and the sample job on the samples installed with it (no build-tree path).
if(PROGRAM_VERSION)
  execute_process(COMMAND ${prefix}/bin/duvkel --version RESULT_VARIABLE code OUTPUT_VARIABLE version)
  if(NOT code EQUAL 0 OR NOT version STREQUAL "duvkel ${PROGRAM_VERSION}\n")
    message(FATAL_ERROR "the installed duvkel --version answered ${code}: ${version}")
  endif()
  execute_process(COMMAND ${prefix}/bin/duvkel sample --quiet --out ${WORK_DIR}/sample-output
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "== ${prefix}/share/DUVKelXMLExportUtils/samples/flat.xml (flat)" installed_samples)
  if(NOT code EQUAL 0 OR installed_samples EQUAL -1)
    message(FATAL_ERROR "the installed duvkel sample failed (${code}) or did not read the installed samples:\n"
      "${out}\n${err}")
  endif()
  message(STATUS "installed duvkel: ok")
endif()

run_step("configure the outside project" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run_step("build the outside project" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step("run the outside project" ${WORK_DIR}/build/app)

# The same program built without CMake, from the pkg-config file alone.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_files ${prefix}/lib*/pkgconfig/DUVKelXMLExportUtils.pc ${prefix}/lib/*/pkgconfig/DUVKelXMLExportUtils.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "the install lacks DUVKelXMLExportUtils.pc (found: ${pc_files})")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs DUVKelXMLExportUtils
  RESULT_VARIABLE code OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know DUVKelXMLExportUtils")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
run_step("build the outside project with pkg-config" ${CXX_COMPILER} -std=c++17 ${extra} ${CONSUMER_DIR}/main.cpp
  -o ${WORK_DIR}/app-pkg-config ${pc_flags} -Wl,-rpath,${lib_dir})
run_step("run the outside project built with pkg-config" ${WORK_DIR}/app-pkg-config)

# The installed libraries export the public API only: no symbol of the geometry engine's libraries.
find_program(NM nm REQUIRED)
file(GLOB installed_libs ${lib_dir}/libDUV*.so)
foreach(lib IN LISTS installed_libs)
  execute_process(COMMAND ${NM} -DC --defined-only ${lib} OUTPUT_VARIABLE symbols RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "nm failed on ${lib}")
  endif()
  string(REGEX MATCHALL "[^\n]*(fcl::|Assimp::|Eigen::|aiScene|aiMesh)[^\n]*" leaked "${symbols}")
  if(leaked)
    list(GET leaked 0 first)
    message(FATAL_ERROR "${lib} exports symbols of FCL, assimp or Eigen, for example:\n${first}")
  endif()
endforeach()
message(STATUS "exports of ${installed_libs}: public API only")

# The umbrella header includes every public header (the forwarding headers at the earlier paths aside).
file(READ ${prefix}/include/DUVKelXMLExportUtils.h umbrella)
file(GLOB_RECURSE public_headers RELATIVE ${prefix}/include ${prefix}/include/DUVKelXMLExportUtils/*.h)
foreach(header IN LISTS public_headers)
  file(READ ${prefix}/include/${header} text)
  if(text MATCHES "^// Forwarding header")
    continue()
  endif()
  string(FIND "${umbrella}" "\"${header}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the umbrella header does not include ${header}")
  endif()
endforeach()
