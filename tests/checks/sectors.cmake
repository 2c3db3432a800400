# Whole-program checks of `city --verify-sectors`: on the baked sample it prints its two lines and
# exits 0; on doctored copies of the sample (made by sample_doctor in folders of their own under the
# check's folder) it exits with the code of the fault it meets (sectors/check.toml).
add_executable(sample_doctor ${CMAKE_CURRENT_LIST_DIR}/sectors/sample_doctor.cpp)
target_link_libraries(sample_doctor PRIVATE engine_data)
city_warnings(sample_doctor)
city_check(city_sectors ${CMAKE_CURRENT_LIST_DIR}/sectors/check.toml TIMEOUT 600 PROCESSORS 2
  PROGRAMS sample_doctor=$<TARGET_FILE:sample_doctor>)
