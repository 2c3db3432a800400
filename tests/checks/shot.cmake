# Whole-program check of the run harness's pictures: one that cannot be written (its folder does not
# exist; nothing draws on the headless backend) ends the run with one line and exit code 9
# (shot/check.toml).
city_check(city_shot_unwritable ${CMAKE_CURRENT_LIST_DIR}/shot/check.toml PROCESSORS 2)
