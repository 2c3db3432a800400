# Whole-program check of the phone's friends page and meeting card (meet/check.toml): city-host
# serve with two desktop games through `city-host play --server`, on the real clock: about half a
# minute of wall time. Runs: build-*/meet_runs/.
city_check(city_meet_pages ${CMAKE_CURRENT_LIST_DIR}/meet/check.toml TIMEOUT 240 PROCESSORS 4
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
