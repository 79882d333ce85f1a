# Warnings, sanitizers and the install location of driver modules, for every target.

add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter)
if(VORN_WERROR)
    add_compile_options(-Werror)
endif()

if(VORN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing: every library gets the coverage the fuzzer steers by, and both sanitizers.
if(VORN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VORN_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Driver modules live here under the install prefix; the kernel also finds them
# relative to the module it was linked into.
set(VORN_DRIVER_DIR ${CMAKE_INSTALL_LIBDIR}/vorn/drivers)

# The C++ runtime linked into the shipped programs and libraries instead of loaded beside
# them: vornconfig showing one dialog, or uninst making one edit, then starts in less time
# and memory (loading libgcc_s.so alone costs such a process about a third of a millisecond).
# The runtime's symbols stay inside each binary (--exclude-libs). Each binary carries its
# own unwinder, which is sound because no exception leaves the binary that threw it: the
# exported interfaces are C, and the window procedures catch their own (CWnd). Code and data
# nobody calls are left out (--gc-sections), so a start maps and relocates fewer pages. Off
# with the sanitizers, whose runtimes take over allocation.
option(VORN_STATIC_CXX_RUNTIME "Link the C++ runtime statically into the shipped binaries" ON)
set(VORN_LEAN_BINARIES OFF)
if(VORN_STATIC_CXX_RUNTIME AND NOT VORN_SANITIZE AND NOT VORN_FUZZ)
    set(VORN_LEAN_BINARIES ON)
    # Every function and object in a section of its own, so the linker can drop the unused.
    add_compile_options(-ffunction-sections -fdata-sections)
endif()
# Where the platform is installed, for the binaries that setup copies elsewhere (uninst and
# PURGEX32 in a product's directory) to find it from there; empty when that is a directory
# the system searches anyway.
set(VORN_INSTALLED_LIBDIR_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
if("${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    set(VORN_INSTALLED_LIBDIR_RPATH "")
endif()

# The platform library (platform/CMakeLists.txt). Everything it defines is its interface;
# it lives in lib/ beside the system's libraries, and carries the C++ runtime inside as
# they do.
function(vorn_platform_library target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET default
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
        INSTALL_RPATH "$ORIGIN"
        BUILD_WITH_INSTALL_RPATH TRUE)
    if(NOT VORN_FUZZ)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    # Its calls to itself are bound when it is linked, not looked up by name at each start:
    # nothing is meant to interpose on the platform (see vorn_platform_part).
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
    vorn_static_cxx_runtime(${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# A layer of the platform library, compiled for it.
function(vorn_platform_part target)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default)
    # Its calls to itself stay direct: nothing is meant to interpose on the platform.
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
endfunction()

function(vorn_static_cxx_runtime target)
    if(VORN_LEAN_BINARIES)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                            -Wl,--exclude-libs,ALL -Wl,--gc-sections)
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:vornterminate>)
    endif()
endfunction()

# Code that draws dialogs and answers keys (the window model, the views, the dialogs, the
# hosts' commands and the key manager's client) is compiled for size: it runs once per key
# press, and a program showing one dialog maps nearly all of it at its start, so its size
# is the program's memory and much of its start-up time. The kernel, the sockets and the
# support library, whose calls are measured against their floors, stay compiled for speed.
# A debug build keeps its own optimisation level.
function(vorn_optimise_for_size target)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Os>)
endfunction()
