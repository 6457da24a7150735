# Build helpers shared by every folder: one static library per folder of src/,
# one test executable per folder of tests/.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
    # Precompiled headers need these sloppiness settings to hit the cache. Paths are taken
    # relative to the source tree, so other checkouts of the project (worktrees, a fresh clone)
    # share the cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
        ${QV_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(QV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer build of the threading tests (label "tsan"); not combined with QV_SANITIZE.
option(QV_TSAN "Build with ThreadSanitizer" OFF)
if(QV_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Headers every target precompiles: the Qt core types used everywhere.
set(QV_PCH_HEADERS <QString> <QByteArray> <QStringList> <QList> <QHash> <QVariant> <vector> <memory> <functional>)

# qv_library(<name> DIR <folder> [SUBDIRS <folder>...] DEPS <targets...>)
# Sources are every .cpp/.h in the folder (and the listed sub-folders);
# includes are rooted at src/ so that a header is named by its folder.
function(qv_library name)
    cmake_parse_arguments(A "" "DIR" "SUBDIRS;DEPS" ${ARGN})
    set(globs ${A_DIR}/*.cpp ${A_DIR}/*.h)
    foreach(sub IN LISTS A_SUBDIRS)
        list(APPEND globs ${A_DIR}/${sub}/*.cpp ${A_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(NOT cpp_sources)
        # A layer that has no sources yet still stands in the dependency graph.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${A_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    target_precompile_headers(${name} PRIVATE ${QV_PCH_HEADERS})
endfunction()

# qv_test(<name> DIR <folder> DEPS <targets...>)
# Every *Test.cpp of the folder (recursively) goes into one GoogleTest executable.
# A folder that needs its own main() provides TestMain.cpp; otherwise the shared one is used.
function(qv_test name)
    cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
    list(FILTER sources EXCLUDE REGEX "/fuzz/")
    if(NOT EXISTS ${A_DIR}/TestMain.cpp)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${A_DEPS} Qt6::Widgets GTest::gtest GTest::gmock)
    target_precompile_headers(${name} PRIVATE ${QV_PCH_HEADERS} <gtest/gtest.h>)
    target_compile_definitions(${name} PRIVATE
        QV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    # intercept_tls_get_addr=0: the leak checker's record of dynamically loaded libraries' thread
    # storage goes stale under this glibc (Qt loads image and platform plug-ins with TLS), and
    # its tracer then crashes at exit whatever the tests did.
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0")
endfunction()
