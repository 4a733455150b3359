# Compiler cache, linker and warnings shared by every target.

find_program(OV_CCACHE ccache)
if(OV_CCACHE)
  # Precompiled headers need the sloppiness to hit the cache; the base folder lets two checkouts share it.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${OV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

find_program(OV_MOLD mold)
if(OV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(OV_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

if(OV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(OV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT OV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "OV_SANITIZE must be empty, address or thread")
endif()
