# Third-party libraries as imported interface targets. On the desktop they come from Debian's packages
# through pkg-config; the web build reaches the header-only ones through a private folder of links (em++
# must never see -I/usr/include, whose glibc headers would shadow its own).

function(city_system_includes target)
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ARGN})
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${ARGN})
endfunction()

foreach(lib glm json stb zlib webp bullet gles sdl2)
  add_library(city_${lib} INTERFACE)
endforeach()

if(EMSCRIPTEN)
  set(CITY_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
  file(MAKE_DIRECTORY ${CITY_WEB_INCLUDE})
  # Header-only libraries.
  foreach(entry glm nlohmann stb)
    if(NOT EXISTS ${CITY_WEB_INCLUDE}/${entry})
      file(CREATE_LINK /usr/include/${entry} ${CITY_WEB_INCLUDE}/${entry} SYMBOLIC)
    endif()
  endforeach()
  # Older build folders linked the compiled libraries' host headers here too; those would shadow the
  # wasm builds' own.
  foreach(entry bullet webp zlib.h zconf.h)
    if(IS_SYMLINK ${CITY_WEB_INCLUDE}/${entry})
      file(REMOVE ${CITY_WEB_INCLUDE}/${entry})
    endif()
  endforeach()
  foreach(lib glm json)
    city_system_includes(city_${lib} ${CITY_WEB_INCLUDE})
  endforeach()
  city_system_includes(city_stb ${CITY_WEB_INCLUDE}/stb)
  target_compile_definitions(city_glm INTERFACE GLM_FORCE_CXX17 GLM_ENABLE_EXPERIMENTAL)
  target_compile_definitions(city_json INTERFACE JSON_NOEXCEPTION)

  # Bullet, zlib and the libwebp decoder as scripts/web-setup builds them for WebAssembly from Debian's
  # source packages. Without that prefix (the compile-only check on a machine that never ran it), the
  # host's headers of the same versions stand in, through links of their own, and nothing links.
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(city_web_cache $ENV{XDG_CACHE_HOME}/city-web)
  else()
    set(city_web_cache $ENV{HOME}/.cache/city-web)
  endif()
  set(CITY_WEB_PREFIX ${city_web_cache}/prefix CACHE PATH "Where scripts/web-setup installed the wasm libraries")
  if(EXISTS ${CITY_WEB_PREFIX}/stamp)
    set(CITY_WEB_LIBS ON)
    city_system_includes(city_zlib ${CITY_WEB_PREFIX}/include)
    city_system_includes(city_webp ${CITY_WEB_PREFIX}/include)
    city_system_includes(city_bullet ${CITY_WEB_PREFIX}/include/bullet)
    target_link_libraries(city_zlib INTERFACE ${CITY_WEB_PREFIX}/lib/libz.a)
    target_link_libraries(city_webp INTERFACE ${CITY_WEB_PREFIX}/lib/libwebpdecoder.a)
    target_link_libraries(city_bullet INTERFACE ${CITY_WEB_PREFIX}/lib/libBulletCollision.a
      ${CITY_WEB_PREFIX}/lib/libLinearMath.a)
  else()
    set(CITY_WEB_LIBS OFF)
    set(host_include ${CMAKE_BINARY_DIR}/web-include-host)
    file(MAKE_DIRECTORY ${host_include})
    foreach(entry bullet webp zlib.h zconf.h)
      if(NOT EXISTS ${host_include}/${entry})
        file(CREATE_LINK /usr/include/${entry} ${host_include}/${entry} SYMBOLIC)
      endif()
    endforeach()
    city_system_includes(city_zlib ${host_include})
    city_system_includes(city_webp ${host_include})
    city_system_includes(city_bullet ${host_include}/bullet)
  endif()
  # WebGL 2 only, through the GLES 3 headers that emscripten ships.
  target_link_options(city_gles INTERFACE -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(PC_GLES REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(PC_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(PC_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(PC_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PC_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(PC_ZLIB REQUIRED IMPORTED_TARGET zlib)

find_path(GLM_INCLUDE glm/glm.hpp REQUIRED)
find_path(JSON_INCLUDE nlohmann/json.hpp REQUIRED)
find_path(STB_INCLUDE stb_truetype.h PATH_SUFFIXES stb REQUIRED)

city_system_includes(city_glm ${GLM_INCLUDE})
target_compile_definitions(city_glm INTERFACE GLM_FORCE_CXX17 GLM_ENABLE_EXPERIMENTAL)
city_system_includes(city_json ${JSON_INCLUDE})
target_compile_definitions(city_json INTERFACE JSON_NOEXCEPTION)
city_system_includes(city_stb ${STB_INCLUDE})

city_system_includes(city_bullet ${PC_BULLET_INCLUDE_DIRS})
target_link_libraries(city_bullet INTERFACE PkgConfig::PC_BULLET)
target_link_libraries(city_gles INTERFACE PkgConfig::PC_GLES PkgConfig::PC_EGL)
target_link_libraries(city_sdl2 INTERFACE PkgConfig::PC_SDL2)
target_link_libraries(city_webp INTERFACE PkgConfig::PC_WEBP)
target_link_libraries(city_zlib INTERFACE PkgConfig::PC_ZLIB)
