# Drives `city` by synthetic touches on a portrait 1080 x 2340 window (cmake -P). Variables: CITY
# (the program), ROOT (working directory), SCRIPTS (this folder), OUT (a scratch folder). Each run
# gets a per-user data folder of its own (XDG_DATA_HOME), so a settings file is read only where a
# run puts one, and never the tester's own.
#
# Every run drives 5 s of gas by a pedal finger on a simulated 60 Hz time line; the steering runs
# turn from 1.0 s to 2.2 s. The end heading tells the way the car turned: turning right lowers it.
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{XDG_RUNTIME_DIR} /tmp)
set(ENV{CITY_WINDOW} 1080x2340)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
include(${SCRIPTS}/../harness/city_run.cmake)

# Headings are printed with five decimals: whole units of 1e-5 rad for integer arithmetic.
function(micro_radians text out)
  if(NOT text MATCHES "^(-?)([0-9]+)[.]([0-9][0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "unreadable heading ${text}")
  endif()
  set(sign ${CMAKE_MATCH_1})
  math(EXPR value "${CMAKE_MATCH_2} * 100000 + 1${CMAKE_MATCH_3} - 100000")
  if(sign STREQUAL "-")
    math(EXPR value "0 - ${value}")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# run(<name> TOUCHES <file> [KEYS <file>] [SETTINGS <text>] [SHOT <seconds>] [VIDEO <driver>]
#     [FRAMES <n>])
# sets <name>_heading (1e-5 rad), <name>_moved (whole metres from the start) and <name>_err.
function(run name)
  cmake_parse_arguments(RUN "" "TOUCHES;KEYS;SETTINGS;SHOT;VIDEO;FRAMES" "" ${ARGN})
  set(frames 330)
  if(DEFINED RUN_FRAMES)
    set(frames ${RUN_FRAMES})
  endif()
  set(extra "")
  if(DEFINED RUN_KEYS)
    list(APPEND extra KEYS ${SCRIPTS}/${RUN_KEYS})
  endif()
  if(DEFINED RUN_SETTINGS)
    list(APPEND extra SETTINGS "${RUN_SETTINGS}")
  endif()
  if(DEFINED RUN_SHOT)
    list(APPEND extra SHOTS "${OUT}/${name}.png@${RUN_SHOT}")
  endif()
  if(DEFINED RUN_VIDEO)
    list(APPEND extra VIDEO ${RUN_VIDEO})
  endif()
  city_run(this HOME ${OUT}/${name} FRAMES ${frames} TOUCHES ${SCRIPTS}/${RUN_TOUCHES} ${extra})
  set(code "${this_code}")
  set(out "${this_out}")
  set(err "${this_err}")
  message("${name}: ${out}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${name}: city exited with ${code}: ${err}")
  endif()
  if(NOT out MATCHES "car=(-?[0-9]+)[.][0-9]+,[-0-9.]+,(-?[0-9]+)[.][0-9]+ heading=(-?[0-9.]+) respawns=0")
    message(FATAL_ERROR "${name}: no run summary, or the car went back to the start")
  endif()
  set(x ${CMAKE_MATCH_1})
  set(z ${CMAKE_MATCH_2})
  micro_radians(${CMAKE_MATCH_3} heading)
  math(EXPR d2 "(${x} + 490) * (${x} + 490) + (${z} + 687) * (${z} + 687)")
  set(${name}_heading ${heading} PARENT_SCOPE)
  set(${name}_moved2 ${d2} PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

# The way a run turned against the straight run: "right", "left" or "straight" (within 0.2 rad).
function(turned name out)
  math(EXPR delta "${${name}_heading} - ${straight_heading}")
  if(delta LESS -20000)
    set(${out} right PARENT_SCOPE)
  elseif(delta GREATER 20000)
    set(${out} left PARENT_SCOPE)
  else()
    set(${out} straight PARENT_SCOPE)
  endif()
endfunction()

function(expect_turn name way)
  turned(${name} got)
  if(NOT got STREQUAL way)
    message(FATAL_ERROR "${name}: the car went ${got}, expected ${way} "
                        "(heading ${${name}_heading} against ${straight_heading}, in 1e-5 rad)")
  endif()
endfunction()

set(ARROWS "[hud]\nanalog=false\n")

# The pedal finger alone drives the car straight down the start street.
run(straight TOUCHES pedal.txt)
if(straight_moved2 LESS 900)
  message(FATAL_ERROR "the pedal finger moved the car only sqrt(${straight_moved2}) m")
endif()

# The wheel (the default profile) turns the car both ways.
run(wheel_right TOUCHES wheel_right.txt)
expect_turn(wheel_right right)
run(wheel_left TOUCHES wheel_left.txt)
expect_turn(wheel_left left)

# With "analog" off in the settings file the arrow buttons steer; a finger slides from one arrow
# onto the other without lifting. The file is read, not rewritten.
run(arrow_right TOUCHES arrow_right.txt SETTINGS "${ARROWS}")
expect_turn(arrow_right right)
run(arrow_left TOUCHES arrow_left.txt SETTINGS "${ARROWS}")
expect_turn(arrow_left left)
file(READ ${OUT}/arrow_left/city/city_controls.cfg kept)
if(NOT kept STREQUAL "${ARROWS}")
  message(FATAL_ERROR "the settings file was rewritten without a change: ${kept}")
endif()

# The keys steer with either profile.
run(keys_right TOUCHES pedal.txt KEYS keys_right.txt)
expect_turn(keys_right right)
run(keys_left TOUCHES pedal.txt KEYS keys_left.txt SETTINGS "${ARROWS}")
expect_turn(keys_left left)

# A broken settings file: one line, the defaults (the wheel steers), the file left as it was.
set(BROKEN "[hud]\nanalog=fal")
run(broken TOUCHES wheel_right.txt SETTINGS "${BROKEN}")
expect_turn(broken right)
string(REGEX MATCHALL "Settings file not used[^\n]*" lines "${broken_err}")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "a broken settings file gave ${count} lines: ${broken_err}")
endif()
file(READ ${OUT}/broken/city/city_controls.cfg kept)
if(NOT kept STREQUAL "${BROKEN}")
  message(FATAL_ERROR "the broken settings file was overwritten: ${kept}")
endif()

# The picture: the wheel held over to the right while the car turns (looked at by hand).
run(picture TOUCHES wheel_right.txt SHOT 1.8 VIDEO offscreen FRAMES 120)
file(READ ${OUT}/picture.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "no picture ${OUT}/picture.png")
endif()
