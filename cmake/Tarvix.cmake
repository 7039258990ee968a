# Build helpers shared by every folder.

# Warnings. Every target of ours takes the base set, which the whole tree passes; the product's
# folders also take the shadow and conversion warnings and old-style casts, which the tests and
# benchmarks do not pass (tests/ and bench/ go back to the base set). The builds made for tests
# (sanitizers, fuzzers: ./test.sh) take every warning as an error.
if(TARVIX_SANITIZE OR TARVIX_FUZZ)
  set(TARVIX_WERROR_DEFAULT ON)
else()
  set(TARVIX_WERROR_DEFAULT OFF)
endif()
option(TARVIX_WERROR "Treat warnings as errors" ${TARVIX_WERROR_DEFAULT})
set(TARVIX_BASE_WARNINGS -Wall -Wextra -Wpedantic -Wcast-qual -Wextra-semi -Wsuggest-override
    -Wzero-as-null-pointer-constant -Wdouble-promotion -Wredundant-decls
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond> $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-branches>)
if(TARVIX_WERROR)
  list(APPEND TARVIX_BASE_WARNINGS -Werror)
endif()
set(TARVIX_WARNINGS ${TARVIX_BASE_WARNINGS} -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)

# Debug information of the test builds: line tables are all a sanitizer's report needs, and
# compressed they keep the build small enough for a machine with little disk (a full build
# makes about 200 executables). -DTARVIX_DEBUG_INFO=-g for a debugger's full view.
set(TARVIX_DEBUG_INFO "-g1;-gz" CACHE STRING "Debug information flags of the sanitizer and fuzzer builds")
if(TARVIX_SANITIZE OR TARVIX_FUZZ)
  add_compile_options(${TARVIX_DEBUG_INFO})
  add_link_options(${TARVIX_DEBUG_INFO})
endif()

if(TARVIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TARVIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TARVIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TARVIX_SANITIZE must be address, thread or empty")
endif()

if(TARVIX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tarvix_library(<name> <STATIC|SHARED> SOURCES ... [LIBS ...])
function(tarvix_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${TARVIX_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# tarvix_add_test(<name> LABEL <folder> SOURCES ... [LIBS ...] [TSAN] [TIMEOUT s] [ENV k=v ...]
#                 [DEPENDS targets...])
# DEPENDS names executables the test starts (servers, the programs under test).
# One GoogleTest executable registered as one CTest test with the folder's label.
# TSAN also runs it in the ThreadSanitizer configuration (label "tsan").
function(tarvix_add_test name)
  cmake_parse_arguments(A "TSAN;QT" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;DEPENDS" ${ARGN})
  if(TARVIX_FUZZ)
    return()
  endif()
  if(TARVIX_SANITIZE STREQUAL "thread" AND NOT A_TSAN)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${TARVIX_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(labels ${A_LABEL})
  if(A_TSAN)
    list(APPEND labels tsan)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(TARGET tsan_tests)
    add_dependencies(tsan_tests ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVIX_BUILD_DIR=${CMAKE_BINARY_DIR};TARVIX_APP_DIR=${TARVIX_APP_DIR};TARVIX_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;${A_ENV}")
endfunction()

# tarvix_split_by_test(<name> <test> <test>...)
# Splits a test program of tarvix_add_test into one ctest per GoogleTest test (of any suite):
# <name> runs the first, <name>_<test> each other one, with the labels, time-out and
# environment of <name>. Call it in the folder that added <name>.
function(tarvix_split_by_test name first)
  get_test_property(${name} ENVIRONMENT env)
  get_test_property(${name} LABELS labels)
  get_test_property(${name} TIMEOUT timeout)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};GTEST_FILTER=*.${first}")
  foreach(test ${ARGN})
    add_test(NAME ${name}_${test} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name}_${test} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
      ENVIRONMENT "${env};GTEST_FILTER=*.${test}")
  endforeach()
endfunction()

# tarvix_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n])
# A libFuzzer target, built only in the fuzz configuration (clang); the test runs it
# for a short fixed time and fails on any finding.
function(tarvix_add_fuzzer name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT TARVIX_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 15)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(extra "")
  if(EXISTS ${seeds})
    set(extra ${seeds})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${A_SECONDS} -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 ${corpus} ${extra})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
  add_dependencies(fuzzers ${name})
endfunction()

# tarvix_add_bench(<name> SOURCES ... [LIBS ...] [GBENCH])
# A benchmark program; built with everything, run by hand, never by ctest.
function(tarvix_add_bench name)
  cmake_parse_arguments(A "GBENCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${TARVIX_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
  if(A_GBENCH)
    find_package(benchmark REQUIRED)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
