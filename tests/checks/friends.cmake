# Whole-program check of the friends room (friends/check.toml): city-host serve with the web build's
# page in headless Chromium, two desktop games through `city-host play --server` and a raw pipe
# client, on the real clock: about a minute of wall time. The page comes from build-web/ of the tree
# (scripts/web); without it the page is left out and the check skipped, except under
# CITY_NO_SKIP=1. Runs: build-*/friends_runs/.
city_check(city_friends_room ${CMAKE_CURRENT_LIST_DIR}/friends/check.toml TIMEOUT 300 PROCESSORS 4
  PROGRAMS city_host=$<TARGET_FILE:city_host> node=${CITY_NODE})
