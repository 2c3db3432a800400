# Whole-program check of a crash on the baked sample, on a portrait phone window under the offscreen
# driver, drawing only the pictured frames: the keys drive from the start into a house at about
# 80 km/h; the car is dented and wrecked (the hazard lamps blink, the speed line reads
# "Авария · Ремонт", the board button "Ремонт"), a tap on that button repairs it and the car backs
# away. The "CITY CRASH", "CITY BODY" and "CITY RUN" lines are judged (crash/check.toml), and the
# car's paint on the first frame against a later one before the gas; the pictures (the first and a
# parked frame, the wreck in the chase view, the repaired car, the dented nose seen from beside it)
# are build-*/crash_runs/*.png.
city_check(city_crash ${CMAKE_CURRENT_LIST_DIR}/crash/check.toml TIMEOUT 600 PROCESSORS 2)
