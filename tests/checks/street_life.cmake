# Whole-program check of the street's life on the baked sample (run from the repository root): one
# 150 s headless run in which the pavement pedestrians walk their lines, the bus stops at both bays
# with its doors open while its rider waits, boards and gets off, and the side streets near the
# player carry their pairs of cars, a curb stop and their lent pedestrians.
add_test(NAME city_street_life
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DHOME=${PROJECT_BINARY_DIR}/street_life_run -P ${CMAKE_CURRENT_LIST_DIR}/street_life/run.cmake)
set_tests_properties(city_street_life PROPERTIES TIMEOUT 300)
