# The VST3 interfaces and the few SDK sources the module and the test host
# compile, taken from the system copy; nothing of the SDK lives in this tree.
set(_sdk ${QUELMAR_VST3_SDK_DIR})
if(NOT EXISTS ${_sdk}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "VST3 SDK not found at ${_sdk}; run scripts/setup")
endif()

add_library(quelmar_vst3sdk STATIC
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp)
target_include_directories(quelmar_vst3sdk SYSTEM PUBLIC ${_sdk})
# Release flavour of the SDK: no debug-only assertions and trace output.
target_compile_definitions(quelmar_vst3sdk PUBLIC RELEASE=1)
target_compile_options(quelmar_vst3sdk PRIVATE -w)
if(WIN32)
  # FUID::generate makes identifiers with CoCreateGuid.
  target_link_libraries(quelmar_vst3sdk PUBLIC ole32)
  # The SDK also builds only with one of its build defines and NDEBUG.
  target_compile_definitions(quelmar_vst3sdk PUBLIC NDEBUG)
endif()
