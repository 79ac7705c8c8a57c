# One switch per sanitizer, applied to everything built in this tree
# (JUCE included, so that no container or callback hides a fault).
if(WITH_ADDRESS_SANITIZER AND WITH_THREAD_SANITIZER)
    message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot be combined; use two build folders")
endif()

if(VORLIX_FUZZ AND WITH_THREAD_SANITIZER)
    message(FATAL_ERROR "The fuzz targets build with AddressSanitizer and UBSan, not with ThreadSanitizer")
endif()

# The fuzz targets: everything instrumented for libFuzzer's coverage and
# checked by AddressSanitizer and UBSan; only the fuzz targets link the
# fuzzer's main (see tests/fuzz). They build in the AddressSanitizer+UBSan
# tree beside its tests, or on their own.
if(VORLIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VORLIX_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # A few loops that cost more than they guide are left out of libFuzzer's
    # coverage, and one of UBSan's checks (see the list). The list is used
    # under a name holding its hash, so that an edit changes every command
    # line: a rebuild, and no stale object from a compiler cache.
    set(ignorelist "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/ignorelist.txt")
    file(SHA1 "${ignorelist}" ignorelist_hash)
    string(SUBSTRING "${ignorelist_hash}" 0 12 ignorelist_hash)
    set(ignorelist_used "${CMAKE_BINARY_DIR}/fuzz-ignorelist-${ignorelist_hash}.txt")
    configure_file("${ignorelist}" "${ignorelist_used}" COPYONLY)
    add_compile_options("-fsanitize-ignorelist=${ignorelist_used}")
    # libFuzzer's coverage: JUCE's and the product's code and the fuzz
    # targets take it (see their CMake files); the tests' own code, the
    # tools and the plug-ins' clients have no use for it.
    set(VORLIX_FUZZ_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link "-fsanitize-coverage-ignorelist=${ignorelist_used}")
endif()

if(WITH_ADDRESS_SANITIZER OR VORLIX_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# clang's UBSan checks the type of every function called through a pointer.
# The two sides of the VST2 interface name its types differently (JUCE's
# copy of it sits in a namespace of its own), so the code on either side
# (JUCE's hosting and plug-in client, the test hosts) goes without that one
# check; everything else keeps it.
set(VORLIX_ACROSS_VST2_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (WITH_ADDRESS_SANITIZER OR VORLIX_FUZZ))
    set(VORLIX_ACROSS_VST2_OPTIONS -fno-sanitize=function)
endif()

# UBSan's data for its checks holds millions of pointers, each a relocation
# the loader would apply (touching every page of it) at each start of a test
# process, over 800 processes a run: executables built at fixed addresses
# have none to apply.
if(WITH_ADDRESS_SANITIZER)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(WITH_THREAD_SANITIZER)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Sanitizer and fuzz builds compile at -O1, as the sanitizers advise: the
# checks are as exact, the stacks clearer, and a clean build on two cores
# takes far less time than at JUCE's usual -O3.
set(VORLIX_SANITIZED OFF)
if(WITH_ADDRESS_SANITIZER OR WITH_THREAD_SANITIZER OR VORLIX_FUZZ)
    set(VORLIX_SANITIZED ON)
    add_compile_options(-O1)
endif()
