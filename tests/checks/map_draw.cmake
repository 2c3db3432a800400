# Whole-program check of the map screen's drawing beside city-host on a 1080 x 2340 phone and held
# sideways, and of the arrival overview (map_draw/check.toml); pictures are build-*/map_draw_runs/*.png.
city_check(city_map_draw ${CMAKE_CURRENT_LIST_DIR}/map_draw/check.toml TIMEOUT 600 PROCESSORS 3 PROGRAMS city_host=$<TARGET_FILE:city_host>)
