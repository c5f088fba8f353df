# One QtTest executable per unit, registered with CTest and run headless.
# The test programs themselves are compiled without optimisation and with line tables only (enough
# for the sanitizers' reports): they check the optimised code of the libraries they link, and
# optimising their own macro-heavy code and describing it for a debugger took most of the build's time.
function(tolvaran_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tolvaran_common Qt6::Test ${ARG_LIBS})
    target_compile_options(${name} PRIVATE ${TOLVARAN_TEST_COMPILE_OPTIONS})
    set_target_properties(${name} PROPERTIES TOLVARAN_TEST_PROGRAM TRUE)
    # A test's meta-objects are in its own source file, so this generated file is empty; loading the
    # precompiled header for it would cost more than compiling it.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FATAL_CRITICALS=1;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# A libFuzzer target over the given sources, run for a bounded time as a test.
function(tolvaran_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 20)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tolvaran_common ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # The fuzz configuration builds only what its targets need.
    if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
    # The fuzzer adds what it finds to its working corpus, so that stays in the build tree; the
    # checked-in seeds are copied into it and also replayed once each as a test of their own.
    set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus")
    file(MAKE_DIRECTORY "${corpus}")
    set(environment "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
    file(GLOB seeds CONFIGURE_DEPENDS LIST_DIRECTORIES false "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}/*")
    if(seeds)
        file(COPY ${seeds} DESTINATION "${corpus}")
        add_test(NAME ${name}_seeds COMMAND ${name} -rss_limit_mb=2048 -timeout=10 ${seeds})
        set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz TIMEOUT 120 ENVIRONMENT "${environment}")
    endif()
    add_test(NAME ${name}
        COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 -timeout=10
                -print_final_stats=0 "${corpus}")
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600 ENVIRONMENT "${environment}")
endfunction()
