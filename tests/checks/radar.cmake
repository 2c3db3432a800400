# Whole-program check of the minimap, its marks and its route guidance beside city-host and beside
# the loopback test host radar_host (radar/check.toml says what each plays and what is judged);
# pictures of the route and of the parked car, in landscape and on a 1080 x 2340 phone, are
# build-*/radar_runs/*.png.
add_executable(radar_host ${CMAKE_CURRENT_LIST_DIR}/radar/radar_host.cpp)
target_include_directories(radar_host PRIVATE ${PROJECT_SOURCE_DIR}/tests)
city_warnings(radar_host)
city_check(city_radar_guidance ${CMAKE_CURRENT_LIST_DIR}/radar/check.toml TIMEOUT 600 PROCESSORS 2
  PROGRAMS radar_host=$<TARGET_FILE:radar_host> city_host=$<TARGET_FILE:city_host>)
