# Whole-program check of the minimap, its marks and route guidance on the baked sample, headless
# on the simulated time line: the loopback test host (radar_host) sends marks, good and malformed,
# and moves the event later; the run harness asks for a route 250 m down the start street, the keys
# drive the wrong way and then to the goal and leave the car, and the event route is asked for on
# foot. The game's "CITY RADAR" and "CITY ROUTE" lines are judged by radar_host.
add_executable(radar_host ${CMAKE_CURRENT_LIST_DIR}/radar_host.cpp)
target_include_directories(radar_host PRIVATE ${PROJECT_SOURCE_DIR}/tests)
city_warnings(radar_host)
add_test(NAME city_radar_guidance
  COMMAND radar_host $<TARGET_FILE:city>
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(city_radar_guidance PROPERTIES TIMEOUT 300
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;XDG_RUNTIME_DIR=/tmp;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/radar_home;CITY_FRAMES=2700;CITY_KEYS=${CMAKE_CURRENT_LIST_DIR}/radar/keys.txt;CITY_ROUTE=${CMAKE_CURRENT_LIST_DIR}/radar/route.txt")
