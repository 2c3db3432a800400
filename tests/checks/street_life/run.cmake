# Runs `city` for 150 s of simulated time and judges the street's life in that one run (cmake -P):
# the pavement pedestrians ("CITY WALK"), the bus and its rider ("CITY BUS", here the rider must
# have waited, boarded and got off) and the side streets with their lent pedestrians ("CITY
# STREETS"). Variables: CITY (the program), ROOT (working directory), HOME (the run's per-user data
# folder).
include(${CMAKE_CURRENT_LIST_DIR}/../harness/city_run.cmake)
city_headless(out FRAMES 9000)
include(${CMAKE_CURRENT_LIST_DIR}/../walk/judge.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../bus/judge.cmake)
if(NOT waited EQUAL 1)
  message(FATAL_ERROR "the bus rider never waited at the boarding stop")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../streets/judge.cmake)
