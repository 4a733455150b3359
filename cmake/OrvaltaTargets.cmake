# One target a layer. Sources are every .cpp and .h under the layer's folder, so that adding a file needs no
# edit here; the links given to ov_add_layer say which layers it may include.

# ov_add_layer(NAME FOLDER [PUBLIC libs...] [PRIVATE libs...] [PCH headers...])
function(ov_add_layer name folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A layer that has no code yet still takes part in the link graph.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${OV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
  ov_enable_moc_if_qt(${name} ${ARG_PUBLIC} ${ARG_PRIVATE})
endfunction()

# Runs moc only for targets that link Qt, so the plain C++ layers build without it.
function(ov_enable_moc_if_qt name)
  foreach(lib ${ARGN})
    if(lib MATCHES "^Qt6::" OR lib MATCHES "^ov_(platform|stats|midi|media|app|ui_.*)$")
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
      return()
    endif()
  endforeach()
endfunction()

# ov_add_test_suite(NAME FOLDER [LABELS labels...] [LOCK resource] LIBS libs...)
# One test program for a folder of tests/; each test case becomes its own CTest entry. Suites that start sound
# or MIDI servers take a LOCK, so that their cases run one at a time while the rest of the tests run beside them.
function(ov_add_test_suite name folder)
  cmake_parse_arguments(ARG "" "LOCK" "LABELS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
       ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${OV_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ov_testsupport GTest::gtest GTest::gmock)
  ov_enable_moc_if_qt(${name} ${ARG_LIBS})
  # A suite that needs its own set-up (a QApplication, say) has a main.cpp; the others get gtest's.
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${folder}/main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # Discovered tests take one property value each, so the labels are joined into one; `ctest -L threaded` still
  # matches "core_threaded".
  string(JOIN "_" label ${ARG_LABELS})
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${label}" ENVIRONMENT "OV_BUILD_DIR=${CMAKE_BINARY_DIR}" ${lock})
endfunction()

# ov_add_tool(NAME SOURCES... LIBS libs...): a developer's program in build/bin.
function(ov_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${OV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  ov_enable_moc_if_qt(${name} ${ARG_LIBS})
endfunction()
