# Whole-program check of the terraces, the shore and the sea on the baked sample (run from the
# repository root), headless on the simulated time line: the car drives down the start street until
# the quarter west of the start has streamed out and, back at the start, in again with the same
# batches and bodies; it drives into a retaining wall, which stops it; the player walks up a stair
# flight, climbing its whole rise without a jump, and on along its platform. The run's "CITY SEA"
# line at the end must show the disc under the camera, the hills on their 100 m grid and both
# ferries where their courses put them at the sea's clock (sea_course).
add_executable(sea_course ${CMAKE_CURRENT_LIST_DIR}/sea/sea_course.cpp)
city_warnings(sea_course)
add_test(NAME city_sea_and_terraces
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DCOURSE=$<TARGET_FILE:sea_course>
          -DROOT=${PROJECT_SOURCE_DIR} -DSCRIPTS=${CMAKE_CURRENT_LIST_DIR}/sea -DOUT=${PROJECT_BINARY_DIR}/sea_run
          -P ${CMAKE_CURRENT_LIST_DIR}/sea/run.cmake)
set_tests_properties(city_sea_and_terraces PROPERTIES TIMEOUT 300)
