# Whole-program check of the street's life on the baked sample: one 150 s headless run in which the
# pavement pedestrians walk their lines, the bus stops at both bays with its doors open while its
# rider waits, boards and gets off, and the side streets near the player carry their pairs of cars,
# a curb stop and their lent pedestrians (street_life/check.toml, with the walk, bus and streets
# checks' expectations).
city_check(city_street_life ${CMAKE_CURRENT_LIST_DIR}/street_life/check.toml)
