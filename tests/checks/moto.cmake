# Whole-program check of the motorcycle on the baked sample, under the offscreen driver, drawing
# only the pictured frames: the garage's tap switches to the motorcycle at the start, the keys take
# the close view, ride more than 200 m down the start street through an S-bend and brake to a stop,
# and a second tap switches back to the car. The "CITY RIDE" lines are judged (distance, lean both
# ways, fork, dive and tail lamp under braking, the rider on the seat: moto/check.toml); the
# pictures (upright, leaning left, leaning right, braking, back in the car) are
# build-*/moto_runs/*.png.
city_check(city_motorcycle ${CMAKE_CURRENT_LIST_DIR}/moto/check.toml TIMEOUT 600 PROCESSORS 2)
