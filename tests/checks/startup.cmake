# Whole-program start-up checks of `city` on the baked sample district: headless, offscreen for 10 s
# of real time, the map start, and a folder without a district (startup/check.toml). CITY_FRAMES and
# CITY_SECONDS are the entry point's test harness hook: they end the run and print the "CITY RUN"
# summary line judged there.
city_check(city_startup ${CMAKE_CURRENT_LIST_DIR}/startup/check.toml TIMEOUT 300 PROCESSORS 2)
