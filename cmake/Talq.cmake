# talq_library(NAME [DEPS lib...] [TEST_DEPS lib...] [EXCLUDE file...])
#   Builds talq_<NAME> from every *.cpp in the current folder except *_test.cpp,
#   *_bench.cpp and *_fuzz.cpp; *_test.cpp become the test program talq_<NAME>_tests
#   (run by CTest), *_bench.cpp the benchmark program talq_<NAME>_bench.
function(talq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  set(bench_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${src})
    elseif(NOT src MATCHES "_fuzz\\.cpp$")
      get_filename_component(base ${src} NAME)
      if(NOT base IN_LIST ARG_EXCLUDE)
        list(APPEND lib_sources ${src})
      endif()
    endif()
  endforeach()
  if(lib_sources)
    add_library(talq_${name} STATIC ${lib_sources})
    target_include_directories(talq_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(talq_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(talq_${name} INTERFACE)
    target_include_directories(talq_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(talq_${name} INTERFACE ${ARG_DEPS})
  endif()
  if(test_sources)
    add_executable(talq_${name}_tests ${test_sources})
    target_link_libraries(talq_${name}_tests PRIVATE talq_${name} ${ARG_TEST_DEPS} talq_embedded
                          GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(talq_${name}_tests WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         DISCOVERY_TIMEOUT 60)
  endif()
  if(bench_sources)
    add_executable(talq_${name}_bench ${bench_sources})
    target_link_libraries(talq_${name}_bench PRIVATE talq_${name} ${ARG_TEST_DEPS} talq_embedded
                          benchmark::benchmark benchmark::benchmark_main)
  endif()
endfunction()

include(GoogleTest)

# talq_add_resource(NUMBER FILE [PRODUCER target]): embeds FILE as resource NUMBER.
# Must run before resources/ is added.
function(talq_add_resource number file)
  cmake_parse_arguments(ARG "" "PRODUCER" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TALQ_RESOURCE_FILES "${number}=${file}")
  if(ARG_PRODUCER)
    set_property(GLOBAL APPEND PROPERTY TALQ_RESOURCE_DEPENDS ${ARG_PRODUCER})
  endif()
endfunction()

# talq_add_verify_run(NAME test ARGS arg... [REPORT file LAST_LINE text] [CONTAINS text...]
#                     [CAPTURES "file=WIDTHxHEIGHT"...] [FILE_SIZES "file=BYTES"...]
#                     [JSON_SHAPES "file=AxBxC"...] [TIMEOUT seconds] [PROGRAM target])
#   Registers a built-in run of the program as a CTest test labelled "verify". The test runs the
#   real executable with ARGS in a fresh scratch folder and passes only when it exits 0, REPORT
#   (relative to that folder) has no "- [ ] " line and ends with the line LAST_LINE, every
#   CONTAINS text is in it, each capture is a PNG of its size and each file has its size. Without
#   REPORT the run must leave no report in build/. Each JSON_SHAPES file holds nested arrays of
#   exactly A, B and C entries, without spaces or line breaks.
#   PROGRAM runs another executable target in place of talq (a run wired to a test server).
function(talq_add_verify_run)
  cmake_parse_arguments(ARG "" "NAME;REPORT;LAST_LINE;TIMEOUT;PROGRAM" "ARGS;CONTAINS;CAPTURES;FILE_SIZES;JSON_SHAPES"
                        ${ARGN})
  if(NOT ARG_PROGRAM)
    set(ARG_PROGRAM talq)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # The script's lists travel joined with "|" so that no argument is split on the way.
  string(JOIN "|" run_args ${ARG_ARGS})
  string(JOIN "|" contains ${ARG_CONTAINS})
  string(JOIN "|" captures ${ARG_CAPTURES})
  string(JOIN "|" file_sizes ${ARG_FILE_SIZES})
  string(JOIN "|" json_shapes ${ARG_JSON_SHAPES})
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND} "-DTALQ=$<TARGET_FILE:${ARG_PROGRAM}>" "-DDIR=${PROJECT_BINARY_DIR}/verify/${ARG_NAME}"
            "-DRUN_ARGS=${run_args}" "-DREPORT=${ARG_REPORT}" "-DLAST_LINE=${ARG_LAST_LINE}"
            "-DCONTAINS=${contains}" "-DCAPTURES=${captures}" "-DFILE_SIZES=${file_sizes}" "-DJSON_SHAPES=${json_shapes}"
            "-DRUN_TIMEOUT=${ARG_TIMEOUT}" -P ${PROJECT_SOURCE_DIR}/cmake/VerifyRun.cmake)
  math(EXPR test_timeout "${ARG_TIMEOUT} + 30")
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS verify TIMEOUT ${test_timeout})
endfunction()

# talq_fuzz(NAME SOURCES file... LIBS lib... [SEEDS folder] [MAX_LEN bytes])
#   In a TALQ_FUZZ build (clang) makes the libFuzzer program talq_<NAME>_fuzz in fuzzers/ of the
#   build folder. In any other build with clang at hand it registers the CTest run <NAME>_fuzz
#   (label "fuzz"): TALQ_FUZZ_SECONDS seconds of that program, built once with every other in the
#   clang folder fuzz/ (test fuzz_build), starting from the seed files that talq_fuzz_seeds writes
#   into fuzz-seeds/SEEDS, inputs of at most MAX_LEN bytes (default 4096).
set(TALQ_FUZZ_SECONDS 15 CACHE STRING "Seconds of each bounded fuzz run")
function(talq_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  set(target talq_${name}_fuzz)
  if(TALQ_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    return()
  endif()
  find_program(TALQ_CLANGXX clang++)
  find_program(TALQ_CLANG clang)
  if(NOT TALQ_CLANGXX OR NOT TALQ_CLANG)
    return()
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set(seeds none)
  if(ARG_SEEDS)
    set(seeds ${PROJECT_BINARY_DIR}/fuzz-seeds/${ARG_SEEDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TALQ_FUZZ_TARGETS ${target})
  add_test(NAME ${name}_fuzz
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh run ${PROJECT_BINARY_DIR}/fuzz ${target}
                   ${TALQ_FUZZ_SECONDS} ${ARG_MAX_LEN} ${seeds})
  set_tests_properties(${name}_fuzz PROPERTIES LABELS fuzz TIMEOUT 600 FIXTURES_REQUIRED fuzz_build)
endfunction()

# talq_fuzz_build(): after every talq_fuzz(), the test fuzz_build that the fuzz runs need: it
# builds all fuzz programs in one clang folder and writes their seed files.
function(talq_fuzz_build)
  get_property(targets GLOBAL PROPERTY TALQ_FUZZ_TARGETS)
  if(TALQ_FUZZ OR NOT targets)
    return()
  endif()
  add_test(NAME fuzz_build
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh build ${PROJECT_BINARY_DIR}/fuzz
                   ${targets})
  add_test(NAME fuzz_seeds COMMAND talq_fuzz_seeds ${PROJECT_BINARY_DIR}/fuzz-seeds)
  set_tests_properties(fuzz_build fuzz_seeds PROPERTIES LABELS fuzz TIMEOUT 1800 FIXTURES_SETUP fuzz_build)
endfunction()
