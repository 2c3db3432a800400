# Whole-program check of the map screen on the baked sample: in the game the local view at the
# player, a drag, a pinch to the chart, a tap and M closing it; in an arrival the aerial, street and
# chart views (map/check.toml); pictures of each view are build-*/map_runs/*.png.
city_check(city_map_screen ${CMAKE_CURRENT_LIST_DIR}/map/check.toml TIMEOUT 400 PROCESSORS 2)
