# Whole-program check of the pavement pedestrians on the baked sample (run from the repository
# root): 90 s on the simulated 60 Hz time line, headless; the entry point's "CITY WALK" line must
# show the five pavement pedestrians other than the bus rider each gone at least 40 m along its
# line, never onto the carriageway and never inside a building or wall.
add_test(NAME city_pavement_walk
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DHOME=${PROJECT_BINARY_DIR}/walk_run -P ${CMAKE_CURRENT_LIST_DIR}/walk/run.cmake)
set_tests_properties(city_pavement_walk PROPERTIES TIMEOUT 300)
