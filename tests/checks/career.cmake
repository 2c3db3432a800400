# Whole-program check of the courier run, the walk job and the career beside city-host
# (career/check.toml says what it plays and judges); pictures of the minimap and the beacon, the
# door pin and pages 22 and 23 are build-*/career_runs/*.png. A game on a host's pipe keeps to real
# time: about 2.5 minutes.
city_check(city_career ${CMAKE_CURRENT_LIST_DIR}/career/check.toml TIMEOUT 600 PROCESSORS 2
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
