# Whole-program check of the touch controls on a portrait phone window (run from the repository
# root on the baked sample): synthetic touches (CITY_TOUCHES, the entry point's test harness) turn
# the car both ways with the wheel, with the arrow buttons when the settings file turns the pad off,
# and with the keys under either profile; a pedal finger drives; a broken settings file is reported
# once and left alone. The picture with the wheel held over to the right is build-*/touch_runs/picture.png.
add_test(NAME city_touch_drive
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DSCRIPTS=${CMAKE_CURRENT_LIST_DIR}/touch -DOUT=${PROJECT_BINARY_DIR}/touch_runs
          -P ${CMAKE_CURRENT_LIST_DIR}/touch/run.cmake)
set_tests_properties(city_touch_drive PROPERTIES TIMEOUT 900 PROCESSORS 2)
