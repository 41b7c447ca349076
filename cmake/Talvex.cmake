# Helpers shared by the folders' CMakeLists.
#
# Each subsystem folder is one static library made of the .cpp files directly
# in it; tests live in <folder>/tests (one executable per folder) and
# benchmarks in <folder>/bench.

# The programs and developer tools are built into one folder, because the
# programs find each other (and their Plugin/ folder) beside themselves. Test
# and benchmark executables stay in their own folder's build directory.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(TALVEX_PLUGIN_DIR ${CMAKE_BINARY_DIR}/bin/Plugin)

set(TALVEX_PCH_HEADERS
    <QtCore/QByteArray>
    <QtCore/QList>
    <QtCore/QString>
    <QtCore/QStringList>
    <algorithm>
    <memory>
    <string>
    <vector>)

# Moc trusts its parse cache for files older than the cache, so a new Q_OBJECT
# header brought in by a merge (with an older time stamp) would be missed.
# When the globbed file list changes, drop the cache and the time stamp.
function(talvex_rerun_moc_on_new_files target sources)
    string(JOIN "\n" text ${sources})
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(old "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE ${list_file} "${text}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp
            ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
    endif()
endfunction()

# talvex_library(<name> LINK <libs...> [SUBDIRS <folders...>]): SUBDIRS are
# capability sub-folders whose sources (at any depth) belong to the same target.
function(talvex_library name)
    cmake_parse_arguments(ARG "" "" "LINK;SUBDIRS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(sub ${ARG_SUBDIRS})
        file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
        list(APPEND sources ${sub_sources})
    endforeach()
    if(NOT sources)
        set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${sources})
    talvex_rerun_moc_on_new_files(${name} "${sources}")
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    target_precompile_headers(${name} PRIVATE ${TALVEX_PCH_HEADERS})
endfunction()

# talvex_tests(<folder-target> [GUI])
function(talvex_tests name)
    cmake_parse_arguments(ARG "GUI" "" "LINK" ${ARGN})
    if(NOT TALVEX_TESTS)
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.qrc)
    if(NOT sources)
        return()
    endif()
    add_executable(${name}_tests ${sources})
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    talvex_rerun_moc_on_new_files(${name}_tests "${sources}")
    if(ARG_GUI)
        target_link_libraries(${name}_tests PRIVATE testsupport_gui_main)
    else()
        target_link_libraries(${name}_tests PRIVATE testsupport_main)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_LINK} testsupport GTest::gtest GTest::gmock Qt6::Test)
    target_compile_definitions(${name}_tests PRIVATE
        TALVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TALVEX_BINARY_DIR="${CMAKE_BINARY_DIR}"
        TALVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    target_precompile_headers(${name}_tests PRIVATE ${TALVEX_PCH_HEADERS} <gtest/gtest.h>
        ${CMAKE_SOURCE_DIR}/testsupport/QtPrinters.h)
    gtest_discover_tests(${name}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endfunction()

function(talvex_benchmarks name)
    if(NOT TALVEX_BENCHMARKS)
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name}_bench ${sources})
    set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name}_bench PRIVATE ${name} benchmark::benchmark)
endfunction()

# talvex_plugin(<name> <sources...>): a shared object the programs load from
# their Plugin/ folder.
function(talvex_plugin name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TALVEX_PLUGIN_DIR} PREFIX "")
endfunction()
