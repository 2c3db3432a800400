# Whole-program check of the frame budget: `city --mobile-budget` drives the start street on the
# simulated time line while the loopback test host (power_host) sends host pressure
# levels 1, 2, 3 and 0; the game's "CITY POWER" lines must show the frame-rate target and render
# scale following each level.
add_executable(power_host ${CMAKE_CURRENT_LIST_DIR}/power_host.cpp)
target_include_directories(power_host PRIVATE ${PROJECT_SOURCE_DIR}/tests)
city_warnings(power_host)
add_test(NAME city_power_pressure
  COMMAND power_host $<TARGET_FILE:city>
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
# Drawn through the software GL driver, so that a simulated second takes long enough in real time for
# the host to answer well within it (and the render scale is a real one); two of ctest's slots.
set_tests_properties(city_power_pressure PROPERTIES TIMEOUT 600 PROCESSORS 2
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;CITY_WINDOW=1280x720;SDL_AUDIODRIVER=dummy;XDG_RUNTIME_DIR=/tmp;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/power_home;CITY_FRAMES=600;CITY_KEYS=${CMAKE_CURRENT_LIST_DIR}/drive/keys.txt")
