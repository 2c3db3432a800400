# Whole-program check of `city --sample` on the baked sample district: the report line, the picture
# of the last frame and the exit codes 0 and 9, in three real-time runs (sample/check.toml).
city_check(city_sample ${CMAKE_CURRENT_LIST_DIR}/sample/check.toml TIMEOUT 300 PROCESSORS 3)
