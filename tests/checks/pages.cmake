# Whole-program check of the phone's map, route and shore pages on the baked sample beside the
# loopback test host radar_host (its marks on the map page): a tap on a mark routes there and
# closes the phone, the whole-city view and a tap zoom in, the courier run starts and stops from the
# route page, a jump to a shore place and a route to another's parking (pages/check.toml); pictures
# of the pages are build-*/pages_runs/*.png.
city_check(city_phone_pages ${CMAKE_CURRENT_LIST_DIR}/pages/check.toml TIMEOUT 300 PROCESSORS 2
  PROGRAMS radar_host=$<TARGET_FILE:radar_host>)
