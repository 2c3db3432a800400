# Whole-program check of the main-road ring on the baked sample: 90 s on the simulated 60 Hz time
# line, headless; the "CITY RING" line must show the nine vehicles each gone at least 300 m round the
# ring, never overlapping, never crossing a stop line on red, and at least one queue at a red light
# (ring/check.toml).
city_check(city_ring_traffic ${CMAKE_CURRENT_LIST_DIR}/ring/check.toml)
