# Runs `city` headless for 60 s of simulated time with the key script KEYS and judges its
# "CITY GRASS" line (cmake -P). Variables: CITY (the program), ROOT (working directory), HOME (the
# run's per-user data folder), KEYS.
include(${CMAKE_CURRENT_LIST_DIR}/../harness/city_run.cmake)
set(ENV{SDL_AUDIODRIVER} dummy)
city_run(grass HOME ${HOME} FRAMES 3600 KEYS ${KEYS})
message("${grass_out}")
if(NOT grass_code EQUAL 0)
  message(FATAL_ERROR "city exited with ${grass_code}: ${grass_err}")
endif()
set(out "${grass_out}")
include(${CMAKE_CURRENT_LIST_DIR}/judge.cmake)
