# Whole-program check of the side-street traffic on the baked sample (run from the repository
# root): 30 s on the simulated 60 Hz time line, headless, the car standing at the start; the entry
# point's "CITY STREETS" line must show pairs of cars on the routes near the player, every car
# moving, no more than six cars ever made, and car 0 of a route with a curb stop standing there at
# least 4.5 s and leaving.
add_test(NAME city_side_streets
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DHOME=${PROJECT_BINARY_DIR}/streets_run -P ${CMAKE_CURRENT_LIST_DIR}/streets/run.cmake)
set_tests_properties(city_side_streets PROPERTIES TIMEOUT 300)
