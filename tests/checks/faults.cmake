# Whole-program check of damaged data and of the game's end (faults/check.toml): `--verify-sectors` on
# doctored copies of the sample (made by sample_doctor, sectors.cmake) says in one line what failed
# (a NaN trim box, a ragged shops array, a shop window of theme 3) and reports a damaged quarter
# once; SIGTERM and SIGINT end the game on the headless backend with 143 and 130; --help prints the
# options. Runs: build-*/faults_runs/.
city_check(city_faults ${CMAKE_CURRENT_LIST_DIR}/faults/check.toml TIMEOUT 300
  PROGRAMS doctor=$<TARGET_FILE:sample_doctor>)
