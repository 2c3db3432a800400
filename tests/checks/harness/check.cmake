# The whole-program checks judged from tables by the check runner (check.py here; README.md says how
# a check is written).
#
#   city_check(<name> <table> [TIMEOUT <seconds>] [PROCESSORS <n>] [PROGRAMS <name>=<path>...])
#
# registers the ctest <name>: the runner plays <table> (a check.toml) with the game as the program
# `city` and PROGRAMS as the others the table runs (`node=/usr/bin/node`, a target's
# `$<TARGET_FILE:...>`), in build-*/<folder>_runs/ named after the table's folder (each program's
# output, settings folder and pictures stay there for a look; a table beside check.toml, such as
# drive/verify.toml, runs in build-*/drive_verify_runs/). TIMEOUT (300 by default) is ctest's
# limit; the runner ends the check and every program it started 20 s before it. PROCESSORS (1 by
# default): the ctest slots it takes; 2 for a check that draws through the software GL driver, whose
# threads keep about two cores busy while it draws. A check whose table leaves a program out (what
# it `needs` is missing) counts as skipped.
include_guard(GLOBAL)
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)
set(CITY_CHECK_RUNNER ${CMAKE_CURRENT_LIST_DIR}/check.py)
# Node for the tables that open the web page in headless Chromium (PROGRAMS node=${CITY_NODE}).
find_program(CITY_NODE node)
if(NOT CITY_NODE)
  set(CITY_NODE /usr/bin/node)  # the page's run fails with a clear line when the web build is there
endif()

function(city_check name table)
  cmake_parse_arguments(ARG "" "TIMEOUT;PROCESSORS" "PROGRAMS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  get_filename_component(folder ${table} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  get_filename_component(stem ${table} NAME_WE)
  if(NOT stem STREQUAL "check")
    set(folder ${folder}_${stem})
  endif()
  math(EXPR limit "${ARG_TIMEOUT} - 20")
  set(programs --program city=$<TARGET_FILE:city>)
  foreach(program ${ARG_PROGRAMS})
    list(APPEND programs --program ${program})
  endforeach()
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CITY_CHECK_RUNNER} ${table} --root ${PROJECT_SOURCE_DIR}
            --out ${PROJECT_BINARY_DIR}/${folder}_runs --timeout ${limit} ${programs})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS}
                       SKIP_RETURN_CODE 77)
endfunction()

# The runner's own tests: its conditions, and small tables on /bin/sh programs.
add_test(NAME city_check_runner COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_test.py)
set_tests_properties(city_check_runner PROPERTIES TIMEOUT 120)
