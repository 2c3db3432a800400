# Whole-program check of the aerial traffic and the harbour on the baked sample, beside city-host:
# a map-tab game panned over the harbour and pinched in to 900 m, where route cars and walkers move
# by the traffic clock and the bridges carry their cars, then pinched out past 2900 m, where the
# traffic and its clock stop; and an arrival that lands at the start point with the harbour still
# standing in the street world (flight/check.toml). Pictures: build-*/flight_runs/*.png.
city_check(city_flight ${CMAKE_CURRENT_LIST_DIR}/flight/check.toml TIMEOUT 300 PROCESSORS 2
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
