# Whole-program start-up checks of `city` on the baked sample district in the repository root
# (scripts/test bakes data/ before ctest runs). CITY_FRAMES and CITY_SECONDS are the entry point's
# test harness hook: they end the run and print the "CITY RUN" summary line matched here.
set(CITY_RUN_TAIL
  "steps_per_second=60 dropped=[0-9]+ pedestrians=9 vehicles=9 car=-490[.]25,[-0-9.]+,-686[.]75 heading=1[.]30415")
# "CITY SLOW" is a diagnostic of a slow frame, not an error: a loaded test machine prints it.
set(CITY_ERROR_LINES "[Ee]rror|Missing |Bake the district|Unexpected")

# 600 frames on the headless backend (no video device opens under SDL's dummy driver).
add_test(NAME city_startup_headless COMMAND $<TARGET_FILE:city> WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(city_startup_headless PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;CITY_FRAMES=600"
  PASS_REGULAR_EXPRESSION "CITY RUN frames=600 steps=599 counted=599 seconds=9[.]984 ${CITY_RUN_TAIL}"
  FAIL_REGULAR_EXPRESSION "${CITY_ERROR_LINES}"
  TIMEOUT 120)

# 10 s of real time under SDL's offscreen driver with a real GL context.
add_test(NAME city_startup_offscreen COMMAND $<TARGET_FILE:city> WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(city_startup_offscreen PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;XDG_RUNTIME_DIR=/tmp;CITY_SECONDS=10"
  PASS_REGULAR_EXPRESSION "CITY RUN frames=[0-9]+ steps=[0-9]+ counted=[0-9]+ seconds=[0-9.]+ ${CITY_RUN_TAIL}"
  FAIL_REGULAR_EXPRESSION "${CITY_ERROR_LINES}"
  TIMEOUT 120)

# The map start: the summary shows no actor yet behind the arrival map after one frame, the car at
# its start point.
add_test(NAME city_startup_arrival COMMAND $<TARGET_FILE:city> --arrival WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(city_startup_arrival PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;CITY_FRAMES=1"
  PASS_REGULAR_EXPRESSION "CITY RUN frames=1 .* pedestrians=0 vehicles=0 car=-490[.]25,0[.]00,-686[.]75 heading=1[.]30415"
  FAIL_REGULAR_EXPRESSION "${CITY_ERROR_LINES}"
  TIMEOUT 60)

# No district: the message, a non-zero exit (code 1), and no run at all.
set(CITY_NO_DISTRICT_DIR ${CMAKE_CURRENT_BINARY_DIR}/no_district)
file(MAKE_DIRECTORY ${CITY_NO_DISTRICT_DIR})
add_test(NAME city_startup_no_district_message COMMAND $<TARGET_FILE:city> WORKING_DIRECTORY ${CITY_NO_DISTRICT_DIR})
set_tests_properties(city_startup_no_district_message PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;CITY_FRAMES=600"
  PASS_REGULAR_EXPRESSION "Bake the district before starting the game\nLooked in ${CITY_NO_DISTRICT_DIR}/data: cannot read data/district"
  FAIL_REGULAR_EXPRESSION "CITY RUN|Missing "
  TIMEOUT 60)
add_test(NAME city_startup_no_district_exit COMMAND $<TARGET_FILE:city> WORKING_DIRECTORY ${CITY_NO_DISTRICT_DIR})
set_tests_properties(city_startup_no_district_exit PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
  WILL_FAIL TRUE
  TIMEOUT 60)
