# Run by the build before a library's sources compile (cmake -P):
#   -DLIBRARY=name -DSOURCE_DIR=src -DFOLDERS=a;b -DALLOWED=a;b;c -DSTAMP=file
# Every #include "x/y/file.h" of the library's folders that names a folder of
# src/ must name one of the library's own folders or a folder of a library it
# links; anything else stops the build with the file, the line and the rule.
cmake_policy(SET CMP0007 NEW)
set(errors "")
foreach(folder ${FOLDERS})
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      if(NOT EXISTS ${SOURCE_DIR}/${included})
        continue()  # not a header of src/ (a generated or third-party one)
      endif()
      get_filename_component(dir ${included} DIRECTORY)
      list(FIND ALLOWED "${dir}" at)
      if(at EQUAL -1)
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        string(APPEND errors "  src/${rel}: #include \"${included}\": ${LIBRARY} does not link the library of src/${dir}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes against the layers:\n${errors}Allowed folders for ${LIBRARY}: ${ALLOWED}")
endif()
file(WRITE ${STAMP} "")
