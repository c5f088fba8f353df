# Settings every target of our own shares: language level, warnings, sanitizers.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_library(tolvaran_common INTERFACE)
target_compile_options(tolvaran_common INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(tolvaran_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    TOLVARAN_VERSION="${PROJECT_VERSION}"
    TOLVARAN_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources"
    TOLVARAN_BUILD_DIR="${PROJECT_BINARY_DIR}")

# See tolvaran_add_test. glibc's fortified functions need the optimiser (and test programs are not
# shipped).
set(TOLVARAN_TEST_COMPILE_OPTIONS -O0 -g1 -U_FORTIFY_SOURCE)

# lld links the many test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TOLVARAN_HAVE_LLD)
if(TOLVARAN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(TOLVARAN_SANITIZE OR TOLVARAN_FUZZ)
    target_compile_options(tolvaran_common INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(tolvaran_common INTERFACE -fsanitize=address,undefined)
endif()

# What we ship is hardened as Debian builds its packages (dpkg-buildflags, hardening=+all): format
# checks, the stack protector, relocations made read-only and bound at start, and glibc's fortified
# functions where the optimiser can size their buffers. The sanitizers' builds make no packages, and
# there glibc's checked functions would stand in for the ones AddressSanitizer watches.
target_compile_options(tolvaran_common INTERFACE -Wformat -Werror=format-security)
if(NOT (TOLVARAN_SANITIZE OR TOLVARAN_FUZZ))
    target_compile_options(tolvaran_common INTERFACE -fstack-protector-strong)
    target_compile_definitions(tolvaran_common INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_link_options(tolvaran_common INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

if(TOLVARAN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TOLVARAN_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Instrument everything for coverage; only the fuzz executables link the fuzzer's main(), so the
    # test programs of the same build run under the same sanitizers.
    target_compile_options(tolvaran_common INTERFACE -fsanitize=fuzzer-no-link)
endif()
