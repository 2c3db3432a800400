# Whole-program check of the terraces, the shore and the sea on the baked sample, headless on the
# simulated time line (sea/check.toml): a quarter with terraces and surf streamed out and back in
# with the same batches and bodies, the car stopped by a retaining wall, a stair flight climbed
# whole without a jump, and the "CITY SEA" line's disc, hills and ferries, whose courses the judge
# sea_course computes.
add_executable(sea_course ${CMAKE_CURRENT_LIST_DIR}/sea/sea_course.cpp)
city_warnings(sea_course)
city_check(city_sea_and_terraces ${CMAKE_CURRENT_LIST_DIR}/sea/check.toml TIMEOUT 240
           PROGRAMS course=$<TARGET_FILE:sea_course>)
