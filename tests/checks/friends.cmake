# Whole-program check of the friends room (friends/check.toml): city-host serve with two desktop
# games through `city-host play --server` and a raw pipe client, on the real clock: about a minute
# of wall time. Runs: build-*/friends_runs/.
city_check(city_friends_room ${CMAKE_CURRENT_LIST_DIR}/friends/check.toml TIMEOUT 300 PROCESSORS 3
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
