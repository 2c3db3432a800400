# Whole-program check of the motorcycle on the baked sample (run from the repository root), under
# the offscreen driver: the garage's tap switches to the motorcycle at the start, the keys take the
# close view, ride more than 200 m down the start street through an S-bend and brake to a stop, and
# a second tap switches back to the car. The run harness's "CITY RIDE" lines are judged (distance,
# lean both ways, fork, dive and tail lamp under braking, the rider on the seat); the pictures
# (upright, leaning left, leaning right, braking, back in the car) are build-*/moto_runs/*.png.
add_test(NAME city_motorcycle
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DSCRIPTS=${CMAKE_CURRENT_LIST_DIR}/moto -DOUT=${PROJECT_BINARY_DIR}/moto_runs
          -P ${CMAKE_CURRENT_LIST_DIR}/moto/run.cmake)
set_tests_properties(city_motorcycle PROPERTIES TIMEOUT 900 PROCESSORS 2)
