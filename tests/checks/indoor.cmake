# Whole-program check of the indoor scenes on the baked sample, drawn only for its two pictures:
# into a coffee shop through its street door, three orders, a walk into the counter and out again,
# then into the public studio from a residential entrance: the bedside lamp, the shower, the stereo
# with no track and the sofa (indoor/check.toml). Pictures: build-*/indoor_runs/*.png.
city_check(city_indoor ${CMAKE_CURRENT_LIST_DIR}/indoor/check.toml TIMEOUT 600 PROCESSORS 2)
