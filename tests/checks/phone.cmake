# Whole-program check of the phone on the baked sample under the offscreen driver, drawing only the
# pictured frames: `city --mobile-budget` on a 540 x 1170 window beside city-host (`city-host play`:
# the host's music state, flipped by the game's toggle) opens the phone as the pause page while
# driving and as the menu standing, taps through the wardrobe page, the saver and the music button,
# and closes with a tap beside the panel; a second run on 1280 x 720 starts with the saver on. The
# "CITY PHONE", "CITY POWER" and "CITY HOST" lines are judged (phone/check.toml); the pictures of
# the pause page, the wardrobe page and the menu are build-*/phone_runs/*.png. Linked to a host the
# games keep to real time: about half a minute of wall time.
city_check(city_phone ${CMAKE_CURRENT_LIST_DIR}/phone/check.toml TIMEOUT 900 PROCESSORS 2
           PROGRAMS city_host=$<TARGET_FILE:city_host>)
