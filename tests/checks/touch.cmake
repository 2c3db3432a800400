# Whole-program check of the touch controls on a portrait phone window on the baked sample:
# synthetic touches turn the car both ways with the wheel, with the arrow buttons when the settings
# file turns the pad off, and with the keys under either profile; a pedal finger drives; a broken
# settings file is reported once and left alone (touch/check.toml). The picture with the wheel held
# over to the right (offscreen, only its frame and the warm-up drawn) is
# build-*/touch_runs/picture.png.
city_check(city_touch_drive ${CMAKE_CURRENT_LIST_DIR}/touch/check.toml TIMEOUT 600 PROCESSORS 2)
