# Runs `city` once under the entry point's test harness, for the check scripts (cmake -P). Needs
# CITY (the program) and ROOT (its working directory). Arguments: HOME (the run's own per-user data
# folder, so only a settings file the run puts there is read), FRAMES (simulated 60 Hz frames), and
# optional KEYS, TOUCHES and PHONE (script files), SETTINGS (the settings file's text), SHOTS (the
# CITY_SHOT list), VIDEO (SDL's video driver; dummy, the headless backend, by default) and TIMEOUT
# (seconds, 300 by default). Only the pictured frames are drawn (CITY_DRAW=shots) unless the
# environment says CITY_DRAW=all. Sets <name>_code, <name>_out and <name>_err in the caller.
function(city_run name)
  cmake_parse_arguments(RUN "" "HOME;FRAMES;KEYS;TOUCHES;PHONE;SETTINGS;SHOTS;VIDEO;TIMEOUT" "" ${ARGN})
  file(MAKE_DIRECTORY ${RUN_HOME}/city)
  if(DEFINED RUN_SETTINGS)
    file(WRITE ${RUN_HOME}/city/city_controls.cfg "${RUN_SETTINGS}")
  endif()
  set(ENV{XDG_DATA_HOME} ${RUN_HOME})
  set(ENV{CITY_FRAMES} ${RUN_FRAMES})
  foreach(pair KEYS:CITY_KEYS TOUCHES:CITY_TOUCHES PHONE:CITY_PHONE SHOTS:CITY_SHOT)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 arg)
    list(GET pair 1 variable)
    if(DEFINED RUN_${arg})
      set(ENV{${variable}} "${RUN_${arg}}")
    else()
      unset(ENV{${variable}})
    endif()
  endforeach()
  if(NOT DEFINED ENV{CITY_DRAW})
    set(ENV{CITY_DRAW} shots)
  endif()
  if(DEFINED RUN_VIDEO)
    set(ENV{SDL_VIDEODRIVER} ${RUN_VIDEO})
  else()
    set(ENV{SDL_VIDEODRIVER} dummy)
  endif()
  if(NOT DEFINED RUN_TIMEOUT)
    set(RUN_TIMEOUT 300)
  endif()
  execute_process(COMMAND ${CITY} WORKING_DIRECTORY ${ROOT}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${RUN_TIMEOUT})
  set(${name}_code "${code}" PARENT_SCOPE)
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

# city_pictures(<folder> <name>...): a fatal error unless every <folder>/<name>.png is a PNG file.
function(city_pictures folder)
  foreach(name ${ARGN})
    file(READ ${folder}/${name}.png magic LIMIT 8 HEX)
    if(NOT magic STREQUAL "89504e470d0a1a0a")
      message(FATAL_ERROR "no picture ${folder}/${name}.png")
    endif()
  endforeach()
endfunction()

# city_headless(<out> FRAMES <n>): runs `city` headless for <n> frames with HOME (the caller's
# variable) as its per-user data folder, prints what it printed and sets <out> to it; a fatal error
# when it does not exit with 0.
function(city_headless out)
  cmake_parse_arguments(RUN "" "FRAMES" "" ${ARGN})
  set(ENV{SDL_AUDIODRIVER} dummy)
  city_run(this HOME ${HOME} FRAMES ${RUN_FRAMES})
  message("${this_out}")
  if(NOT this_code EQUAL 0)
    message(FATAL_ERROR "city exited with ${this_code}: ${this_err}")
  endif()
  set(${out} "${this_out}" PARENT_SCOPE)
endfunction()

# city_line(<variable> <name> <regex>): a fatal error unless the text in <variable> holds the
# "CITY <name>" line that <regex> matches; a macro, so the caller reads the groups as CMAKE_MATCH_1,
# CMAKE_MATCH_2, ...
macro(city_line variable name regex)
  if(NOT "${${variable}}" MATCHES "CITY ${name} ${regex}")
    message(FATAL_ERROR "no CITY ${name} line of the expected form")
  endif()
endmacro()
