# Whole-program check of the arrival from the air on the baked sample, under the offscreen driver,
# drawing only the pictured frame: `city --arrival` for 30 frames of the simulated time line builds
# every aerial tile queued around the arrival centre (0, 0) and prints the "CITY AERIAL" line, which
# is judged (aerial/check.toml); the arrival view is pictured in build-*/aerial_runs/arrival.png.
city_check(city_arrival_aerial ${CMAKE_CURRENT_LIST_DIR}/aerial/check.toml TIMEOUT 600 PROCESSORS 2)
