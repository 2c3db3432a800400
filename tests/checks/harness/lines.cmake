# Helpers of the check scripts (cmake -P) for the lines a run printed.

# find(<lines> <regex> <out>): the first line matching, or a fatal error naming what was looked for.
function(find lines regex out)
  foreach(line IN LISTS lines)
    if(line MATCHES "${regex}")
      set(${out} "${line}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no line matches \"${regex}\"")
endfunction()

# after(<lines> <regex> <out>): the lines from the first one matching `regex` on.
function(after lines regex out)
  set(kept "")
  set(found FALSE)
  foreach(line IN LISTS lines)
    if(NOT found AND line MATCHES "${regex}")
      set(found TRUE)
    endif()
    if(found)
      list(APPEND kept "${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

