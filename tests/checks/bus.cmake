# Whole-program check of the city bus on the baked sample (run from the repository root): 90 s on the
# simulated 60 Hz time line, headless; the entry point's "CITY BUS" line must show the bus standing
# with its doors open at both stops, and a rider who waited at the boarding stop getting on there and
# off at the other.
add_test(NAME city_bus_stops
  COMMAND ${CMAKE_COMMAND} -DCITY=$<TARGET_FILE:city> -DROOT=${PROJECT_SOURCE_DIR}
          -DHOME=${PROJECT_BINARY_DIR}/bus_run -P ${CMAKE_CURRENT_LIST_DIR}/bus/run.cmake)
set_tests_properties(city_bus_stops PROPERTIES TIMEOUT 300)
