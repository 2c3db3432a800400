# The sanitizer build (scripts/sanitize): clang with AddressSanitizer and UndefinedBehaviorSanitizer
# over the whole tree, and with CITY_FUZZ the libFuzzer targets of fuzz/, for which every library is
# built with the fuzzer's coverage counters as well. Undefined behaviour stops the program like a
# memory error does, so a test or a fuzz run cannot pass over it.
option(CITY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(CITY_FUZZ "Build the libFuzzer targets of fuzz/ (clang, with CITY_SANITIZE)" OFF)

if(CITY_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CITY_SANITIZE wants clang (CC=clang CXX=clang++)")
  endif()
  set(city_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${city_sanitizers})
  add_link_options(-fsanitize=address,undefined)
  if(CITY_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
