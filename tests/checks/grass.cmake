# Whole-program check of the roadside tufts on the baked sample: 60 s to and fro along the start
# street on the simulated 60 Hz time line, headless; the "CITY GRASS" line must show the first disc
# probed whole (341 cells) before the car left its cell, never more than 12 probes in a physics
# step, the scatter following the car, and no standing tuft off the terrain or not above 3.1 m; and
# close-up pictures of the verge tufts by day in summer, autumn and under snow (grass/check.toml).
city_check(city_roadside_grass ${CMAKE_CURRENT_LIST_DIR}/grass/check.toml PROCESSORS 2)
