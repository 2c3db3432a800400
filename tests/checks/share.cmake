# Whole-program check of rides and home visits (share/check.toml): city-host serve with two
# desktop games through `city-host play --server`, on the real clock: about a minute of wall time.
# Runs: build-*/share_runs/.
city_check(city_share_rides ${CMAKE_CURRENT_LIST_DIR}/share/check.toml TIMEOUT 300 PROCESSORS 4
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
