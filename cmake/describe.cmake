# qv_describe(description [ENTRIES file] [HEADER name] [INTERFACE path]): runs
# cmake/describe.py on a library's function description (a path relative to
# the current source directory). ENTRIES is the C++ the library's own source
# includes, made in the current binary directory; HEADER the 68K client header
# of that name, made in QV_M68K_GENERATED beside the one call glue, call68k.h.
# Every target that lists the ENTRIES file waits for it; the 68K programs wait
# for the headers (the global property QV_M68K_GENERATED_HEADERS). INTERFACE
# is the native interface's header, at that path under QV_GENERATED_INCLUDE
# (on every target's include path): made when the build is configured, and
# again whenever the description changes, so that every native client and
# the library see it before anything compiles.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_DESCRIBE ${CMAKE_CURRENT_LIST_DIR}/describe.py)
set(QV_M68K_GENERATED ${CMAKE_BINARY_DIR}/generated/m68k)
file(MAKE_DIRECTORY ${QV_M68K_GENERATED})
set(QV_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated/include)
file(MAKE_DIRECTORY ${QV_GENERATED_INCLUDE})
include_directories(${QV_GENERATED_INCLUDE})
# Where ##constants finds the platform's headers.
set(QV_PLATFORM_INCLUDE ${PROJECT_SOURCE_DIR}/platform/include)

add_custom_command(OUTPUT ${QV_M68K_GENERATED}/call68k.h
  COMMAND Python3::Interpreter ${QV_DESCRIBE} --glue ${QV_M68K_GENERATED}/call68k.h
  DEPENDS ${QV_DESCRIBE} COMMENT "68K call glue" VERBATIM)
add_custom_target(qv_m68k_glue ALL DEPENDS ${QV_M68K_GENERATED}/call68k.h)
set_property(GLOBAL APPEND PROPERTY QV_M68K_GENERATED_HEADERS ${QV_M68K_GENERATED}/call68k.h)

function(qv_describe description)
  cmake_parse_arguments(PARSE_ARGV 1 D "" "ENTRIES;HEADER;INTERFACE" "")
  set(fd ${CMAKE_CURRENT_SOURCE_DIR}/${description})
  if(D_INTERFACE)
    get_filename_component(dir ${QV_GENERATED_INCLUDE}/${D_INTERFACE} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${QV_DESCRIBE} ${fd} --interface ${QV_GENERATED_INCLUDE}/${D_INTERFACE}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "describe.py could not make ${D_INTERFACE} from ${description}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fd} ${QV_DESCRIBE})
  endif()
  set(outputs "")
  set(args --include ${QV_PLATFORM_INCLUDE})
  if(D_ENTRIES)
    list(APPEND outputs ${CMAKE_CURRENT_BINARY_DIR}/${D_ENTRIES})
    list(APPEND args --entries ${CMAKE_CURRENT_BINARY_DIR}/${D_ENTRIES})
  endif()
  if(D_HEADER)
    list(APPEND outputs ${QV_M68K_GENERATED}/${D_HEADER})
    list(APPEND args --header ${QV_M68K_GENERATED}/${D_HEADER})
    set_property(GLOBAL APPEND PROPERTY QV_M68K_GENERATED_HEADERS ${QV_M68K_GENERATED}/${D_HEADER})
  endif()
  # The platform headers its ##constants copy from.
  file(STRINGS ${fd} constants REGEX "^##constants ")
  set(headers "")
  foreach(line IN LISTS constants)
    string(REGEX REPLACE "^##constants +([^ ]+).*" "${QV_PLATFORM_INCLUDE}/\\1" header "${line}")
    list(APPEND headers ${header})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${QV_DESCRIBE} ${fd} ${args}
    DEPENDS ${fd} ${QV_DESCRIBE} ${headers}
    COMMENT "Tables and 68K header from ${description}" VERBATIM)
  cmake_path(GET description STEM stem)
  add_custom_target(qv_description_${stem} ALL DEPENDS ${outputs})
endfunction()
