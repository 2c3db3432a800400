# Whole-program check of the roadside tufts on the baked sample (run from the repository root): 60 s
# to and fro along the start street on the simulated 60 Hz time line, headless; the entry point's
# "CITY GRASS" line must show the first disc probed whole (341 cells) before the car left its cell,
# never more than 12 probes in a physics step, the scatter following the car, and no standing tuft
# whose spot a fresh probe finds off the terrain or not above 3.1 m.
add_test(NAME city_roadside_grass
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DHOME=${PROJECT_BINARY_DIR}/grass_run -DKEYS=${CMAKE_CURRENT_LIST_DIR}/grass/keys.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/grass/run.cmake)
set_tests_properties(city_roadside_grass PROPERTIES TIMEOUT 300)
