# Whole-program check of the city bus on the baked sample: 90 s on the simulated 60 Hz time line,
# headless; the "CITY BUS" line must show the bus standing with its doors open at both stops, and a
# rider who waited at the boarding stop getting on there and off at the other (bus/check.toml).
city_check(city_bus_stops ${CMAKE_CURRENT_LIST_DIR}/bus/check.toml)
