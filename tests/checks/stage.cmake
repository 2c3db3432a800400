# Whole-program check of the music stage (stage/check.toml): two desktop games through one
# `city-host serve` on the real clock, one going on air at the stage, the other listening to his
# show from the start street: about a minute of wall time. Runs: build-*/stage_runs/.
city_check(city_stage_show ${CMAKE_CURRENT_LIST_DIR}/stage/check.toml TIMEOUT 240 PROCESSORS 3
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
