# Whole-program check of the arrival from the air on the baked sample (run from the repository
# root), under the offscreen driver: `city --arrival` for 30 frames of the simulated time line builds
# every aerial tile queued around the arrival centre (0, 0) and prints the "CITY AERIAL" line, which
# is judged here; the arrival view is pictured in build-*/aerial_shots/arrival.png.
add_test(NAME city_arrival_aerial
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DOUT=${PROJECT_BINARY_DIR}/aerial_shots -P ${CMAKE_CURRENT_LIST_DIR}/aerial/run.cmake)
set_tests_properties(city_arrival_aerial PROPERTIES TIMEOUT 600 PROCESSORS 2)
