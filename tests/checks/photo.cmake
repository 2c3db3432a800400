# Whole-program check of photo mode on the baked sample: on foot at the start, opened from the
# phone, flown by keys and on-screen arrows, turned, zoomed, five pictures, the clean view, the
# album and the close, with the "CITY PHOTO" lines; and an upright window (photo/check.toml).
city_check(city_photo_mode ${CMAKE_CURRENT_LIST_DIR}/photo/check.toml PROCESSORS 2)
