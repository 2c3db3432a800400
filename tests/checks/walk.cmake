# Whole-program check of the pavement pedestrians on the baked sample: 90 s on the simulated 60 Hz
# time line, headless; the "CITY WALK" line must show the five pavement pedestrians other than the
# bus rider each gone at least 40 m along its line, never onto the carriageway and never inside a
# building or wall (walk/check.toml).
city_check(city_pavement_walk ${CMAKE_CURRENT_LIST_DIR}/walk/check.toml)
