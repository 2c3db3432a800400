# Plays the crash scripts through `city` and judges the "CITY CRASH" and "CITY BODY" lines (cmake -P).
# Variables: CITY (the program), ROOT (working directory), SCRIPTS (this folder), OUT (a scratch
# folder).
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{XDG_RUNTIME_DIR} /tmp)
set(ENV{CITY_WINDOW} 540x1170)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
include(${SCRIPTS}/../harness/city_run.cmake)
include(${SCRIPTS}/../harness/lines.cmake)

# checked(<name>): the run's exit code was 0; its output is kept in OUT/<name>.txt.
function(checked name)
  file(WRITE ${OUT}/${name}.txt "${${name}_out}")
  if(NOT ${name}_code EQUAL 0)
    message(FATAL_ERROR "${name}: city exited with ${${name}_code}: ${${name}_err}")
  endif()
endfunction()

# ---- into the house, the wreck, the repair ---------------------------------------------------------
city_run(crash HOME ${OUT}/crash FRAMES 780 KEYS ${SCRIPTS}/keys.txt TOUCHES ${SCRIPTS}/touches.txt
         SHOTS "${OUT}/wreck.png@6.75,${OUT}/repaired.png@9.5" VIDEO offscreen TIMEOUT 800)
checked(crash)
if(NOT crash_out MATCHES "CITY RUN frames=780 [^\n]* car=(-?[0-9]+)[.][0-9]+,[-0-9.]+,(-?[0-9]+)[.][0-9]+ [^\n]* respawns=0")
  message(FATAL_ERROR "no run summary, or the car went back to the start:\n${crash_out}")
endif()
set(end_x ${CMAKE_MATCH_1})
set(end_z ${CMAKE_MATCH_2})
string(REGEX MATCHALL "CITY (CRASH|BODY) [^\n]*" lines "${crash_out}")

# Wrecked, dented and at a standstill, the hazard lamps on, at a closing speed of about 80 km/h:
# severity = (closing - 5) / 24.
find("${lines}" "CITY CRASH [^\n]*wrecked=1 severity=0[.][0-9]+ dents=[1-3] hazards=on [^\n]*speed=0[.]00" wreck)
if(NOT wreck MATCHES "severity=0[.]([0-9][0-9])[0-9] [^\n]*at=(-?[0-9]+)[.][0-9]+,[-0-9.]+,(-?[0-9]+)[.]")
  message(FATAL_ERROR "unreadable line: ${wreck}")
endif()
set(severity ${CMAKE_MATCH_1})
set(wreck_x ${CMAKE_MATCH_2})
set(wreck_z ${CMAKE_MATCH_3})
if(severity LESS 58 OR severity GREATER 84)
  message(FATAL_ERROR "not a hit at about 80 km/h (severity 0.${severity}): ${wreck}")
endif()
after("${lines}" "CITY CRASH [^\n]*wrecked=1" lines)
# The hazard lamps blink.
find("${lines}" "CITY CRASH [^\n]*wrecked=1 [^\n]*hazards=off" blinking)
# The captions of the wreck: no view button, the board button repairs.
find("${lines}" "CITY BODY [^\n]*state=car [^\n]*buttons=board:Ремонт,drift:Ручник,gas:Газ[^\n]* line=Авария · Ремонт practice" captions)
# The tap repaired the car: no dents, upright, the captions of an ordinary car again.
find("${lines}" "CITY CRASH [^\n]*wrecked=0 severity=0[.]000 dents=0 hazards=off up=1[.]00" repaired)
after("${lines}" "CITY CRASH [^\n]*wrecked=0" lines)
find("${lines}" "CITY BODY [^\n]*state=car [^\n]*buttons=board:Из авто,drift:Ручник,view:Салон[^\n]* line= practice" again)
# And it drives: it backed away from the house.
math(EXPR d2 "(${end_x} - ${wreck_x}) * (${end_x} - ${wreck_x}) + (${end_z} - ${wreck_z}) * (${end_z} - ${wreck_z})")
if(d2 LESS 9)
  message(FATAL_ERROR "the repaired car moved only sqrt(${d2}) m")
endif()
city_pictures(${OUT} wreck repaired)
message("crash: severity 0.${severity} (${wreck}), then repaired and backed sqrt(${d2}) m away")

# ---- the dented nose, seen from beside the car at the house ----------------------------------------
set(ENV{CITY_LOOK} "-377.2,38.6,-682.0,-375.6,35.2,-677.4")
city_run(dented HOME ${OUT}/dented FRAMES 410 KEYS ${SCRIPTS}/keys.txt SHOTS "${OUT}/dented.png@6.75"
         VIDEO offscreen TIMEOUT 800)
unset(ENV{CITY_LOOK})
checked(dented)
if(NOT dented_out MATCHES "CITY CRASH [^\n]*wrecked=1 [^\n]*dents=[1-3]")
  message(FATAL_ERROR "the car was not dented:\n${dented_out}")
endif()
city_pictures(${OUT} dented)
