# Judges the "CITY BUS" line in `out` (included by the check scripts).
city_line(out BUS "pickup_open=([01]) exit_open=([01]) waited=([01]) boarded=([01]) alighted=([01]) stops=([0-9]+)")
set(pickup ${CMAKE_MATCH_1})
set(exit_stop ${CMAKE_MATCH_2})
set(waited ${CMAKE_MATCH_3})
set(boarded ${CMAKE_MATCH_4})
set(alighted ${CMAKE_MATCH_5})
set(stops ${CMAKE_MATCH_6})
if(NOT pickup EQUAL 1 OR NOT exit_stop EQUAL 1)
  message(FATAL_ERROR "the bus did not stand with open doors at both stops (boarding ${pickup}, alighting ${exit_stop})")
endif()
if(stops LESS 2)
  message(FATAL_ERROR "the bus made ${stops} stops")
endif()
# The bus reaches the boarding stop after about 36 s and the other one 30 s later: a rider who waited
# there before the bus came must have got on, and off again at the other stop.
if(waited EQUAL 1 AND (NOT boarded EQUAL 1 OR NOT alighted EQUAL 1))
  message(FATAL_ERROR "the rider waited but boarded=${boarded} alighted=${alighted}")
endif()
