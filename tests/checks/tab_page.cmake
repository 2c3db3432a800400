# Whole-program check of the host page's map tab (tab_page/check.toml): city-host serve with its
# tab script and the web build's page opened as its map tab in headless Chromium, on the real
# clock: about half a minute of wall time. The page comes from build-web/ of the tree (scripts/web);
# without it the page is left out and the check skipped, except under CITY_NO_SKIP=1. Runs and
# pictures: build-*/tab_page_runs/.
city_check(city_tab_page ${CMAKE_CURRENT_LIST_DIR}/tab_page/check.toml TIMEOUT 300 PROCESSORS 3
  PROGRAMS city_host=$<TARGET_FILE:city_host> node=${CITY_NODE})
