# Runs `city` for 90 s of simulated time and judges its "CITY WALK" line (cmake -P). Variables: CITY
# (the program), ROOT (working directory), HOME (the run's per-user data folder).
include(${CMAKE_CURRENT_LIST_DIR}/../harness/city_run.cmake)
city_headless(out FRAMES 5400)
include(${CMAKE_CURRENT_LIST_DIR}/judge.cmake)
