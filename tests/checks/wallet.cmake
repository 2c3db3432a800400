# Whole-program check of the wallet beside city-host (wallet/check.toml says what it plays and
# judges): a device job paid, the shop, the music list, sync, the profile store, and the goods kept
# through a kill -9 of the host; pictures of pages 13 to 18 and 20 are build-*/wallet_runs/*.png.
# A game on a host's pipe keeps to real time: about 2.5 minutes.
city_check(city_wallet ${CMAKE_CURRENT_LIST_DIR}/wallet/check.toml TIMEOUT 600 PROCESSORS 2
  PROGRAMS city_host=$<TARGET_FILE:city_host>)
