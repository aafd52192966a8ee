# quelmar_add_test_folder(<folder> LIBS <targets...>)
#
# Every <folder>/*_test.cpp becomes its own GoogleTest executable named
# <folder-name>_<file-stem>, linked with gtest_main and the given targets, and
# registered with CTest (label = folder name). One executable per file keeps a
# half-written test in one file from breaking the build of the others.
# Shared helpers of a folder live in <folder>/support/*.cpp and are linked into
# each of its executables.
# Optional: ENVIRONMENT <VAR=value...> for every test, DEPENDS <targets...>
# built before the executables, DISCOVERY_TIMEOUT <seconds> for listing the
# tests of an executable, EXCLUDE <file stems> of suites or support files to
# leave out (what needs something a platform lacks).
function(quelmar_add_test_folder folder)
  cmake_parse_arguments(ARG "" "DISCOVERY_TIMEOUT" "LIBS;LABELS;ENVIRONMENT;DEPENDS;EXCLUDE" ${ARGN})
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 5)
  endif()
  get_filename_component(_name ${folder} NAME)
  file(GLOB _tests CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  foreach(_stem ${ARG_EXCLUDE})
    list(REMOVE_ITEM _tests ${folder}/${_stem}.cpp)
  endforeach()
  file(GLOB _support CONFIGURE_DEPENDS ${folder}/support/*.cpp)
  foreach(_stem ${ARG_EXCLUDE})
    list(REMOVE_ITEM _support ${folder}/support/${_stem}.cpp)
  endforeach()
  if(_support)
    add_library(${_name}_test_support STATIC ${_support})
    target_link_libraries(${_name}_test_support PUBLIC ${ARG_LIBS} GTest::gtest)
    target_include_directories(${_name}_test_support PUBLIC ${folder})
    set(_libs ${_name}_test_support)
  else()
    set(_libs ${ARG_LIBS})
  endif()
  foreach(_src ${_tests})
    get_filename_component(_stem ${_src} NAME_WE)
    set(_exe ${_name}_${_stem})
    add_executable(${_exe} ${_src})
    target_link_libraries(${_exe} PRIVATE ${_libs} GTest::gtest_main GTest::gmock)
    target_include_directories(${_exe} PRIVATE ${folder})
    if(ARG_DEPENDS)
      add_dependencies(${_exe} ${ARG_DEPENDS})
    endif()
    set(_properties LABELS "${_name};${ARG_LABELS}")
    if(ARG_ENVIRONMENT)
      list(APPEND _properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${_exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
      PROPERTIES ${_properties})
  endforeach()
endfunction()
