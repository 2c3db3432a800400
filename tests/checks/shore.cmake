# Whole-program check of the shore places and the call of the car on the baked sample: the phone's
# visits, the quay walked, the car called to the kerb and boarded, the models loaded and freed
# (shore/check.toml); pictures of the three places and the called car are build-*/shore_runs/*.png.
city_check(city_shore_places ${CMAKE_CURRENT_LIST_DIR}/shore/check.toml TIMEOUT 400 PROCESSORS 2)
