# Whole-program checks of `city --sample` on the baked sample district (run from the repository
# root): the report line, the picture of the last frame and the exit codes 0 and 9.
set(CITY_SAMPLE_RUNNER ${CMAKE_CURRENT_LIST_DIR}/sample/run.cmake)

function(city_sample_check name)
  cmake_parse_arguments(ARG "" "VIDEO;PICTURE;EXPECT" "" ${ARGN})
  set(defs -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR} -DVIDEO=${ARG_VIDEO} -DEXPECT=${ARG_EXPECT}
    -DHOME=${CMAKE_CURRENT_BINARY_DIR}/sample/${name})
  if(ARG_PICTURE)
    list(APPEND defs -DPICTURE=${ARG_PICTURE})
  endif()
  add_test(NAME city_sample_${name} COMMAND ${CMAKE_COMMAND} ${defs} -P ${CITY_SAMPLE_RUNNER})
  if(ARG_VIDEO STREQUAL "offscreen")
    # The software GL driver keeps about two cores busy (see drive.cmake).
    set_tests_properties(city_sample_${name} PROPERTIES TIMEOUT 900 PROCESSORS 2)
  else()
    set_tests_properties(city_sample_${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# The sample with its picture under the offscreen driver: exit 0, the report, the PNG in
# build-*/sample_shots/.
city_sample_check(picture VIDEO offscreen PICTURE ${PROJECT_BINARY_DIR}/sample_shots/sample.png EXPECT 0)
# A picture that cannot be written (its folder does not exist): one error line and exit 9.
city_sample_check(unwritable VIDEO offscreen PICTURE ${PROJECT_BINARY_DIR}/sample_shots/no/such/folder/sample.png
  EXPECT 9)
# No picture named, on the headless backend: the report and exit 0 right after it.
city_sample_check(report VIDEO dummy EXPECT 0)
