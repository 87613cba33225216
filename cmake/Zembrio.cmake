# Project-wide helpers: warnings, sanitizers, and the add_* functions every folder uses.
include_guard(GLOBAL)

add_library(zb_options INTERFACE)
target_compile_options(zb_options INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
if(ZB_WERROR)
    target_compile_options(zb_options INTERFACE -Werror)
endif()
target_compile_definitions(zb_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)

# Both programs share one process: only what a program exports on purpose (the events) may
# bind across them, or a downloaded module would run the launcher's copy of a shared library.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Every test links the whole stack statically, so debug sections are most of the build's size on
# disk; compressed, gdb and the sanitizers' symbolizer still read them.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz ZB_HAVE_GZ)
if(ZB_HAVE_GZ)
    add_compile_options(-gz)
    add_link_options(-gz)
endif()
# Position-independent programs carry one relative relocation per pointer in their data (ASan's
# metadata of every global included): packed, a sanitizer test binary loses a third of its size.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" ZB_HAVE_RELR)
if(ZB_HAVE_RELR)
    add_link_options("LINKER:-z,pack-relative-relocs")
endif()

if(ZB_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(ZB_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ZB_FUZZ needs clang (use the fuzz preset)")
    endif()
    # A UBSan finding must stop the fuzzer like a crash does, not just print.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

function(zb_add_all_subdirectories root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt")
    list(SORT lists)
    get_property(done GLOBAL PROPERTY ZB_ADDED_DIRS)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir "${list_file}" DIRECTORY)
        if(dir STREQUAL PROJECT_SOURCE_DIR OR dir IN_LIST done)
            continue()
        endif()
        list(APPEND done "${dir}")
        set_property(GLOBAL PROPERTY ZB_ADDED_DIRS "${done}")
        add_subdirectory("${dir}")
    endforeach()
endfunction()

# Test name prefix from the folder under tests/: tests/platform/amf -> "platform.amf."
function(_zb_test_prefix out)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "." rel "${rel}")
    set(${out} "${rel}." PARENT_SCOPE)
endfunction()

# zb_add_test(NAME name SOURCES ... LIBS ... [GUI] [LABEL unit|peer|e2e] [TIMEOUT s])
# GUI gives the test a QGuiApplication (offscreen) instead of a QCoreApplication.
function(zb_add_test)
    cmake_parse_arguments(T "GUI" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    if(T_GUI)
        set(test_main zb_test_main_gui)
    else()
        set(test_main zb_test_main)
    endif()
    target_link_libraries(${T_NAME} PRIVATE zb_options GTest::gtest GTest::gmock ${test_main} ${T_LIBS})
    # The sanitizer run leaves the whole-program runs out (they drive the launcher's own
    # processes); building them there would only fill the disk.
    if(ZB_SANITIZE AND T_LABEL STREQUAL "e2e")
        set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    else()
        _zb_test_prefix(prefix)
        gtest_discover_tests(${T_NAME}
            TEST_PREFIX "${prefix}"
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
    endif()
    # The test main sets the offscreen platform; tests find the tree through these.
    target_compile_definitions(${T_NAME} PRIVATE
        ZB_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZB_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# zb_add_fuzz(NAME name SOURCES ... LIBS ... CORPUS dir)
# With ZB_FUZZ the target is a libFuzzer binary; otherwise it links a small driver that
# replays the committed corpus, run by ctest under the label "fuzz".
function(zb_add_fuzz)
    cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE zb_options ${F_LIBS})
    if(ZB_FUZZ)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY ZB_FUZZ_TARGETS "${F_NAME}=${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS}")
    else()
        target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        add_test(NAME fuzz.${F_NAME}.replay
            COMMAND ${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
        set_tests_properties(fuzz.${F_NAME}.replay PROPERTIES LABELS fuzz TIMEOUT 300)
    endif()
endfunction()

# zb_add_bench(NAME name SOURCES ... LIBS ...)
function(zb_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE zb_options benchmark::benchmark ${B_LIBS})
    target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
    set_property(GLOBAL APPEND PROPERTY ZB_BENCH_TARGETS ${B_NAME})
endfunction()

if(ZB_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(ZB_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

# Build-time scripts use Debian's Python, where the Debian python3-* packages are installed
# (a user's own Python, e.g. pyenv, may come first on PATH without them).
if(EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python for build-time scripts")
endif()
