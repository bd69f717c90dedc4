# Writes the version script of the core library: it exports only the names
# its callers (the program, the windows module, the bus and network
# libraries) take from it, and hides the rest. Every exported name costs the
# library an entry in its dynamic symbol table, hash table and relocations,
# which each start reads whole; exported, the library's own calls also went
# through the procedure linkage table.
#
# A name is exported when a caller's object refers to it without defining
# it, or when a caller defines it as data of vague linkage (a static
# variable of an inline function or template, a type's vtable or type
# information): exported, the caller's copy binds to the library's, so both
# sides share the one object. Names the library does not define are left
# out by the linker.
#   cmake -DNM=nm -DCALLERS=<file listing the callers' objects> -DOUT=<script> -P core_exports.cmake
cmake_policy(SET CMP0007 NEW)
foreach(var NM CALLERS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "core_exports.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${CALLERS}" objects)
if(NOT objects)
  message(FATAL_ERROR "core_exports.cmake: ${CALLERS} names no objects")
endif()
execute_process(COMMAND "${NM}" --format=posix ${objects}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "core_exports.cmake: ${NM} failed on the callers' objects (${CALLERS}): ${errors}")
endif()

# Lines of "name type [value size]"; U: undefined, w/v: weak undefined,
# V: weak data, u: unique global data. (Mangled names hold no ";".)
string(REPLACE "\n" ";" names "${listing}")
list(FILTER names INCLUDE REGEX "^[^ ]+ [UwvVu]( |$)")
list(TRANSFORM names REPLACE " .*$" "")
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "core_exports.cmake: the callers' objects (${CALLERS}) refer to nothing")
endif()

list(JOIN names ";\n    " body)
set(script "{\n  global:\n    ${body};\n  local:\n    *;\n};\n")
# Written only when it changed, so that an unchanged list links nothing again.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL script)
  file(WRITE "${OUT}" "${script}")
endif()
