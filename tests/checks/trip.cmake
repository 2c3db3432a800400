# Whole-program check of a group trip (trip/check.toml): city-host serve with two desktop games
# through `city-host play --server`, on the real clock: about five minutes of wall time
# (the drive is about 2 km). Runs: build-*/trip_runs/.
city_check(city_group_trip ${CMAKE_CURRENT_LIST_DIR}/trip/check.toml TIMEOUT 560 PROCESSORS 4
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
