# Writes the Windows module-definition file of kbrcvq5.dll.
#
#   cmake -DNM=<nm> -DARCHIVE=<static library of the objects> -DMANIFEST=<exports.txt>
#         -DGROUPS=<export_groups.txt> -DLIBRARY=<dll name> -DOUTPUT=<file.def> -P make_def.cmake
#
# The names come from the manifest, in the order that fixes their ordinals: a
# name's ordinal is its 1-based line number, so adding a family never moves
# another name. Only names that the objects define are listed, found here from
# the symbol table, so a new family needs no edit. Every further member of a
# shared-implementation group is an alias of the group's first defined member:
# all names of a group reach one function.
foreach(var NM ARCHIVE MANIFEST GROUPS LIBRARY OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_def.cmake: ${var} not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -g --defined-only -P ${ARCHIVE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_def.cmake: ${NM} failed on ${ARCHIVE}")
endif()
# Only C names of the library's prefix can be manifest names.
string(REGEX MATCHALL "\nkbr[A-Za-z0-9_]* [A-Z]" defined "\n${symbols}")
foreach(entry IN LISTS defined)
  string(REGEX REPLACE "^\n([^ ]+) .*$" "\\1" name "${entry}")
  set(defined_${name} TRUE)
endforeach()

file(STRINGS ${MANIFEST} names)

# Every group member points at the group's first defined member (manifest order).
file(STRINGS ${GROUPS} group_lines)
foreach(line IN LISTS group_lines)
  string(REGEX MATCHALL "[^ \t]+" members "${line}")
  list(SORT members)
  set(target "")
  foreach(member IN LISTS members)
    if(defined_${member})
      set(target ${member})
      break()
    endif()
  endforeach()
  foreach(member IN LISTS members)
    if(target AND NOT member STREQUAL target)
      set(alias_of_${member} ${target})
    endif()
  endforeach()
endforeach()

set(text "LIBRARY \"${LIBRARY}\"\nEXPORTS\n")
set(ordinal 0)
set(count 0)
foreach(name IN LISTS names)
  math(EXPR ordinal "${ordinal} + 1")
  if(NOT defined_${name})
    continue()
  endif()
  math(EXPR count "${count} + 1")
  if(alias_of_${name})
    string(APPEND text "    ${name} = ${alias_of_${name}} @${ordinal}\n")
  else()
    string(APPEND text "    ${name} @${ordinal}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${text}")
list(LENGTH names total)
message(STATUS "${LIBRARY}: exporting ${count} of ${total} names")
