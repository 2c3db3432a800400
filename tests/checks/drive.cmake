# Whole-program checks of the drive on the baked sample district.

# The drive test: gas, brake and reverse by script, three "DRIVE " lines and exit code 0
# (drive/verify.toml).
city_check(city_drive_verify ${CMAKE_CURRENT_LIST_DIR}/drive/verify.toml TIMEOUT 180)

# 30 s of synthetic keys under the offscreen driver, drawing only the pictured frames: the car ends
# at least 200 m from the start without going back to it, and the chase view is pictured moving,
# turning and reversing in build-*/drive_runs/ (drive/check.toml).
city_check(city_drive_keys ${CMAKE_CURRENT_LIST_DIR}/drive/check.toml TIMEOUT 600 PROCESSORS 2)
