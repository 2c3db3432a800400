# Whole-program check of the map tab's close-up on the baked sample, beside city-host: pinched in to
# about 250 m the street city streams, its actors are filled and the cross-fade runs through its
# render target until the aerial model hides; pinched out it fades back past 298 m and resets past
# 470 m (map_tab/check.toml). Pictures: build-*/map_tab_runs/*.png.
city_check(city_map_tab ${CMAKE_CURRENT_LIST_DIR}/map_tab/check.toml TIMEOUT 300 PROCESSORS 2
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
