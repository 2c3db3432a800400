# Whole-program check of the side-street traffic on the baked sample: 30 s on the simulated 60 Hz
# time line, headless, the car standing at the start; the "CITY STREETS" line must show pairs of
# cars on the routes near the player, every car moving, no more than six cars ever made, car 0 of a
# route with a curb stop standing there at least 4.5 s and leaving, and the routes' lent pedestrians
# beside them (streets/check.toml).
city_check(city_side_streets ${CMAKE_CURRENT_LIST_DIR}/streets/check.toml)
