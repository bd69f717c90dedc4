# One static library per subsystem folder; sources are found by glob so that a
# new file needs no edit here. A folder without sources yet becomes an
# interface library, so the dependency graph stays the same from the start.
set(CORVASTA_UNITY_BATCH 32)
set(CORVASTA_CHECKED_UNOPTIMISED run tools app scheduler)

function(corvasta_make_library target dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A type in a source's anonymous namespace is that source's alone, also
      # when its batch is compiled as one file.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # Sources are compiled a batch at a time: alone, each spent most of its
    # time reading the same Qt headers again and making the same inline and
    # template code, which made the libraries most of a build on two cores.
    # Batches of 32 took the program's libraries 612 s of processor time
    # where batches of 16 took 736 s (g++, no compiler cache); a changed file
    # rebuilds its batch, which is still a part of a library. The shared
    # libraries pick some objects by their file's name (CMakeLists.txt), so
    # those sources stay out of the batches.
    set_target_properties(${target} PROPERTIES AUTOMOC ON UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVASTA_UNITY_BATCH})
    # Its precompiled header comes with corvasta_library_headers, once the
    # options of every library are known.
    set_property(GLOBAL APPEND PROPERTY CORVASTA_HEADER_LIBRARIES ${target})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  endif()
endfunction()

# A library's sources matching group_regex make one batch of their own,
# unity_<group>, where there are two of them or more; a lone one, and those
# matching alone_regex, are compiled alone. The others keep their batches of
# CORVASTA_UNITY_BATCH in the same order and with the same names (unity_0
# and on).
function(corvasta_unity_groups target group_regex group alone_regex)
  get_target_property(sources ${target} SOURCES)
  set(grouped)
  set(rest)
  foreach(source IN LISTS sources)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT source MATCHES "\\.cpp$" OR skip)
      continue()
    elseif(source MATCHES "${alone_regex}")
      set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(source MATCHES "${group_regex}")
      list(APPEND grouped ${source})
    else()
      list(APPEND rest ${source})
    endif()
  endforeach()
  list(LENGTH grouped grouped_count)
  if(grouped_count LESS 2)
    foreach(source IN LISTS grouped)
      set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set_property(SOURCE ${grouped} PROPERTY UNITY_GROUP ${group})
  set(batch 0)
  set(count 0)
  foreach(source IN LISTS rest)
    set_property(SOURCE ${source} PROPERTY UNITY_GROUP ${batch})
    math(EXPR count "${count} + 1")
    if(count EQUAL CORVASTA_UNITY_BATCH)
      math(EXPR batch "${batch} + 1")
      set(count 0)
    endif()
  endforeach()
endfunction()

function(corvasta_subsystem name)
  corvasta_make_library(corvasta_${name} ${name} ${ARGN})
  # Each function in a section of its own, so that the core library can lay
  # out the code a start runs side by side (see CMakeLists.txt).
  get_target_property(type corvasta_${name} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(corvasta_${name} PRIVATE -ffunction-sections)
  endif()
  if(CORVASTA_SANITIZE AND name IN_LIST CORVASTA_CHECKED_UNOPTIMISED)
    # What runs a backup, a tool or the program steers the work of the
    # libraries below it and waits on files, servers and processes, so the
    # checking build's tests hardly gain from its optimising, which took
    # clang more than twice the processor time (a batch of the tools: 36 s
    # at -O1, 16 s at -O0). The sanitizers check it all the same; what the
    # fuzz targets run stays optimised, for their pace.
    target_compile_options(corvasta_${name} PRIVATE -O0)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVASTA_CORE_LIBRARIES corvasta_${name})
endfunction()

