# Whole-program check of the player on foot on the baked sample, on a portrait phone window under the
# offscreen driver, drawing only the pictured frames: the on-screen button takes the player out of
# the car at the start, the keys walk to the bench ahead and on into its front (the seat stops him
# in front of it), the player sits down and stands up, the joystick walks back and the button
# boards the car. The "CITY BODY" lines (the body's state, the captions it causes, where he sat
# down from) are judged (foot/check.toml); the pictures (leaving, walking, at the bench's front,
# seated, walking back with the stick, boarding) are build-*/foot_runs/*.png. A second, headless
# run walks with the arrow-button profile and its keys.
city_check(city_on_foot ${CMAKE_CURRENT_LIST_DIR}/foot/check.toml TIMEOUT 600 PROCESSORS 2)
