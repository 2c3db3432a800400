# Whole-program check of a crash on the baked sample (run from the repository root), on a portrait
# phone window under the offscreen driver: the keys drive from the start into a house at about
# 80 km/h; the car is dented and wrecked (the hazard lamps blink, the speed line reads
# "Авария · Ремонт", the board button "Ремонт"), a tap on that button repairs it and the car backs
# away. The run harness's "CITY CRASH" and "CITY BODY" lines are judged; the pictures (the wreck in
# the chase view, the repaired car, the dented nose seen from beside it) are build-*/crash_runs/*.png.
add_test(NAME city_crash
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DSCRIPTS=${CMAKE_CURRENT_LIST_DIR}/crash -DOUT=${PROJECT_BINARY_DIR}/crash_runs
          -P ${CMAKE_CURRENT_LIST_DIR}/crash/run.cmake)
set_tests_properties(city_crash PROPERTIES TIMEOUT 900 PROCESSORS 2)
