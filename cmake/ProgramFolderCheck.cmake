# The build's program folder belongs to whoever runs build/bin/quorvex: a test that leaves a
# parameter file (or any other file) there, or changes one, hands the next user its values.
# Run once before the tests with MODE=note and once after them with MODE=compare:
#   cmake -DFOLDER=<program folder> -DSNAPSHOT=<file> -DMODE=note|compare -P ProgramFolderCheck.cmake

function(folder_listing out)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/* ${FOLDER}/.*)
  list(SORT entries)
  set(lines "")
  foreach(entry IN LISTS entries)
    file(TIMESTAMP ${FOLDER}/${entry} stamp "%Y-%m-%dT%H:%M:%S" UTC)
    list(APPEND lines "${entry} ${stamp}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

folder_listing(now)
if(MODE STREQUAL "note")
  file(WRITE ${SNAPSHOT} "${now}")
elseif(MODE STREQUAL "compare")
  file(READ ${SNAPSHOT} before)
  if(NOT before STREQUAL now)
    set(added ${now})
    list(REMOVE_ITEM added ${before})
    set(gone ${before})
    list(REMOVE_ITEM gone ${now})
    message(FATAL_ERROR "The tests changed the program folder ${FOLDER}:\n"
                        "  new or changed: ${added}\n  removed or changed: ${gone}\n"
                        "Tests work in temporary copies of it.")
  endif()
  message(STATUS "The program folder ${FOLDER} is as the tests found it.")
else()
  message(FATAL_ERROR "MODE must be note or compare")
endif()
