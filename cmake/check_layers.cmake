# Fails when an include runs up the layers. Run as
#   cmake -DSOURCE_DIR=<tree> -DLAYERS=<platform;messages;...> -DTOP_LAYERS=<frontend;sane>
#         -DDEVICE_HEADERS=<...> -P check_layers.cmake
# LAYERS are the folders of src/ from the bottom up (src/CMakeLists.txt keeps
# the one list); a file may include from its own folder and the folders below
# it. TOP_LAYERS stand side by side above the rest: each is below none of the
# others, so none of them may include from another. The public header lumbra.h counts as part of the job layer, the lowest
# that defines exports. The virtual scanner and the ASPI manager share only
# DEVICE_HEADERS with the driver. Every source of a layer is listed in its
# folder's CMakeLists.txt, so that none is left out of the build unseen.
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(folder ${folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${folder} AND NOT folder IN_LIST LAYERS)
    fail("src/${folder}: a folder that is no layer (add it to LUMBRA_LAYERS)")
  endif()
endforeach()

list(FIND LAYERS job job_level)
# A top layer's level is that of the first of them: the others are beside
# it, not above.
set(top_level -1)
foreach(layer ${TOP_LAYERS})
  list(FIND LAYERS ${layer} index)
  if(index LESS 0)
    fail("top layer ${layer} is not among the layers")
  elseif(top_level LESS 0 OR index LESS top_level)
    set(top_level ${index})
  endif()
endforeach()
function(layer_level layer out)
  list(FIND LAYERS "${layer}" index)
  if(index GREATER_EQUAL 0 AND layer IN_LIST TOP_LAYERS)
    set(index ${top_level})
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# Reads the quoted includes of file into the variable named out.
function(quoted_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

foreach(layer ${LAYERS})
  layer_level(${layer} level)
  file(READ ${SOURCE_DIR}/src/${layer}/CMakeLists.txt listing)
  file(GLOB sources RELATIVE ${SOURCE_DIR}/src/${layer} ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(source ${sources})
    string(REPLACE "." "\\." pattern "${source}")
    if(NOT listing MATCHES "(^|[ \t\n(])${pattern}([ \t\n)]|$)")
      fail("src/${layer}/${source}: not listed in src/${layer}/CMakeLists.txt")
    endif()
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(file ${files})
    quoted_includes(${SOURCE_DIR}/${file} names)
    foreach(name ${names})
      if(name STREQUAL "lumbra.h")
        set(target_level ${job_level})
      else()
        string(REGEX MATCH "^[^/]*" folder "${name}")
        layer_level("${folder}" target_level)
        if(target_level LESS 0 OR NOT name MATCHES "/")
          fail("${file}: includes \"${name}\", which is in no layer")
          continue()
        endif()
        if(target_level EQUAL level AND NOT folder STREQUAL layer)
          fail("${file}: includes \"${name}\" from a layer beside its own")
          continue()
        endif()
      endif()
      if(target_level GREATER level)
        fail("${file}: includes \"${name}\" from a higher layer")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(dir vscan aspi_sg)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(file ${files})
    quoted_includes(${SOURCE_DIR}/${file} names)
    foreach(name ${names})
      if(name MATCHES "/" AND NOT name IN_LIST DEVICE_HEADERS)
        fail("${file}: includes \"${name}\" from the driver")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layers broken:\n${failures}")
endif()
message(STATUS "Layers hold: ${LAYERS}")
