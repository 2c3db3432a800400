# Whole-program check of the map screen on the baked sample: in the game beside city-host the local
# view at the player, a drag, pinches to the closest view and to the chart, taps on a point, a shore
# place and two friends' stacked marks, and M closing it with the city streamed at the player; in an
# arrival the aerial, street and chart views (map/check.toml); pictures of each view, upright and
# landscape, are build-*/map_runs/*.png.
city_check(city_map_screen ${CMAKE_CURRENT_LIST_DIR}/map/check.toml TIMEOUT 400 PROCESSORS 2
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
