# Whole-program check of city-host (host/check.toml): the host with two desktop games through
# `city-host play --server` and the web build's page in headless Chromium, hostile clients against
# the real programs, and the account store through kill -9, a lock and damage. The web page comes
# from build-web/ of the tree (scripts/web); without it the page is left out and the check skipped,
# except under CITY_NO_SKIP=1. The games keep to real time while linked: about a minute of wall
# time. Runs: build-*/host_runs/.
city_check(city_host_programs ${CMAKE_CURRENT_LIST_DIR}/host/check.toml TIMEOUT 600 PROCESSORS 3
  PROGRAMS city_host=$<TARGET_FILE:city_host> node=${CITY_NODE})
