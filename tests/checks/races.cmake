# Whole-program check of the races (races/check.toml): city-host serve with two desktop games
# through `city-host play --server`, on the real clock, and a second run on the same host folder:
# about two and a half minutes of wall time. Runs: build-*/races_runs/.
city_check(city_races ${CMAKE_CURRENT_LIST_DIR}/races/check.toml TIMEOUT 300 PROCESSORS 4
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
