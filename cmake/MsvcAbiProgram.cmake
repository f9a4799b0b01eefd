# Console programs laid out exactly as an MSVC-built host: clang++ for *-pc-windows-msvc,
# freestanding (no C runtime), linked by lld-link against MinGW's kernel32 import library.
#   mk_msvc_abi_program(TARGET name ARCH x86|x64 OUTPUT file.exe SOURCES ... [HEADERS ...] [INCLUDES ...])
find_program(MK_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(MK_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

function(mk_msvc_abi_program)
  cmake_parse_arguments(P "" "TARGET;ARCH;OUTPUT" "SOURCES;HEADERS;INCLUDES" ${ARGN})
  if(P_ARCH STREQUAL x86)
    set(triple i686)
    set(linkExtra /safeseh:no)
  else()
    set(triple x86_64)
    set(linkExtra)
  endif()
  find_file(MK_KERNEL32_${P_ARCH} libkernel32.a PATHS /usr/${triple}-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
  set(includeFlags)
  foreach(dir ${P_INCLUDES})
    list(APPEND includeFlags -I${dir})
  endforeach()
  set(objectDir ${CMAKE_CURRENT_BINARY_DIR}/${P_TARGET})
  set(objects)
  foreach(source ${P_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    set(object ${objectDir}/${name}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objectDir}
      COMMAND ${MK_CLANGXX} --target=${triple}-pc-windows-msvc -std=c++17 -ffreestanding -fno-exceptions
              -fno-rtti -fno-threadsafe-statics -mno-stack-arg-probe -O1 -Wall -Wextra -Werror
              ${includeFlags} -c ${source} -o ${object}
      DEPENDS ${source} ${P_HEADERS}
      COMMENT "Compiling ${name} for ${P_TARGET}" VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${MK_LLD_LINK} /nologo ${linkExtra} /nodefaultlib /entry:mainCRTStartup /subsystem:console
            /out:${P_OUTPUT} ${objects} ${MK_KERNEL32_${P_ARCH}}
    DEPENDS ${objects}
    COMMENT "Linking ${P_OUTPUT}" VERBATIM)
  add_custom_target(${P_TARGET} ALL DEPENDS ${P_OUTPUT})
endfunction()
