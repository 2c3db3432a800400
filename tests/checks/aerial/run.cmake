# Runs `city --arrival` for 30 frames and judges its "CITY AERIAL" line (cmake -P). Variables: CITY
# (the program), ROOT (working directory), OUT (a scratch folder for the picture, which also serves
# as the run's per-user data folder).
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{XDG_RUNTIME_DIR} /tmp)
set(ENV{XDG_DATA_HOME} ${OUT}/home)
set(ENV{CITY_WINDOW} 640x360)
set(ENV{CITY_FRAMES} 30)
set(ENV{CITY_SHOT} ${OUT}/arrival.png@0.45)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/home)
execute_process(COMMAND ${CITY} --arrival WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 500)
file(WRITE ${OUT}/run.txt "${out}${err}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "city --arrival exited with ${code}:\n${out}${err}")
endif()
if("${out}${err}" MATCHES "Unexpected aerial tile dimensions|Using low resolution city cover|Missing ")
  message(FATAL_ERROR "an error line:\n${out}${err}")
endif()

string(REGEX MATCH "CITY AERIAL [^\n]*" line "${out}")
if(NOT line)
  message(FATAL_ERROR "no CITY AERIAL line:\n${out}")
endif()
foreach(pair "tiles;tiles" "queued;queued" "left;left" "covers;covers" "houses;houses" "hipped;hipped" "trees;trees"
             "scattered;scattered" "strips;strips" "labels;labels" "pages;pages" "late;late_us")
  list(GET pair 0 name)
  list(GET pair 1 key)
  if(NOT line MATCHES " ${key}=(-?[0-9]+)")
    message(FATAL_ERROR "no ${key} in: ${line}")
  endif()
  set(${name} ${CMAKE_MATCH_1})
endforeach()
message("CITY AERIAL tiles=${tiles} queued=${queued} left=${left} covers=${covers} houses=${houses} hipped=${hipped} trees=${trees} scattered=${scattered} strips=${strips} labels=${labels} pages=${pages} late_us=${late}")

# The 44 tiles whose middles lie within 3000 m of (0, 0) (the sample holds every tile to 3600 m):
# each queued once, built, with its cover in a layer of its own.
if(NOT queued EQUAL 44 OR NOT tiles EQUAL queued OR NOT left EQUAL 0)
  message(FATAL_ERROR "${tiles} tiles built of ${queued} queued, ${left} left; 44 of 44 expected")
endif()
if(NOT covers EQUAL tiles)
  message(FATAL_ERROR "${covers} cover layers for ${tiles} tiles")
endif()
# Houses with flat and hipped roofs, the tiles' trees and the scatter from the covers, road strips,
# labels, and the block details' pages around the centre.
if(houses LESS 1000 OR hipped LESS 100 OR NOT hipped LESS houses)
  message(FATAL_ERROR "${houses} houses with ${hipped} hipped roofs")
endif()
foreach(name trees scattered strips labels pages)
  if(${name} LESS 1)
    message(FATAL_ERROR "no ${name}")
  endif()
endforeach()
# On the simulated time line no deadline passes inside a call.
if(NOT late EQUAL 0)
  message(FATAL_ERROR "a tick ran ${late} us past its deadline on the manual clock")
endif()

file(READ ${OUT}/arrival.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "no picture ${OUT}/arrival.png")
endif()