function(corvasta_forms name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  corvasta_make_library(corvasta_${name}_forms ${name}/forms DEPS ${ARG_DEPS} Qt6::Widgets)
  set_target_properties(corvasta_${name}_forms PROPERTIES AUTOUIC ON)
  get_target_property(type corvasta_${name}_forms TYPE)
  if(CORVASTA_SANITIZE AND NOT type STREQUAL "INTERFACE_LIBRARY")
    # The windows' code does little work of its own (Qt's does it), so the
    # checking build's tests hardly gain from its optimising, which took
    # 228 s of the 515 s of processor time clang spent on the libraries
    # (one batch of the task editor's windows: 32 s at -O1, 10 s at -O0).
    # The sanitizers check it all the same.
    target_compile_options(corvasta_${name}_forms PRIVATE -O0)
  elseif(NOT type STREQUAL "INTERFACE_LIBRARY")
    # Nor does the program's own build gain from optimising it fully: at the
    # release level the windows took nearly as long to compile as the rest
    # of the libraries, and one of their batches takes about a quarter less
    # processor time at -O1 (g++: 28 s against 37 s).
    target_compile_options(corvasta_${name}_forms PRIVATE -O1)
  endif()
  # A window's object is made again when its layout changes: with Ninja the
  # generated ui_*.h is renewed only after the objects were judged, so the
  # dependency on it alone leaves a stale object until the next build.
  file(GLOB layouts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/forms/*.ui)
  foreach(layout IN LISTS layouts)
    string(REGEX REPLACE "\\.ui$" ".cpp" source "${layout}")
    if(EXISTS "${source}")
      set_property(SOURCE "${source}" APPEND PROPERTY OBJECT_DEPENDS "${layout}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVASTA_FORMS_LIBRARIES corvasta_${name}_forms)
endfunction()

# The objects of the given libraries (those with sources) and what they link
# outside them, for a shared library made of their objects: the program's
# libraries must exist once in a process, so the shared library takes their
# objects rather than linking the static libraries (which would bring their
# dependencies' objects along a second time).
function(corvasta_objects_of out_objects out_links)
  set(objects)
  set(links)
  foreach(lib IN LISTS ARGN)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND objects $<TARGET_OBJECTS:${lib}>)
      get_target_property(deps ${lib} LINK_LIBRARIES)
    else()
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(dep IN LISTS deps)
      if(dep AND NOT dep MATCHES "^corvasta_")
        list(APPEND links ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out_objects} ${objects} PARENT_SCOPE)
  set(${out_links} ${links} PARENT_SCOPE)
endfunction()

# The sanitizer settings of the checking build (CORVASTA_SANITIZE), compiled
# into a program so that they hold however it is started: by ctest, by test
# discovery at build time, by hand, or as a child process of a test.
function(corvasta_sanitizer_options target)
  if(NOT TARGET corvasta_sanitizer_options)
    add_library(corvasta_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitize/sanitizer_options.cpp)
    target_compile_definitions(corvasta_sanitizer_options PRIVATE
      CORVASTA_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/sanitize/lsan.supp")
  endif()
  target_link_libraries(${target} PRIVATE corvasta_sanitizer_options)
endfunction()

# Qt's headers are most of what each library object's compiler reads; read
# once they cost a fraction (the build on two cores counts). Made once per
# library, the sixteen headers took g++ 162 s of processor time, as much as
# they saved, so libraries compiled alike share one: the first of them
# makes it, the others take it. Alike means the same options of their own
# (the windows' optimising level, the checking build's unoptimised ones,
# the fuzz targets' coverage hooks); the definitions Qt's modules add may
# differ, and the compilers check those: g++ warns of a header that does
# not fit (-Winvalid-pch, an error in the build that fails on warnings)
# rather than reading the headers again unnoticed, and clang refuses one
# whose definitions the command line does not hold.
# Called once every library and its options are known.
function(corvasta_library_headers)
  get_property(libraries GLOBAL PROPERTY CORVASTA_HEADER_LIBRARIES)
  foreach(lib IN LISTS libraries)
    get_target_property(options ${lib} COMPILE_OPTIONS)
    get_target_property(coverage ${lib} CORVASTA_FUZZ_COVERAGE)
    get_target_property(widgets ${lib} AUTOUIC)
    string(MD5 kind "${options}|${coverage}|${widgets}")
    if(DEFINED owner_${kind})
      target_precompile_headers(${lib} REUSE_FROM ${owner_${kind}})
    else()
      target_precompile_headers(${lib} PRIVATE <QString> <QStringList> <QHash> <QList> <QDir> <QFile>
                                <QFileInfo> <QDateTime> <functional> <memory> <vector>)
      set(owner_${kind} ${lib})
    endif()
  endforeach()
endfunction()
