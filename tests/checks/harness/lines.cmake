# Helpers of the check scripts (cmake -P) for the lines a run printed and the pictures it saved.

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

# picture(<png>): a fatal error unless the file is there and is a PNG picture.
function(picture png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no picture ${png}")
  endif()
  file(READ ${png} magic LIMIT 8 HEX)
  if(NOT magic STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${png} is not a PNG picture")
  endif()
endfunction()
