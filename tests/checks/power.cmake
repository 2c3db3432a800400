# Whole-program check of the frame budget: `city --mobile-budget` drives the start street on the
# simulated time line while the loopback test host (power_host) sends host pressure levels 1, 2, 3
# and 0; the game's "CITY POWER" lines must show the frame-rate target and render scale following
# each level (power/check.toml). Every frame is drawn, through the software GL driver: two of
# ctest's slots.
add_executable(power_host ${CMAKE_CURRENT_LIST_DIR}/power/power_host.cpp)
target_include_directories(power_host PRIVATE ${PROJECT_SOURCE_DIR}/tests)
city_warnings(power_host)
city_check(city_power_pressure ${CMAKE_CURRENT_LIST_DIR}/power/check.toml TIMEOUT 600 PROCESSORS 2
  PROGRAMS power_host=$<TARGET_FILE:power_host>)
