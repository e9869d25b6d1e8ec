# The static library holds the objects of the library's own code and
# nothing else: every source of src/lib and of the folders below it
# (core, archive, tigl, engine, common), and of src/platform the files and
# the clock the core reads (and the long-path form of names, which the
# Windows files use), but nothing of the two programs (src/cli) nor
# the console and safe writes of src/platform, which only they use.
#   cmake -DLIBRARY=libprgpack.a -DAR=ar -DSOURCE_DIR=src -P this
cmake_policy(VERSION 3.25)
set(expected)
foreach(folder lib core archive tigl engine common)
  file(GLOB sources RELATIVE ${SOURCE_DIR}/${folder} ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND expected ${sources})
endforeach()
list(APPEND expected file_read.cpp clock.cpp long_path.cpp file_io.cpp)
list(TRANSFORM expected APPEND .o)
list(SORT expected)

execute_process(COMMAND ${AR} t ${LIBRARY} OUTPUT_VARIABLE members RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${AR} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" members "${members}")
list(SORT members)
if(NOT members STREQUAL expected)
  set(extra ${members})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${members})
  message(FATAL_ERROR "${LIBRARY}: members not of the library: `${extra}'; missing: `${missing}'")
endif()
list(LENGTH members count)
message(STATUS "${count} objects, all of the library's own code")
