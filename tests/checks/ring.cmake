# Whole-program check of the main-road ring on the baked sample (run from the repository root):
# 90 s on the simulated 60 Hz time line, headless; the entry point's "CITY RING" line must show the
# nine vehicles each gone at least 300 m round the ring, never overlapping, never crossing a stop
# line on red, and at least one queue at a red light.
add_test(NAME city_ring_traffic
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DHOME=${PROJECT_BINARY_DIR}/ring_run -P ${CMAKE_CURRENT_LIST_DIR}/ring/run.cmake)
set_tests_properties(city_ring_traffic PROPERTIES TIMEOUT 300)
