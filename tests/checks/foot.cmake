# Whole-program check of the player on foot on the baked sample (run from the repository root), on
# a portrait phone window under the offscreen driver: the on-screen button takes the player out of
# the car at the start, the keys walk to the bench ahead and on into its front (the seat stops him
# in front of it), the player sits down and stands up, the joystick walks back and the button
# boards the car. The run harness's "CITY BODY" lines (the body's state, the captions it causes,
# where he sat down from) are judged; the pictures (leaving, walking, at the bench's front, seated,
# walking back with the stick, boarding) are build-*/foot_runs/*.png. A second, headless run walks
# with the arrow-button profile and its keys.
add_test(NAME city_on_foot
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DSCRIPTS=${CMAKE_CURRENT_LIST_DIR}/foot -DOUT=${PROJECT_BINARY_DIR}/foot_runs
          -P ${CMAKE_CURRENT_LIST_DIR}/foot/run.cmake)
set_tests_properties(city_on_foot PROPERTIES TIMEOUT 900 PROCESSORS 2)
