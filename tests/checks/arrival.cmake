# Whole-program check of the arrival's landing beside city-host (arrival/check.toml): a walking
# entry beside an event mark, a driving entry at a shore place, an entry in the sea refused, an
# overview on which a tap and "Войти здесь" enter, and "home" opening the phone; pictures are
# build-*/arrival_runs/*.png.
city_check(city_arrival_landing ${CMAKE_CURRENT_LIST_DIR}/arrival/check.toml TIMEOUT 300 PROCESSORS 3
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
