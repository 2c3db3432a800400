# Whole-program checks of the drive on the baked sample district (run from the repository root).

# The drive test: gas, brake and reverse by script, three "DRIVE " lines and exit code 0.
add_test(NAME city_drive_verify
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR} -DMODE=verify
          -P ${CMAKE_CURRENT_LIST_DIR}/drive/run.cmake)
set_tests_properties(city_drive_verify PROPERTIES TIMEOUT 180)

# 30 s of synthetic keys under the offscreen driver (CITY_KEYS, CITY_SHOT: the entry point's test
# harness): the car ends at least 200 m from the start without going back to it, and the chase view
# is pictured moving, turning and reversing in build-*/drive_shots/.
add_test(NAME city_drive_keys
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR} -DMODE=keys
          -DKEYS=${CMAKE_CURRENT_LIST_DIR}/drive/keys.txt -DSHOTS=${PROJECT_BINARY_DIR}/drive_shots
          -P ${CMAKE_CURRENT_LIST_DIR}/drive/run.cmake)
# The offscreen checks draw through the software GL driver, whose threads keep about two cores busy:
# each takes two of ctest's slots, so a parallel run does not starve them into their timeouts.
set_tests_properties(city_drive_keys PROPERTIES TIMEOUT 900 PROCESSORS 2)
