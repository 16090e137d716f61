# Shared build helpers.

if(KARSOLIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KARSOLIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KARSOLIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KARSOLIN_SANITIZE must be empty, address or thread")
endif()

# karsolin_core_library(<name> [SOURCES ...] [DEPS ...])
# A static library of every .cpp in the calling folder (not recursive). Headers are found
# by their path from the source root, e.g. #include "framework/Bs_object.h".
function(karsolin_core_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES OR "SOURCES" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # Nothing written yet: an interface library keeps the dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# karsolin_qt_precompiled_headers(<target>)
# Nearly every window file includes Qt's widget headers, and parsing them is
# most of what compiling it takes: the target parses them once, ahead.
function(karsolin_qt_precompiled_headers target)
  target_precompile_headers(${target} PRIVATE
    <QApplication> <QComboBox> <QKeyEvent> <QLabel> <QLineEdit> <QPainter> <QString> <QTimer> <QWidget>
    <functional> <memory> <string> <vector>)
endfunction()

option(KARSOLIN_UNITY_TESTS "Compile each test suite's files in batches" ON)
set(KARSOLIN_UNITY_BATCH_SIZE 8 CACHE STRING "Test files per batch (0: a whole suite in one)")
set(KARSOLIN_TEST_CXX_FLAGS "" CACHE STRING "Extra compiler flags for the test suites' own files (not the code they test)")

# karsolin_test_suite(<name> [THREADING] [QT] [X11] [SOURCES ...] [DEPS ...])
# One GoogleTest program from the given sources (default: every .cpp in the
# calling folder). THREADING marks suites that also run under ThreadSanitizer
# (they must not use Qt), QT suites run with the offscreen platform. X11
# suites start an X server of their own (tests/x11) and run twice: without a
# window manager and, as openbox.<test>, under openbox.
function(karsolin_test_suite name)
  cmake_parse_arguments(ARG "THREADING;QT;X11" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test files share most of their headers and the inline code those headers
  # bring; compiling them in batches builds that code once per batch instead of
  # once per file, which is most of a sanitizer build's time.
  if(KARSOLIN_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KARSOLIN_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A batch includes the test files, so GCC takes them for headers and
      # warns about every fixture in an unnamed namespace.
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(KARSOLIN_TEST_CXX_FLAGS)
    separate_arguments(test_flags UNIX_COMMAND "${KARSOLIN_TEST_CXX_FLAGS}")
    target_compile_options(${name} PRIVATE ${test_flags})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KARSOLIN_PROGRAM_DIR="${KARSOLIN_PROGRAM_DIR}"
    KARSOLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One label per suite (gtest_discover_tests cannot pass a list):
  # threading suites also run under ThreadSanitizer, qt suites need a display.
  set(label core)
  if(ARG_THREADING)
    set(label threading)
    set_property(GLOBAL APPEND PROPERTY KARSOLIN_THREADING_SUITES ${name})
  elseif(ARG_QT)
    set(label qt)
  elseif(ARG_X11)
    set(label x11)
  endif()
  set(props LABELS ${label} TIMEOUT 120)
  if(ARG_QT)
    list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_X11)
    target_link_libraries(${name} PRIVATE xcb)
    # The X keyboard library copies counted names with strndup, which
    # AddressSanitizer's strict string checks take for reads past their end.
    list(APPEND props ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX openbox.
      PROPERTIES ${props} ENVIRONMENT "KARSOLIN_TEST_WINDOW_MANAGER=openbox")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# karsolin_message_catalogues(<target> [DESTINATION <folder>] [EXTENSION <ext>] PO_FILES <code>.po ...)
# Compiles each message catalogue source with msgfmt into <folder>/<code>.<ext>
# (default: locale/ in the program's folder, extension lc), built by the
# target <target>.
find_program(KARSOLIN_MSGFMT msgfmt)
function(karsolin_message_catalogues target)
  cmake_parse_arguments(ARG "" "DESTINATION;EXTENSION" "PO_FILES" ${ARGN})
  if(NOT KARSOLIN_MSGFMT)
    message(FATAL_ERROR "msgfmt (the gettext package) is needed to build the message catalogues")
  endif()
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION ${KARSOLIN_PROGRAM_DIR}/locale)
  endif()
  if(NOT ARG_EXTENSION)
    set(ARG_EXTENSION lc)
  endif()
  set(outputs)
  foreach(po ${ARG_PO_FILES})
    get_filename_component(source ${po} ABSOLUTE)
    get_filename_component(code ${po} NAME_WE)
    set(output ${ARG_DESTINATION}/${code}.${ARG_EXTENSION})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DESTINATION}
      COMMAND ${KARSOLIN_MSGFMT} --check-format -o ${output} ${source}
      DEPENDS ${source}
      COMMENT "Compiling message catalogue ${code}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# karsolin_autogen_follows_sources(<target>)
# Qt's automatic moc/uic step re-runs only when a file it saw before changes,
# so a window added to a globbed library would stay unprocessed in an existing
# build tree. A list of the target's sources, rewritten only when it changes,
# makes the step depend on the set of files as well.
function(karsolin_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  string(REPLACE ";" "\n" listing "${sources}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  file(CONFIGURE OUTPUT ${stamp} CONTENT "${listing}\n" @ONLY)
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${stamp})
endfunction()
