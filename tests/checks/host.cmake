# Whole-program check of city-host (tests/checks/host/host_check.sh): the host with two desktop
# games through `city-host play --server` and the web build's page in headless Chromium, hostile
# clients against the real programs, and the account store through kill -9, a lock and damage. The
# web page comes from build-web/ of the tree (scripts/web); without it the check is skipped, except
# under CITY_NO_SKIP=1. The games keep to real time while linked: about a minute of wall time.
add_test(NAME city_host_programs
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/host/host_check.sh $<TARGET_FILE:city_host> $<TARGET_FILE:city>
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/build-web
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(city_host_programs PROPERTIES TIMEOUT 600 PROCESSORS 3 SKIP_RETURN_CODE 77)
