# Fails when a folder of the program includes a folder above it. The folders are listed from the
# bottom up, as the README's code map names them; a file may include its own folder and those
# before it. Every "#include "<folder>/<file>"" line of every source is looked at.
# cmake -DROOT=<source root> -P CheckFolderLayering.cmake
cmake_minimum_required(VERSION 3.20)

set(order platform platform/ui platform/browser platform/shell platform/ui/qt settings net http
          browser publish windows app)

set(failures)
set(rank 0)
foreach(folder ${order})
  file(GLOB files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  if(NOT files)
    message(FATAL_ERROR "No sources in ${ROOT}/${folder}")
  endif()
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^/\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"(.+)/[^/\"]+\".*$" "\\1" target "${line}")
      list(FIND order ${target} targetRank)
      if(targetRank GREATER rank)
        file(RELATIVE_PATH name ${ROOT} ${file})
        list(APPEND failures "  ${name} includes ${target}/, a folder above ${folder}/")
      endif()
    endforeach()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Folders that include a folder above them:\n${text}")
endif()
