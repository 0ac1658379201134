# One interface target carries the warning and sanitizer flags for every target of ours.
add_library(folionic_warnings INTERFACE)
target_compile_options(folionic_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(FOLIONIC_WERROR)
    target_compile_options(folionic_warnings INTERFACE -Werror)
endif()

add_library(folionic_sanitize INTERFACE)
if(FOLIONIC_SANITIZE)
    target_compile_options(folionic_sanitize INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(folionic_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# clang links its sanitizer runtime into programs only, so a module linked with --no-undefined
# (the options server) cannot find it: a build that asks for the shared runtime instead
# (-shared-libsan) gives every program and module that one runtime, found through the run path.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_MODULE_LINKER_FLAGS MATCHES "-shared-libsan")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE folionic_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    add_link_options(LINKER:-rpath,${folionic_sanitizer_runtime_dir})
endif()

# folionic_target(NAME) gives a target of ours the house flags.
function(folionic_target name)
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} PRIVATE folionic_warnings)
    target_link_libraries(${name} PUBLIC folionic_sanitize)
endfunction()

# folionic_test(NAME LABEL sources...) builds one GoogleTest executable and registers its cases.
function(folionic_test name label)
    add_executable(${name} ${ARGN})
    folionic_target(${name})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        FOLIONIC_TESTDATA_DIR="${FOLIONIC_TESTDATA_DIR}"
        FOLIONIC_BIN_DIR="${FOLIONIC_BIN_DIR}")
    gtest_discover_tests(${name} PROPERTIES LABELS ${label}
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
        DISCOVERY_TIMEOUT 60)
endfunction()
