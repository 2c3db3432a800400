# Whole-program checks of `city --verify-sectors`: on the baked sample in the repository root it
# prints its two lines and exits 0; on doctored copies of the sample (made by sample_doctor in a
# scratch folder of the build tree) it exits with the code of the fault it meets.
#
# Run with -P this file is the runner of one case: it doctors a copy, runs the check in it and
# compares the exit code (and, when given, a line of the output).

if(CMAKE_SCRIPT_MODE_FILE)
  set(ENV{SDL_VIDEODRIVER} dummy)
  set(ENV{SDL_AUDIODRIVER} dummy)
  set(where ${SOURCE_DIR})
  if(FAULT)
    execute_process(COMMAND ${DOCTOR} ${SOURCE_DIR}/data ${SCRATCH} ${FAULT} RESULT_VARIABLE doctored)
    if(NOT doctored EQUAL 0)
      message(FATAL_ERROR "could not make the doctored sample (${FAULT}): ${doctored}")
    endif()
    set(where ${SCRATCH})
  endif()
  execute_process(COMMAND ${CITY} --verify-sectors WORKING_DIRECTORY ${where} RESULT_VARIABLE code
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  message("${out}${err}")
  if(NOT code STREQUAL "${EXPECT}")
    message(FATAL_ERROR "exit code ${code}, expected ${EXPECT}")
  endif()
  if(DEFINED MATCH AND NOT "${out}${err}" MATCHES "${MATCH}")
    message(FATAL_ERROR "no line matching ${MATCH}")
  endif()
  return()
endif()

set(CITY_SECTORS_RUNNER ${CMAKE_CURRENT_LIST_FILE})
add_executable(sample_doctor ${CMAKE_CURRENT_LIST_DIR}/sample_doctor.cpp)
target_link_libraries(sample_doctor PRIVATE engine_data)
city_warnings(sample_doctor)

function(city_sector_check name expect)
  cmake_parse_arguments(ARG "" "FAULT;MATCH" "" ${ARGN})
  set(defs -DCITY=$<TARGET_FILE:city> -DDOCTOR=$<TARGET_FILE:sample_doctor> -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/sectors/${name} -DEXPECT=${expect})
  if(ARG_FAULT)
    list(APPEND defs -DFAULT=${ARG_FAULT})
  endif()
  if(ARG_MATCH)
    list(APPEND defs "-DMATCH=${ARG_MATCH}")
  endif()
  add_test(NAME city_sectors_${name} COMMAND ${CMAKE_COMMAND} ${defs} -P ${CITY_SECTORS_RUNNER})
  set_tests_properties(city_sectors_${name} PROPERTIES TIMEOUT 300)
endfunction()

# The sample passes: shop counts of every theme, 25 quarters, and fewer quarters under memory pressure.
city_sector_check(sample 0
  MATCH "STORES \\[[1-9][0-9]*, [1-9][0-9]*, [1-9][0-9]*\\].QUARTERS 25 peak [0-9]+ instances [0-9]+ memory pressure [0-9]+ -> [0-9]+")
# Code 4: a quarter whose road layer is missing never becomes resident.
city_sector_check(missing_layer 4 FAULT missing_layer MATCH "Missing quarter 3")
# Without the city archive the core quarters still stream and every check holds.
city_sector_check(no_archive 0 FAULT no_archive
  MATCH "QUARTERS 25 peak [0-9]+ instances [0-9]+ memory pressure [0-9]+ -> [0-9]+.*Missing city archive")
# Code 5: a core quarter's shop windows do not end on a record; a core file that is not there.
city_sector_check(ragged_shops 5 FAULT ragged_shops)
city_sector_check(missing_core 5 FAULT missing_core MATCH "Missing quarter 7.Looked in [^\n]*/data: cannot read data/quarter_07")
# A damaged core file is not merely missing: the next line gives the reader's reason, same code 5.
city_sector_check(corrupt_core 5 FAULT corrupt_core MATCH "Missing quarter 7.Looked in [^\n]*/data: data/quarter_07: corrupt resource: ")
# Half of the city archive gone: one line counts the lost entries, and the core checks all hold.
city_sector_check(half_archive 0 FAULT half_archive
  MATCH "QUARTERS 25 peak [0-9]+ instances [0-9]+ memory pressure [0-9]+ -> [0-9]+.*data/vlad.bin: [1-9][0-9]* of [1-9][0-9]* index entries run past the end of the file")
# Code 6: too few trim boxes in the core.
city_sector_check(few_boxes 6 FAULT few_boxes MATCH "STORES ")
# Code 8: a shop window of theme 3, and one whose axes do not span 8.4 square metres.
city_sector_check(bad_theme 8 FAULT bad_theme)
city_sector_check(skewed_window 8 FAULT skewed_window)
