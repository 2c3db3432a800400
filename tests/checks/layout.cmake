# Whole-program check of the layout editor and the phone's garage, tuning, world and control pages
# on the baked sample under the offscreen driver, drawing only the pictured frames, every step a
# real touch (layout/check.toml). Pictures: build-*/layout_runs/*.png.
city_check(city_layout ${CMAKE_CURRENT_LIST_DIR}/layout/check.toml TIMEOUT 900 PROCESSORS 2)
