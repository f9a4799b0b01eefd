# mk_link_old_glibc(target): the target (a shared library or a program) loads on glibc 2.17 and later although built
# against a newer one: the C++ runtime and libgcc linked in, and the glibc symbols that pins.h lists wrapped (their old
# version, from the architecture's table, or our own definition).
include_guard(GLOBAL)

function(mk_link_old_glibc target)
  if(MK_SANITIZE)
    return()  # the sanitizers' runtimes stand in for these symbols themselves; never shipped
  endif()
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  file(STRINGS ${dir}/pins.h lines REGEX "^MK_(PIN|OWN)\\(")
  set(wraps)
  foreach(line ${lines})
    if(line MATCHES "^MK_PIN\\([^,]+, *([A-Za-z0-9_]+),")
      list(APPEND wraps -Wl,--wrap=${CMAKE_MATCH_1})
    elseif(line MATCHES "^MK_OWN\\(([A-Za-z0-9_]+)\\)")
      list(APPEND wraps -Wl,--wrap=${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/pins.h)
  target_sources(${target} PRIVATE ${dir}/wrappers.cpp)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL EXECUTABLE)
    target_sources(${target} PRIVATE ${dir}/start.cpp)
    list(APPEND wraps -Wl,--wrap=__libc_start_main)
  else()
    target_sources(${target} PRIVATE ${dir}/runtime_unload.cpp)
  endif()
  # libpthread and libdl named outright: before glibc 2.34 the pinned symbols live there.
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc ${wraps})
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -l:libdl.so.2 -Wl,--pop-state)
endfunction()
